# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers, the POSIX-threads variant
# (its C++ library has std::thread, std::mutex and std::condition_variable).
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows-toolchain.cmake
#
# The C and C++ runtimes and the threads library are linked statically into every program and
# library, so that the build folder's .exe files and the DLLs beside them are all a user needs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PARLOWEN_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PARLOWEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PARLOWEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PARLOWEN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${PARLOWEN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PARLOWEN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Static libgcc, libstdc++ and winpthread in every executable and DLL. A DLL exports none of
# their symbols: ggml's libraries export everything of their own, and a runtime function such as
# _Unwind_Resume offered by one DLL would clash with the static copy in the next DLL linked to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")

# Libraries and headers for Windows only from the cross compiler's own folder (zlib comes from
# Debian's libz-mingw-w64-dev there); programs run on this machine are this machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${PARLOWEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run under Wine (tools/test-windows makes the prefix it runs in).
find_program(PARLOWEN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PARLOWEN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PARLOWEN_WINE}")
endif()
