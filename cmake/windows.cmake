# Settings of the Windows build. Included by the top-level CMakeLists.txt when WIN32.

# The Windows window is plain Win32 (window/win32/window_win32.cpp) and always built; KL8_BUILD_GUI is
# the wxWidgets window of Linux.
set(KL8_BUILD_GUI OFF CACHE BOOL "wxWidgets is the Linux window's" FORCE)
# windres, for the programs' icon, manifest and version.
enable_language(RC)
set(KL8_BUILD_BENCH OFF CACHE BOOL "Benchmarks run on the Linux build" FORCE)

# Unicode Win32 entry points (the W functions) unless a call names its A form; nothing from
# <windows.h> that collides with the standard library's min and max.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# Every test program runs under Wine, in a prefix of this build folder's own (made on first
# use, with the crash debugger off so that a crash ends the test at once).
if(NOT DEFINED KL8_WINEPREFIX)
    set(KL8_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run --detached)
# Listing the tests of a program needs Wine too: done when CTest runs, not at every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# nlohmann/json is header-only: the Linux system's headers serve, but not the rest of
# /usr/include, which its own package configuration would add. A package configuration of our
# own points at a folder that holds only the nlohmann/ headers.
set(KL8_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT EXISTS ${KL8_HOST_HEADERS}/nlohmann)
    file(MAKE_DIRECTORY ${KL8_HOST_HEADERS})
    file(CREATE_LINK /usr/include/nlohmann ${KL8_HOST_HEADERS}/nlohmann SYMBOLIC)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/host-packages/nlohmann_jsonConfig.cmake
    "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
    "    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
    "    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
    "        INTERFACE_INCLUDE_DIRECTORIES ${KL8_HOST_HEADERS})\n"
    "endif()\n")
file(WRITE ${CMAKE_BINARY_DIR}/host-packages/nlohmann_jsonConfigVersion.cmake
    "set(PACKAGE_VERSION 3.11.2)\n"
    "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${CMAKE_BINARY_DIR}/host-packages CACHE PATH "nlohmann_json's package" FORCE)

# GoogleTest built from Debian's sources with the cross compiler (the packaged libraries are
# for Linux).
macro(kl8_add_googletest_from_source)
    set(KL8_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${KL8_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(gtest_target gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${gtest_target})
            add_library(GTest::${gtest_target} ALIAS ${gtest_target})
        endif()
    endforeach()
endmacro()

# PCRE2's 16-bit library for Windows: static, with the JIT, cross-built by
# scripts/windows-libraries (run by scripts/build-windows before it configures) from Debian's
# source package of the version the Linux build links. kl8::pcre2_16 is the same target name
# the Linux build gives the system's library (CMakeLists.txt).
set(KL8_WINDOWS_LIBRARIES ${PROJECT_SOURCE_DIR}/build-windows/libraries
    CACHE PATH "Where scripts/windows-libraries installs the Windows build's C libraries")
set(KL8_PCRE2_PREFIX ${KL8_WINDOWS_LIBRARIES}/pcre2)
if(NOT EXISTS ${KL8_PCRE2_PREFIX}/lib/libpcre2-16.a OR NOT EXISTS ${KL8_PCRE2_PREFIX}/include/pcre2.h)
    message(FATAL_ERROR "PCRE2's 16-bit library for Windows is missing from ${KL8_PCRE2_PREFIX} "
        "(lib/libpcre2-16.a, include/pcre2.h): run scripts/windows-libraries, or scripts/build-windows, "
        "which runs it first")
endif()
add_library(kl8::pcre2_16 STATIC IMPORTED)
set_target_properties(kl8::pcre2_16 PROPERTIES
    IMPORTED_LOCATION ${KL8_PCRE2_PREFIX}/lib/libpcre2-16.a
    INTERFACE_INCLUDE_DIRECTORIES ${KL8_PCRE2_PREFIX}/include
    # PCRE2_STATIC: pcre2.h declares the functions without __declspec(dllimport).
    INTERFACE_COMPILE_DEFINITIONS "PCRE2_STATIC;PCRE2_CODE_UNIT_WIDTH=16")

# SQLite for Windows: static, the library alone (no shell), cross-built by
# scripts/windows-libraries from Debian's source package of the version the Linux build links.
# kl8::sqlite3 is the name the Linux build gives the system's library (CMakeLists.txt).
set(KL8_SQLITE3_PREFIX ${KL8_WINDOWS_LIBRARIES}/sqlite3)
if(NOT EXISTS ${KL8_SQLITE3_PREFIX}/lib/libsqlite3.a OR NOT EXISTS ${KL8_SQLITE3_PREFIX}/include/sqlite3.h)
    message(FATAL_ERROR "SQLite for Windows is missing from ${KL8_SQLITE3_PREFIX} "
        "(lib/libsqlite3.a, include/sqlite3.h): run scripts/windows-libraries, or "
        "scripts/build-windows, which runs it first")
endif()
add_library(kl8::sqlite3 STATIC IMPORTED)
set_target_properties(kl8::sqlite3 PROPERTIES
    IMPORTED_LOCATION ${KL8_SQLITE3_PREFIX}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${KL8_SQLITE3_PREFIX}/include)
# Boost's header-only libraries (the settings file's INI reader, harvest/settings_reader.cpp):
# Debian's libboost-dev headers serve both builds, without the rest of /usr/include, like
# nlohmann/json above.
if(EXISTS /usr/include/boost/version.hpp AND NOT EXISTS ${KL8_HOST_HEADERS}/boost)
    file(MAKE_DIRECTORY ${KL8_HOST_HEADERS})
    file(CREATE_LINK /usr/include/boost ${KL8_HOST_HEADERS}/boost SYMBOLIC)
endif()
if(NOT EXISTS ${KL8_HOST_HEADERS}/boost/property_tree/ini_parser.hpp)
    message(FATAL_ERROR "Boost's headers are missing (/usr/include/boost): install libboost-dev, "
        "or run scripts/build-windows, which installs it")
endif()
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KL8_HOST_HEADERS})
