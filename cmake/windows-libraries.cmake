# The third-party libraries of the Windows build, under the names the Linux build finds them by.
# Included by the top-level CMakeLists.txt when cross-building; tools/setup-windows fetches the
# sources named here.
#
# Sections: sources, header-only libraries, ICU, SQLite, the window's libraries (SDL2, FreeType,
# Dear ImGui), SoundTouch.

set(PARLOWEN_WINDOWS_SOURCES "${CMAKE_SOURCE_DIR}/build-windows/_deps/src" CACHE PATH
    "Where tools/setup-windows unpacks the Debian source packages the Windows build compiles")
foreach(package icu sqlite3-amalgamation libsdl2 freetype imgui soundtouch)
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

# --- SQLite -------------------------------------------------------------------------------------
# The amalgamation tools/setup-windows makes from Debian's source (the version the Linux build
# links), compiled into a static library under the target name FindSQLite3 gives the Linux build.
# The options are the ones Debian builds its library with (its `pragma compile_options`), so that
# a statement or call that works on Linux works here too: the same full-text search, JSON and math
# functions, URI file names, limits, grammar (ORDER BY and LIMIT on UPDATE and DELETE, which the
# amalgamation's parser was generated with) and secure deletion. The one exception is loading
# extensions: the program loads none, and without it no statement can bring a DLL into the process.
set(sqlite "${PARLOWEN_WINDOWS_SOURCES}/sqlite3-amalgamation")
add_library(parlowen_sqlite3 STATIC "${sqlite}/sqlite3.c")
target_include_directories(parlowen_sqlite3 SYSTEM PUBLIC "${sqlite}")
target_compile_definitions(parlowen_sqlite3 PRIVATE
    SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_SECURE_DELETE SQLITE_OMIT_LOOKASIDE=1
    SQLITE_USE_URI=1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_SOUNDEX=1
    SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_MAX_VARIABLE_NUMBER=250000
    SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS3_TOKENIZER=1 SQLITE_ENABLE_FTS4
    SQLITE_ENABLE_FTS5 SQLITE_ENABLE_RTREE=1 SQLITE_ENABLE_MATH_FUNCTIONS SQLITE_ENABLE_COLUMN_METADATA
    SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ENABLE_STMTVTAB
    SQLITE_ENABLE_PREUPDATE_HOOK SQLITE_ENABLE_SESSION)
target_compile_options(parlowen_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS parlowen_sqlite3)

# --- the window's libraries ---------------------------------------------------------------------
# SDL2, FreeType and Dear ImGui 1.86 from Debian's sources, each a static library linked into
# parlowen.exe, under the target names the Linux build gives them. whisper.cpp made shared
# libraries the cache's default; these three stay static.
block()
    set(BUILD_SHARED_LIBS OFF)
    # SDL2: the window, its OpenGL context, input and events, and the sound of playback (its
    # system drivers, and the disk writer the tests listen through). The subsystems the program
    # never starts are left out; SDL_main is not used (the window shell has its own entry point).
    set(SDL_SHARED OFF CACHE BOOL "" FORCE)
    set(SDL_STATIC ON CACHE BOOL "" FORCE)
    set(SDL_TEST OFF CACHE BOOL "" FORCE)
    set(SDL2_DISABLE_SDL2MAIN ON CACHE BOOL "" FORCE)
    set(SDL2_DISABLE_INSTALL ON CACHE BOOL "" FORCE)
    set(SDL2_DISABLE_UNINSTALL ON CACHE BOOL "" FORCE)
    set(SDL_CCACHE OFF CACHE BOOL "" FORCE) # the compiler cache is set for every target already
    foreach(subsystem HAPTIC SENSOR POWER)
        set(SDL_${subsystem} OFF CACHE BOOL "" FORCE)
    endforeach()
    foreach(audio AUDIO DISKAUDIO)
        set(SDL_${audio} ON CACHE BOOL "" FORCE)
    endforeach()
    add_subdirectory("${PARLOWEN_WINDOWS_SOURCES}/libsdl2" libsdl2 EXCLUDE_FROM_ALL SYSTEM)

    # FreeType: Dear ImGui's font rasteriser, for the fonts' own hinting as on Linux. Only the
    # plain TrueType and OpenType files of the Windows fonts folder are read, so none of the
    # optional libraries (compressed fonts, colour bitmaps, shaping) is built in.
    foreach(optional ZLIB BZIP2 PNG HARFBUZZ BROTLI)
        set(FT_DISABLE_${optional} ON CACHE BOOL "" FORCE)
    endforeach()
    set(SKIP_INSTALL_ALL ON)
    add_subdirectory("${PARLOWEN_WINDOWS_SOURCES}/freetype" freetype EXCLUDE_FROM_ALL SYSTEM)
