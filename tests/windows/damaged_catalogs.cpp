// damaged_catalogs.exe GOOD.mo FOLDER: writes the damaged copies of the intact catalog GOOD.mo
// that the damaged-catalog tests use (tests/support/catalog_damage.h) into FOLDER as 1.mo,
// 2.mo, ..., each with its description in 1.why, 2.why, ...; exit code 0, 1 when GOOD.mo cannot
// be read or a copy cannot be written.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/catalog_damage.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in || good.size() < 28) return 1;
    const std::filesystem::path folder = argv[2];
    int n = 0;
    for (const kl8::test::DamagedCatalog& c : kl8::test::damaged_catalogs(good)) {
        ++n;
        std::ofstream(folder / (std::to_string(n) + ".mo"), std::ios::binary) << c.bytes;
        std::ofstream why(folder / (std::to_string(n) + ".why"), std::ios::binary);
        if (!(why << c.why << '\n')) return 1;
    }
    return 0;
}
