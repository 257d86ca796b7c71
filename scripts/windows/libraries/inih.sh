# inih (ini.c, the C reader only; not INIReader) for scripts/windows-libraries: a static
# library built with the defaults Debian's package builds with (a line of at most 200 bytes,
# multi-line values, a byte order mark skipped, ";" and "#" comments, inline " ;" comments, no
# line numbers in the handler), so that the settings file reads alike on both platforms.
# cmake/windows.cmake names it kl8::inih.
linux_package=libinih-dev
built_files=(lib/libinih.a include/ini.h)
description="the C reader, static"
without_it="it reads no settings file, and refuses one that exists"

build_library() {
    local source=$1 build=$2 prefix=$3
    # One C file: compiled straight with the toolchain's compiler (cmake/mingw-w64-x86_64.cmake)
    # rather than through meson, which would need a cross file of its own.
    local cc=x86_64-w64-mingw32-gcc-posix ar=x86_64-w64-mingw32-ar
    mkdir -p "$build" "$prefix/lib" "$prefix/include"
    "$cc" -O2 -c "$source/ini.c" -o "$build/ini.o"
    rm -f "$build/libinih.a"
    "$ar" rcs "$build/libinih.a" "$build/ini.o"
    cp "$build/libinih.a" "$prefix/lib/"
    cp "$source/ini.h" "$prefix/include/"
}
