# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 toolchain.
# The posix thread model is needed: the win32 one of GCC 12 has no std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NOX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NOX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NOX_MINGW_PREFIX}-windres)
set(CMAKE_AR ${NOX_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${NOX_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot plus whatever prefixes the caller
# adds (the static GLEW build); programs such as cmake itself come from the build host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${NOX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Binaries run under Wine when CMake or a test needs to execute one.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
