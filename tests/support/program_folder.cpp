/*
 * Lays out a copy of a built program as an installation holds it; the members are set in their
 * declared order, root first, so every path can be made from it.
 */
#include "tests/support/program_folder.h"

namespace kl8::test {

std::filesystem::path catalog_beside(const std::filesystem::path& program) {
    return program.parent_path() / "locale" / "zh_CN" / "LC_MESSAGES" / "kl8-export.mo";
}

ProgramFolder::ProgramFolder(const std::filesystem::path& built, std::string_view tag)
    : root(tag),
      program(root / "bin" / built.filename().string()),
      catalog(catalog_beside(program)),
      module(root / "bin" / "kl8-export-window.so") {
    // This makes root/bin as well, which copy_file needs.
    std::filesystem::create_directories(catalog.parent_path());
    std::filesystem::copy_file(built, program);
}

}  // namespace kl8::test
