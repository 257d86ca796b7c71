#pragma once
// The words the main window shows about a harvest: the progress line under the date box and the
// finish notice. Texts of the system (code page 936), lines separated by "\r\n".

#include <string>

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

// The notes of a 开始 that makes no request, and of a record file that cannot be made where the
// program runs. UTF-8 (a folder's name may hold characters outside code page 936), lines
// separated by "\r\n"; reason and error are the program's English words, shown as they are.

// "设置文件有误，没有发出任何请求：" (the settings file has a bad line, no request was made),
// then the problem, naming the file and the line.
std::string settings_problem_note(const std::string& problem);
// For the finish notice of a harvest that could not reach the site: "无法连接网站：请在设置文件中
// 填写网站地址（site）或代理（proxy）：" (the site could not be reached: set the site or the proxy
// in the settings file), then the file's path and, when made, "（已新建，各项均已注释）" (made
// now, every key commented out).
std::string settings_file_note(const std::string& path, bool made);

// "正则表达式引擎无法使用，没有发出任何请求：" (the regular-expression engine cannot be used, no
// request was made), then reason.
std::string no_engine_note(const std::string& reason);
// "记录文件无法打开，没有发出任何请求：" (the record file cannot be opened, no request was made),
// then error.
std::string record_file_refused_note(const std::string& error);
// "程序所在的文件夹不能写入，无法在那里创建记录文件：" (the program's folder cannot be written,
// the record file cannot be made there), folder, what to do: "请把程序移到您自己的文件夹（例如
// “文档”中的一个文件夹）后再运行；在压缩包中直接打开的程序，请先解压到这样的文件夹。" (move the
// program into a folder of your own, such as one in Documents, and run it from there; a program
// opened inside a zip archive: extract it into such a folder first), then error.
std::string unwritable_folder_note(const std::string& folder, const std::string& error);

}  // namespace kl8
