// The local clock on POSIX systems.

#include <ctime>

#include "foundation/datetime.h"

namespace kl8 {

DateTime now_datetime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second reads as the second before it.
    return make_datetime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

}  // namespace kl8
