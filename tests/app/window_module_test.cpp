// A damaged window module beside the program: opening the window says so in one line, naming
// the module and what to do, and exits 2 instead of dying by a signal; the command line never
// loads the module. The program is copied into a folder of its own with kl8-export-window.so
// beside it, the first place it looks, and run without a display: an intact module gets as far
// as saying there is no display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>

#include "tests/support/child_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/record_checks.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

const std::filesystem::path PROGRAM = KL8_EXPORT_PATH;
const std::filesystem::path MODULE = KL8_WINDOW_MODULE_PATH;
const std::filesystem::path CATALOG = test::catalog_beside(PROGRAM);
// With both display variables cleared, an intact module stops at "no display", and the C locale
// keeps every message in English.
const std::vector<std::string> NO_DISPLAY = {"DISPLAY=", "WAYLAND_DISPLAY=", "LANG=C", "LC_ALL=C",
                                             "LANGUAGE="};

// Little-endian fields of a 64-bit ELF file: the header (Elf64_Ehdr) and the program headers
// (Elf64_Phdr, 56 bytes each).
std::uint64_t field(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}
void set_field(std::string& bytes, std::size_t at, int width, std::uint64_t v) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Offsets in Elf64_Ehdr are e_phoff at 32 (8 bytes) and e_phnum at 56 (2 bytes). Each Elf64_Phdr
// is 56 bytes, with p_offset at 8 and p_filesz at 32; a p_type of 1 is PT_LOAD.
constexpr std::size_t PHOFF = 32, PHNUM = 56, PHDR_SIZE = 56;
constexpr std::size_t P_OFFSET = 8, P_FILESZ = 32;
constexpr std::uint32_t PT_LOAD_TYPE = 1;

// Where each loadable segment's header starts.
std::vector<std::size_t> load_headers(const std::string& module) {
    std::vector<std::size_t> at;
    // Walks e_phnum headers starting at e_phoff and keeps those whose 4-byte p_type is PT_LOAD.
    for (std::uint64_t i = 0; i < field(module, PHNUM, 2); ++i) {
        const std::size_t header = field(module, PHOFF, 8) + i * PHDR_SIZE;
        if (field(module, header, 4) == PT_LOAD_TYPE) at.push_back(header);
    }
    return at;
}