endblock()

# Dear ImGui: the library as Debian builds it (its sources, the C++ string helpers and the
# FreeType font builder), with the rectangle packer and TrueType reader of its own source tree
# in place of Debian's separate stb package; the SDL2 and OpenGL 3 backends beside it.
set(imgui "${PARLOWEN_WINDOWS_SOURCES}/imgui")
add_library(parlowen_imgui STATIC "${imgui}/imgui.cpp" "${imgui}/imgui_demo.cpp" "${imgui}/imgui_draw.cpp"
    "${imgui}/imgui_tables.cpp" "${imgui}/imgui_widgets.cpp" "${imgui}/misc/cpp/imgui_stdlib.cpp"
    "${imgui}/misc/freetype/imgui_freetype.cpp")
target_include_directories(parlowen_imgui SYSTEM PUBLIC "${imgui}" "${imgui}/misc/cpp" "${imgui}/misc/freetype")
target_link_libraries(parlowen_imgui PUBLIC freetype)
target_compile_options(parlowen_imgui PRIVATE -w)

add_library(parlowen_imgui_backends STATIC "${imgui}/backends/imgui_impl_sdl.cpp"
                                           "${imgui}/backends/imgui_impl_opengl3.cpp")
target_include_directories(parlowen_imgui_backends SYSTEM PUBLIC "${imgui}/backends")
target_link_libraries(parlowen_imgui_backends PUBLIC parlowen_imgui SDL2::SDL2-static opengl32)
target_compile_options(parlowen_imgui_backends PRIVATE -w)
# The window shell's own main is the entry point, so SDL is told it need not supply one.
target_compile_definitions(SDL2-static INTERFACE SDL_MAIN_HANDLED)

# --- SoundTouch ---------------------------------------------------------------------------------
# The time-stretching of playback at other speeds, compiled from Debian's source into a static
# library with float samples, as Debian's own library is built. The beat detector is left out.
set(soundtouch "${PARLOWEN_WINDOWS_SOURCES}/soundtouch")
add_library(parlowen_soundtouch STATIC
    "${soundtouch}/source/SoundTouch/AAFilter.cpp" "${soundtouch}/source/SoundTouch/cpu_detect_x86.cpp"
    "${soundtouch}/source/SoundTouch/FIFOSampleBuffer.cpp" "${soundtouch}/source/SoundTouch/FIRFilter.cpp"
    "${soundtouch}/source/SoundTouch/InterpolateCubic.cpp" "${soundtouch}/source/SoundTouch/InterpolateLinear.cpp"
    "${soundtouch}/source/SoundTouch/InterpolateShannon.cpp" "${soundtouch}/source/SoundTouch/mmx_optimized.cpp"
    "${soundtouch}/source/SoundTouch/RateTransposer.cpp" "${soundtouch}/source/SoundTouch/SoundTouch.cpp"
    "${soundtouch}/source/SoundTouch/sse_optimized.cpp" "${soundtouch}/source/SoundTouch/TDStretch.cpp")
target_include_directories(parlowen_soundtouch SYSTEM PUBLIC "${soundtouch}/include")
target_compile_definitions(parlowen_soundtouch PUBLIC SOUNDTOUCH_FLOAT_SAMPLES=1)
target_compile_options(parlowen_soundtouch PRIVATE -w)
add_library(PkgConfig::SOUNDTOUCH ALIAS parlowen_soundtouch)
