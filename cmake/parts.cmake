# The parts of src/ and which parts each may use, enforced by the compiler.
#
# Every part has an include view: a folder in the build tree that holds links to the part's own
# headers and, as subfolders, links to the views of the parts it may use (itself included, so
# "engine/worker.h" is found from inside engine/ too). A target of a part compiles with its view
# as its only include folder of ours, so including a part it may not use fails with "No such
# file". A header found through a view looks for its own includes in its own part's view first, so
# what one part's headers include never widens what the including part may name itself.
#
# Nothing of ours is an include folder in a target's interface: linking a library never passes
# its view on.
#
#   parlowen_part(NAME [USES part...] [USES_ALL])  declares a part (USES_ALL: every part declared
#                                                   before it, i.e. below it)
#   parlowen_add_parts()                            makes the views and adds each part's folder
#   parlowen_program_uses(TARGET part...)           a program of a part also runs parts above it
#   parlowen_view_linked_parts(DIR)                 tests and benchmarks in DIR see what they link
#
# Indexes: the views, the header check, the part folders, tests and benchmarks.

set(PARLOWEN_PARTS_DIR "${CMAKE_BINARY_DIR}/parts")

# Gives `target` the include view `view`. On Windows the view is searched for quoted includes
# only: a part's own header such as process.h would otherwise stand in for the C runtime's header
# of the same name, which the standard library includes with angle brackets.
function(_parlowen_use_view target view)
    if(WIN32)
        target_compile_options(${target} PRIVATE "SHELL:-iquote \"${view}\"")
    else()
        target_include_directories(${target} PRIVATE "${view}")
    endif()
endfunction()

function(parlowen_part name)
    cmake_parse_arguments(P "USES_ALL" "" "USES" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY PARLOWEN_PARTS ${name})
    set_property(GLOBAL PROPERTY PARLOWEN_USES_${name} ${P_USES})
    set_property(GLOBAL PROPERTY PARLOWEN_USES_ALL_${name} ${P_USES_ALL})
endfunction()

# The parts `part` may use, without itself.
function(_parlowen_uses part out)
    get_property(all GLOBAL PROPERTY PARLOWEN_PARTS)
    get_property(uses_all GLOBAL PROPERTY PARLOWEN_USES_ALL_${part})
    if(uses_all)
        # The parts below it: a part declared later may use this one without making a cycle.
        list(FIND all ${part} position)
        list(SUBLIST all 0 ${position} uses)
    else()
        get_property(uses GLOBAL PROPERTY PARLOWEN_USES_${part})
        foreach(dep IN LISTS uses)
            if(NOT dep IN_LIST all)
                message(FATAL_ERROR "part ${part} uses ${dep}, which is not a declared part")
            endif()
        endforeach()
    endif()
    set(${out} ${uses} PARENT_SCOPE)
endfunction()

# --- the views ----------------------------------------------------------------------------------
function(_parlowen_make_view part headers)
    _parlowen_uses(${part} uses)
    set(view "${PARLOWEN_PARTS_DIR}/${part}")
    # Made afresh at every configure, so a dropped header or arrow leaves no stale link behind.
    # The links are removed as links; nothing they point to is touched.
    file(REMOVE_RECURSE "${view}")
    file(MAKE_DIRECTORY "${view}")
    foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME)
        file(CREATE_LINK "${header}" "${view}/${name}" SYMBOLIC)
    endforeach()
    foreach(dep IN LISTS part uses)
        file(CREATE_LINK "${PARLOWEN_PARTS_DIR}/${dep}" "${view}/${dep}" SYMBOLIC)
    endforeach()
endfunction()

# --- the header check ---------------------------------------------------------------------------
# One source per part that includes each of its headers, compiled into the part's library: a
# header that no source of its own part includes is still compiled once in its own view.
function(_parlowen_check_headers part headers)
    if(NOT TARGET parlowen_${part} OR NOT headers)
        return()
    endif()
    set(content "// Made by the build: every header of ${part}/, compiled in ${part}'s own include view.\n")
    foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME)
        string(APPEND content "#include \"${part}/${name}\"\n")
    endforeach()
    set(check "${PARLOWEN_PARTS_DIR}/checks/${part}_headers.cpp")
    file(CONFIGURE OUTPUT "${check}" CONTENT "${content}")
    target_sources(parlowen_${part} PRIVATE "${check}")
endfunction()

# --- the part folders ---------------------------------------------------------------------------
function(_parlowen_compiled_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    set(compiled)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            list(APPEND compiled ${target})
        endif()
    endforeach()
    set(${out} ${compiled} PARENT_SCOPE)
endfunction()

# Adds src/<part> for every declared part. Each target of a part's folder gets the part's view and
# links the libraries (parlowen_<part>) of the parts it uses, and the part's own library.
function(parlowen_add_parts)
    get_property(parts GLOBAL PROPERTY PARLOWEN_PARTS)
    foreach(part IN LISTS parts)
        file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${part}/*.h")
        foreach(unchecked IN LISTS PARLOWEN_UNCHECKED_HEADERS)
            list(FILTER headers EXCLUDE REGEX "/${unchecked}$")
        endforeach()
        set(headers_${part} ${headers})
        _parlowen_make_view(${part} "${headers}")
    endforeach()
    foreach(part IN LISTS parts)
        add_subdirectory(${part})
    endforeach()
    foreach(part IN LISTS parts)
        _parlowen_uses(${part} uses)
        set(libraries)
        foreach(dep IN LISTS uses)
            if(TARGET parlowen_${dep})
                list(APPEND libraries parlowen_${dep})
            endif()
        endforeach()
        _parlowen_compiled_targets("${CMAKE_CURRENT_SOURCE_DIR}/${part}" targets)
        foreach(target IN LISTS targets)
            _parlowen_use_view(${target} "${PARLOWEN_PARTS_DIR}/${part}")
            target_link_libraries(${target} PUBLIC ${libraries} PRIVATE parlowen_flags)
            # The part's other targets (its programs) are built on its library.
            if(TARGET parlowen_${part} AND NOT target STREQUAL "parlowen_${part}")
                target_link_libraries(${target} PRIVATE parlowen_${part})
            endif()
        endforeach()
        _parlowen_check_headers(${part} "${headers_${part}}")
    endforeach()
endfunction()

# A program in a part's folder that also runs parts above that part, as the window shell runs the
# screenshot mode above the App: the program alone sees their views and links their libraries,
# so the part's own library never reaches up.
function(parlowen_program_uses target)
    foreach(part IN LISTS ARGN)
        _parlowen_use_view(${target} "${PARLOWEN_PARTS_DIR}/${part}")
        target_link_libraries(${target} PRIVATE parlowen_${part})
    endforeach()
endfunction()

# --- tests and benchmarks -----------------------------------------------------------------------
# Every target in `dir` sees the views of the parts whose libraries it links directly.
function(parlowen_view_linked_parts dir)
    get_property(parts GLOBAL PROPERTY PARLOWEN_PARTS)
    _parlowen_compiled_targets("${dir}" targets)
    foreach(target IN LISTS targets)
        get_target_property(linked ${target} LINK_LIBRARIES)
        foreach(library IN LISTS linked)
            if(library MATCHES "^parlowen_(.+)$" AND CMAKE_MATCH_1 IN_LIST parts)
                _parlowen_use_view(${target} "${PARLOWEN_PARTS_DIR}/${CMAKE_MATCH_1}")
            endif()
        endforeach()
    endforeach()
endfunction()