TEST(DamagedWindowModule, TheWindowSaysSoInOneLineAndTheCommandLineNeverLoadsIt) {
    const std::string good = test::read_file(MODULE);
    ASSERT_GT(good.size(), 65536u) << MODULE;
    // Checks the ELF magic, class 2 (64-bit) and data 1 (little-endian), which the field readers
    // above assume.
    ASSERT_EQ(good.substr(0, 6), std::string("\x7f"
                                             "ELF\x02\x01",
                                             6))
        << "64-bit little-endian";
    const std::vector<std::size_t> loads = load_headers(good);
    ASSERT_FALSE(loads.empty());
    // loads_end is the largest p_offset + p_filesz among the loadable segments, that is, the end
    // of the file's segment data.
    std::uint64_t loads_end = 0;
    for (std::size_t at : loads)
        loads_end =
            std::max(loads_end, field(good, at + P_OFFSET, 8) + field(good, at + P_FILESZ, 8));
    // Because more bytes follow loads_end, cutting there keeps every segment whole but drops the
    // section headers.
    ASSERT_LT(loads_end, good.size()) << "the section headers come after the segments";

    // Each call returns a maker of the first size bytes. size is captured by value because the
    // maker outlives the call, while good is taken by reference.
    auto cut = [&](std::size_t size) { return [&, size] { return good.substr(0, size); }; };
    const std::string cut_short = "it is cut short: ";
    struct Case {
        std::function<std::string()> bytes;  // the module's bytes; none: a directory
        std::string reason;                  // the start of the reason named; empty: intact
        const char* why;
    };
    // reason is matched only as a prefix, so the cut cases need not know the sizes named after
    // "cut short: ".
    const Case cases[] = {
        {[&] { return good; }, "", "intact: loaded, and the window finds no display"},
        {cut(loads_end / 2), cut_short, "cut inside the loadable segments (SIGBUS before)"},
        {cut(loads_end), cut_short, "the segments whole, the section headers cut off"},
        {cut(good.size() - 1), cut_short, "one byte short"},
        {cut(64 + PHDR_SIZE), cut_short, "the header whole, the program headers cut"},
        {cut(40), cut_short + "40 bytes, where its headers need 64", "cut inside the header"},
        {cut(0), "it is empty", "empty"},
        {[&] { return std::string(good.size(), '\0'); },
         "it does not start with the header of a shared library", "zero-filled"},
        {[] {
             // A fixed seed gives the same random bytes on every run.
             std::mt19937 random(8);
             std::string bytes(65536, '\0');
             for (char& b : bytes) b = static_cast<char>(random());
             return bytes;
         },
         "it does not start with the header of a shared library", "random bytes"},
        {[&] {
             std::string bytes = good;
             // The last loadable segment is said to hold the whole file's size from its own
             // offset, so it runs past the end although no bytes are missing.
             set_field(bytes, loads.back() + P_FILESZ, 8, good.size());
             return bytes;
         },
         cut_short, "whole, but a loadable segment said to run past the end"},
        {nullptr, "it is not a regular file", "a directory in its place"},
    };
    const test::ProgramFolder folder(PROGRAM, "module");
    const test::TempDir& dir = folder.root;
    const std::filesystem::path& program = folder.program;
    const std::filesystem::path& module = folder.module;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears whatever the previous case left behind, whether a file or a directory.
        std::filesystem::remove_all(module);
        if (c.bytes) {
            ASSERT_TRUE(test::write_file(module, c.bytes()));
        } else {
            std::filesystem::create_directory(module);
        }
        // Running with no arguments opens the window.
        test::ChildProcess window(program.string(), {}, dir.path(), NO_DISPLAY);
        EXPECT_EQ(window.wait(), 2) << "135 is a death by SIGBUS, 139 by SIGSEGV\n" << window.err();
        EXPECT_EQ(test::count_lines(window.err()), 1) << window.err();
        if (c.reason.empty()) {
            EXPECT_EQ(window.err().rfind("kl8-export: no display to open the window on", 0), 0u)
                << window.err();
        } else {
            const std::string named =
                "kl8-export: the window module " + module.string() + " is damaged (" + c.reason;
            EXPECT_EQ(window.err().rfind(named, 0), 0u) << window.err();
            EXPECT_NE(window.err().find("); reinstall kl8-export, or use the command line"),
                      std::string::npos)
                << window.err();
        }
        // The command line runs as if the module were not there.
        test::ChildProcess version(program.string(), {"--version"}, dir.path(), NO_DISPLAY);
        EXPECT_EQ(version.wait(), 0) << version.err();
        EXPECT_EQ(version.err(), "");
        EXPECT_EQ(version.out().rfind("kl8-export ", 0), 0u) << version.out();
    }
}

TEST(DamagedWindowModule, TheLineFollowsTheLocale) {
    const test::ProgramFolder folder(PROGRAM, "module");
    const test::TempDir& dir = folder.root;
    const std::filesystem::path& program = folder.program;
    // The catalog goes beside the copied program so the message can be translated, and the empty
    // module is written after it.
    std::filesystem::copy_file(CATALOG, folder.catalog);
    ASSERT_TRUE(test::write_file(dir / "bin" / "kl8-export-window.so", ""));
    test::ChildProcess p(program.string(), {}, dir.path(),
                         {"DISPLAY=", "WAYLAND_DISPLAY=", "LOCPATH=" KL8_TEST_LOCALES,
                          "LANG=zh_CN.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LC_CTYPE="});
    EXPECT_EQ(p.wait(), 2) << p.err();
    // The whole stderr is compared, so the reason in parentheses and the suggested command must be
    // translated too.
    EXPECT_EQ(p.err(), "kl8-export: 窗口模块 " + (dir / "bin" / "kl8-export-window.so").string() +
                           " 已损坏（它是空文件）；请重新安装 kl8-export，或使用命令行，例如 "
                           "kl8-export --from 2010-09-03（参见 --help）\n");
}

}  // namespace
}  // namespace kl8
