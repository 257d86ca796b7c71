# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# The "-posix" compilers use the winpthreads threading model, which std::thread, std::mutex
# and std::condition_variable need; the "-win32" ones lack them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KL8_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KL8_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KL8_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KL8_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KL8_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file that needs nothing but Windows' own DLLs: libstdc++, libgcc and winpthreads are
# linked in. (Without this a program looks for libstdc++-6.dll and, under Wine, ends silently.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine; the loader of Debian's wine64 package.
set(KL8_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's 64-bit loader")
