# Toolchain file of the Windows programs (the `windows` preset) and of the libraries
# scripts/build-windows builds for them: Debian's mingw-w64 -posix compilers (std::thread),
# windres, and libraries searched only in mingw's own tree and in KALIBAGI_WINDOWS_DEPS, the
# prefix holding zlib, libpng and SDL2 built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# CMake's test builds read this file again: they get the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALIBAGI_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KALIBAGI_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${KALIBAGI_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
