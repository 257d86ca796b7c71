// Writes the local site's draw-list pages of COUNT days into a folder, one file per day at
// DIR/YEAR/MONTH/DAY (the day text's own form, "2024/1/5"), so that a static web server can
// serve them as the site would: every day with its full rows, as served when the last day is
// today.
//
//   drawsite_pages DIR FIRST_DAY COUNT [ROWS_PER_DAY]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/datetime.h"
#include "tools/drawsite/draw_data.h"
#include "tools/drawsite/fault_plan.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: drawsite_pages DIR FIRST_DAY COUNT [ROWS_PER_DAY]\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const auto first = kl8::parse_day_text(argv[2]);
    const int count = std::atoi(argv[3]);
    const int rows = argc > 4 ? std::atoi(argv[4]) : kl8::DEFAULT_ROWS_PER_DAY;
    if (!first || count < 1) {
        std::fputs("drawsite_pages: bad day or count\n", stderr);
        return 2;
    }
    const kl8::DateTime last = kl8::add_days(*first, count - 1);
    for (int i = 0; i < count; ++i) {
        const kl8::DateTime day = kl8::add_days(*first, i);
        const std::filesystem::path file = dir / kl8::format_ymd(day).str();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << kl8::render_page(day, kl8::served_draws(day, last, rows));
        if (!out) {
            std::fprintf(stderr, "drawsite_pages: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
