// The local clock on Windows.

#include <windows.h>

#include "foundation/datetime.h"

namespace kl8 {

DateTime now_datetime() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return make_datetime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                         local.wSecond > 59 ? 59 : local.wSecond);
}

}  // namespace kl8
