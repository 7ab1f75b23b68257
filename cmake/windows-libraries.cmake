# The third-party libraries of the Windows build, under the names the Linux build finds them by.
# Included by the top-level CMakeLists.txt when cross-building; tools/setup-windows fetches the
# sources named here.
#
# Sections: sources, header-only libraries, ICU.

set(PARLOWEN_WINDOWS_SOURCES "${CMAKE_SOURCE_DIR}/build-windows/_deps/src" CACHE PATH
    "Where tools/setup-windows unpacks the Debian source packages the Windows build compiles")
foreach(package icu)
    if(NOT EXISTS "${PARLOWEN_WINDOWS_SOURCES}/${package}/.parlowen-verified")
        message(FATAL_ERROR "${package} source not found: run tools/setup-windows first (${PARLOWEN_WINDOWS_SOURCES})")
    endif()
endforeach()

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED) # Debian's libz-mingw-w64-dev, linked statically

# --- header-only libraries ----------------------------------------------------------------------
# nlohmann-json and concurrentqueue are the very headers the Linux build uses. Their folder is
# reached through links of its own: naming the host's include folder would let a Linux header
# stand in for a Windows one.
set(PARLOWEN_WINDOWS_HEADERS "${CMAKE_BINARY_DIR}/_deps/include")
file(MAKE_DIRECTORY "${PARLOWEN_WINDOWS_HEADERS}")
foreach(folder nlohmann concurrentqueue)
    if(NOT EXISTS "/usr/include/${folder}")
        message(FATAL_ERROR "/usr/include/${folder} not found: run tools/setup-windows first")
    endif()
    file(CREATE_LINK "/usr/include/${folder}" "${PARLOWEN_WINDOWS_HEADERS}/${folder}" SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${PARLOWEN_WINDOWS_HEADERS}")
set(CONCURRENTQUEUE_INCLUDE_DIR "${PARLOWEN_WINDOWS_HEADERS}")

# --- ICU ----------------------------------------------------------------------------------------
# Windows 10 from 1903 on carries an icu.dll, but Wine does not, and the Unicode rules of the
# transcript and the search are what most needs proving on the Windows build. So the common library
# is compiled from Debian's ICU source (the same version the Linux build links) into a static
# library. What the program asks of it (White_Space, case mapping, UTF-8) lives in tables compiled
# into the library itself; the stub data library stands in for the separate data file, which none
# of these calls opens.
set(icu "${PARLOWEN_WINDOWS_SOURCES}/icu/source")
file(STRINGS "${icu}/common/sources.txt" icu_common_sources)
list(TRANSFORM icu_common_sources PREPEND "${icu}/common/")
add_library(parlowen_icu_uc STATIC ${icu_common_sources} "${icu}/stubdata/stubdata.cpp")
target_include_directories(parlowen_icu_uc SYSTEM PUBLIC "${icu}/common" PRIVATE "${icu}/stubdata")
target_compile_definitions(parlowen_icu_uc PUBLIC U_STATIC_IMPLEMENTATION
                                           PRIVATE U_COMMON_IMPLEMENTATION U_ATTRIBUTE_DEPRECATED=)
target_compile_options(parlowen_icu_uc PRIVATE -w)
set_target_properties(parlowen_icu_uc PROPERTIES CXX_STANDARD 17)
target_link_libraries(parlowen_icu_uc PRIVATE Threads::Threads)
add_library(ICU::uc ALIAS parlowen_icu_uc)
