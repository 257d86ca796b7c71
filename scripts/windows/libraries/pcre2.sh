# PCRE2's 16-bit library for scripts/windows-libraries: static, with the JIT and Unicode; no 8-
# or 32-bit library, no pcre2grep or pcre2test (programs for Windows that the build would not
# use). cmake/windows.cmake names it kl8::pcre2_16.
linux_package=libpcre2-dev
built_files=(lib/libpcre2-16.a include/pcre2.h)
description="16-bit, static, JIT"

build_library() {
    local source=$1 build=$2 prefix=$3
    shift 3
    cmake -S "$source" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
        -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_BUILD_PCRE2_32=OFF \
        -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
        -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
        "$@" >/dev/null
    cmake --build "$build" -j"$jobs" >/dev/null
    cmake --install "$build" >/dev/null
}
