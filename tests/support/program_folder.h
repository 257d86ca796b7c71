#pragma once
// A copy of a built program in a temporary folder of its own, laid out as an installation
// holds it: ROOT/bin/PROGRAM, its message catalogs in ROOT/bin/locale/ and its window module
// beside it, where a test can damage them without touching the build.

#include <filesystem>
#include <string_view>

#include "tests/support/temp_files.h"

namespace kl8::test {

// The Chinese catalog the build compiles beside a program.
std::filesystem::path catalog_beside(const std::filesystem::path& program);

struct ProgramFolder {
    // Copies program to root/bin/ and makes the catalog's folder (empty).
    ProgramFolder(const std::filesystem::path& program, std::string_view tag);

    TempDir root;
    std::filesystem::path program;  // root/bin/<the program's name>
    std::filesystem::path catalog;  // root/bin/locale/zh_CN/LC_MESSAGES/kl8-export.mo, not made
    std::filesystem::path module;   // root/bin/kl8-export-window.so, not made
};

}  // namespace kl8::test
