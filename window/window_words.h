#pragma once
// The words the main window shows about a harvest: the progress line under the date box and the
// finish notice. Texts of the system (code page 936), lines separated by "\r\n".

#include "foundation/datetime.h"
#include "foundation/text.h"
#include "harvest/harvest_runner.h"

namespace kl8 {

// "当前导出数据：" + the long date text of day (its time of day shown when it has one).
Text progress_text(DateTime day);

// The finish notice: "获取结束", then, when they apply, a line with the count of days skipped as
// already held (or one saying the file's days could not be read), a line with the count and the
// first failed days, one line per cause of failure ("失败原因：" kind, count of days, first
// detail), one with the days whose damaged rows were not written, one with the days without
// draw rows, and one saying the harvest was stopped early (the site unreachable, its pages
// without draw rows, the site asking to come back later, the proxy asking for authentication
// and what to do about it, or by the user) or the record file could not be opened. Lines separated
// by "\r\n".
Text finish_notice_text(const HarvestSummary& summary, int days_listed = 10);

}  // namespace kl8
