# SQLite for scripts/windows-libraries: the library alone, static (libsqlite3.a and sqlite3.h;
# no shell, no loadable extensions). cmake/windows.cmake names it kl8::sqlite3.
#
# Debian's source package is SQLite's full tree, not the single-file amalgamation: the
# amalgamation (sqlite3.c, sqlite3.h) is generated first on the build machine, by SQLite's own
# configure and makefile, whose generators (lemon, mkkeywordhash) are programs for this machine
# and whose joining scripts are Tcl (tclsh, Debian's tcl); then sqlite3.c alone is compiled with
# MinGW-w64. A compiler launcher among the arguments (-DCMAKE_C_COMPILER_LAUNCHER=ccache)
# serves both compilers.
linux_package=libsqlite3-dev
built_files=(lib/libsqlite3.a include/sqlite3.h)
description="static, the library alone"

build_library() {
    local source=$1 build=$2 prefix=$3
    shift 3
    local launcher=() arg
    for arg in "$@"; do
        case $arg in -DCMAKE_C_COMPILER_LAUNCHER=*) launcher=("${arg#*=}") ;; esac
    done
    local generated=$build/amalgamation
    mkdir -p "$generated" "$prefix/lib" "$prefix/include"
    if ! (cd "$generated" && "$source/configure" --disable-tcl --disable-readline \
        CC="${launcher[*]:+${launcher[*]} }gcc" >configure.log 2>&1 &&
        make -j"$jobs" sqlite3.c sqlite3.h >make.log 2>&1); then
        tail -n 30 "$generated/configure.log" "$generated/make.log" >&2
        return 1
    fi
    # SQLITE_OMIT_LOAD_EXTENSION: the program loads no extension, so no DLL can be loaded
    # through the database; the rest is SQLite's default build, as the Linux library's.
    "${launcher[@]}" x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_OMIT_LOAD_EXTENSION \
        -c "$generated/sqlite3.c" -o "$build/sqlite3.o"
    rm -f "$prefix/lib/libsqlite3.a"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
    cp "$generated/sqlite3.h" "$prefix/include/sqlite3.h"
}
