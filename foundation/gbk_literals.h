#pragma once
// The system's fixed texts in code page 936, as byte escapes (source files are UTF-8). Each
// carries its meaning in a comment; tests compare bytes. A string break ("" "") stops a hex
// escape from swallowing a following digit or letter.

namespace kl8::gbk {

// "#引号": stands for a double quote in patterns and markers.
inline constexpr const char QUOTE_MARKER[] = "#\xD2\xFD\xBA\xC5";
// "共", "期": around a draw-list page's count of its draws ("共 179 期", 179 draws in all).
inline constexpr const char PAGE_COUNT_BEFORE[] = "\xB9\xB2";
inline constexpr const char PAGE_COUNT_AFTER[] = "\xC6\xDA";
// "彩票信息.txt": the record file's name.
inline constexpr const char RECORD_FILE_NAME[] = "\xB2\xCA\xC6\xB1\xD0\xC5\xCF\xA2.txt";
// "当前导出数据：": the progress label's prefix (14 bytes).
inline constexpr const char PROGRESS_PREFIX[] =
    "\xB5\xB1\xC7\xB0\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD\xA3\xBA";
// "获取结束": the finish notice.
inline constexpr const char FINISH_NOTICE[] = "\xBB\xF1\xC8\xA1\xBD\xE1\xCA\xF8";
// "信息：": the finish notice's caption.
inline constexpr const char FINISH_CAPTION[] = "\xD0\xC5\xCF\xA2\xA3\xBA";
// "运行时出错!\r\n\r\n": the fatal report's first line.
inline constexpr const char FATAL_HEADER[] = "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n";
// "错误代码：": the fatal report's code label.
inline constexpr const char FATAL_CODE_LABEL[] = "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3\xBA";
// "错误信息：": the fatal report's message label.
inline constexpr const char FATAL_MESSAGE_LABEL[] = "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA";
// "错误": the fatal report's caption.
inline constexpr const char FATAL_CAPTION[] = "\xB4\xED\xCE\xF3";
// "分配 %d 字节内存失败!": out of memory, with the requested byte count.
inline constexpr const char MSG_OUT_OF_MEMORY[] =
    "\xB7\xD6\xC5\xE4 %d \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!";
// "数组成员引用下标超出定义范围": a list index above the count.
inline constexpr const char MSG_INDEX_ABOVE[] =
    "\xCA\xFD\xD7\xE9\xB3\xC9\xD4\xB1\xD2\xFD\xD3\xC3\xCF\xC2\xB1\xEA\xB3\xAC\xB3\xF6\xB6\xA8\xD2"
    "\xE5\xB7\xB6\xCE\xA7";
// "数组成员引用下标必须大于等于1": a list index below 1.
inline constexpr const char MSG_INDEX_BELOW[] =
    "\xCA\xFD\xD7\xE9\xB3\xC9\xD4\xB1\xD2\xFD\xD3\xC3\xCF\xC2\xB1\xEA\xB1\xD8\xD0\xEB\xB4\xF3\xD3"
    "\xDA\xB5\xC8\xD3\xDA"
    "1";
// 年 月 日 时 分 秒: the date and time marks.
inline constexpr const char YEAR_MARK[] = "\xC4\xEA";
inline constexpr const char MONTH_MARK[] = "\xD4\xC2";
inline constexpr const char DAY_MARK[] = "\xC8\xD5";
inline constexpr const char HOUR_MARK[] = "\xCA\xB1";
inline constexpr const char MINUTE_MARK[] = "\xB7\xD6";
inline constexpr const char SECOND_MARK[] = "\xC3\xEB";
// "北京快乐8 彩票数据——Zarnovel": the main window's title.
inline constexpr const char WINDOW_TITLE[] =
    "\xB1\xB1\xBE\xA9\xBF\xEC\xC0\xD6"
    "8 \xB2\xCA\xC6\xB1\xCA\xFD\xBE\xDD\xA1\xAA\xA1\xAAZarnovel";
// "从那天开始导出：": the date box's label.
inline constexpr const char LABEL1_TEXT[] =
    "\xB4\xD3\xC4\xC7\xCC\xEC\xBF\xAA\xCA\xBC\xB5\xBC\xB3\xF6\xA3\xBA";
// "开始": the start button.
inline constexpr const char BUTTON1_TEXT[] = "\xBF\xAA\xCA\xBC";
// "该彩票是从2010.9.3开卖的！所以要导出所有的话，日期请选择2010.9.3,数据会导出在当前目录下的
// 彩票信息.txt": the red note (one line, a space before 彩票信息.txt).
inline constexpr const char LABEL2_TEXT[] =
    "\xB8\xC3\xB2\xCA\xC6\xB1\xCA\xC7\xB4\xD3"
    "2010.9.3\xBF\xAA\xC2\xF4\xB5\xC4\xA3\xA1\xCB\xF9\xD2\xD4\xD2\xAA\xB5\xBC\xB3\xF6\xCB\xF9\xD3"
    "\xD0\xB5\xC4\xBB\xB0\xA3\xAC\xC8\xD5\xC6\xDA\xC7\xEB\xD1\xA1\xD4\xF1"
    "2010.9.3,\xCA\xFD\xBE\xDD\xBB\xE1\xB5\xBC\xB3\xF6\xD4\xDA\xB5\xB1\xC7\xB0\xC4\xBF\xC2\xBC\xCF"
    "\xC2\xB5\xC4 \xB2\xCA\xC6\xB1\xD0\xC5\xCF\xA2.txt";
// "当前目录": the current directory, in the note; an installed program names its data
// directory there instead.
inline constexpr const char CURRENT_DIRECTORY[] = "\xB5\xB1\xC7\xB0\xC4\xBF\xC2\xBC";
// "记录文件：": before the record file's path in the finish notice of an installed program.
inline constexpr const char RECORD_FILE_LABEL[] = "\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xA3\xBA";

// The finish notice's added lines and the window's messages.
// "获取失败的天数：": the count of days whose page could not be fetched.
inline constexpr const char FAILED_DAYS_LABEL[] =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "没有开奖数据的天数：": the count of past days whose page held no draw rows.
inline constexpr const char EMPTY_DAYS_LABEL[] =
    "\xC3\xBB\xD3\xD0\xBF\xAA\xBD\xB1\xCA\xFD\xBE\xDD\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "已停止": the harvest was stopped before its last day.
inline constexpr const char STOPPED_NOTE[] = "\xD2\xD1\xCD\xA3\xD6\xB9";
// "记录文件无法打开，没有写入任何数据：": the record file could not be opened (a path follows).
inline constexpr const char NO_RECORD_FILE_NOTE[] =
    "\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xA3\xAC\xC3\xBB\xD3"
    "\xD0\xD0\xB4\xC8\xEB\xC8\xCE\xBA\xCE\xCA\xFD\xBE\xDD\xA3\xBA";
// "开始日期不能晚于明天": a start day after tomorrow was refused.
inline constexpr const char START_AFTER_END_NOTE[] =
    "\xBF\xAA\xCA\xBC\xC8\xD5\xC6\xDA\xB2\xBB\xC4\xDC\xCD\xED\xD3\xDA\xC3\xF7\xCC\xEC";
// "无法启动下一天的线程，导出中止": the next day's worker could not be started.
inline constexpr const char WORKER_FAILED_NOTE[] =
    "\xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xCF\xC2\xD2\xBB\xCC\xEC\xB5\xC4\xCF\xDF\xB3\xCC\xA3"
    "\xAC\xB5\xBC\xB3\xF6\xD6\xD0\xD6\xB9";
// "已有数据、未重新获取的天数：": the count of days the record file already held, not fetched
// again.
inline constexpr const char SKIPPED_DAYS_LABEL[] =
    "\xD2\xD1\xD3\xD0\xCA\xFD\xBE\xDD\xA1\xA2\xCE\xB4\xD6\xD8\xD0\xC2\xBB\xF1\xC8\xA1\xB5"
    "\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "记录文件各行的第二个字段不以日期开头，每一天都重新获取": the record file's lines do not start
// their second field with a day, so every day was fetched.
inline constexpr const char DAYS_NOT_READ_NOTE[] =
    "\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xB8\xF7\xD0\xD0\xB5\xC4\xB5\xDA\xB6\xFE\xB8\xF6\xD7"
    "\xD6\xB6\xCE\xB2\xBB\xD2\xD4\xC8\xD5\xC6\xDA\xBF\xAA\xCD\xB7\xA3\xAC\xC3\xBF\xD2\xBB"
    "\xCC\xEC\xB6\xBC\xD6\xD8\xD0\xC2\xBB\xF1\xC8\xA1";

// "数据有误未写入的天数：": the count of days with rows not written (a field held a comma).
inline constexpr const char DAMAGED_DAYS_LABEL[] =
    "\xCA\xFD\xBE\xDD\xD3\xD0\xCE\xF3\xCE\xB4\xD0\xB4\xC8\xEB\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "站点地址无法使用，没有发出任何请求：": the draw-list site's address was refused (why follows).
inline constexpr const char BAD_SITE_NOTE[] =
    "\xD5\xBE\xB5\xE3\xB5\xD8\xD6\xB7\xCE\xDE\xB7\xA8\xCA\xB9\xD3\xC3\xA3\xAC\xC3\xBB\xD3"
    "\xD0\xB7\xA2\xB3\xF6\xC8\xCE\xBA\xCE\xC7\xEB\xC7\xF3\xA3\xBA";
// "无法连接站点，导出提前结束：": the site could not be reached on several days in a row.
inline constexpr const char UNREACHABLE_NOTE[] =
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xD5\xBE\xB5\xE3\xA3\xAC\xB5\xBC\xB3\xF6\xCC\xE1"
    "\xC7\xB0\xBD\xE1\xCA\xF8\xA3\xBA";
// "失败原因：": why days failed, one line per cause with its count of days.
inline constexpr const char FAILURE_CAUSE_LABEL[] = "\xCA\xA7\xB0\xDC\xD4\xAD\xD2\xF2\xA3\xBA";
// "天": days, after a count.
inline constexpr const char DAYS_UNIT[] = "\xCC\xEC";

// "重新获取的缺少开奖数据的天数：": the count of days the record file held with draws missing,
// fetched again.
inline constexpr const char REFETCHED_DAYS_LABEL[] =
    "\xD6\xD8\xD0\xC2\xBB\xF1\xC8\xA1\xB5\xC4\xC8\xB1\xC9\xD9\xBF\xAA\xBD\xB1\xCA\xFD"
    "\xBE\xDD\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "记录文件最后一行不完整，已删除，并重新获取这一天：": the record file's partial last line was cut
// off and its day (which follows) fetched again.
inline constexpr const char CUT_LINE_DAY_LABEL[] =
    "\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xD7\xEE\xBA\xF3\xD2\xBB\xD0\xD0\xB2\xBB\xCD\xEA"
    "\xD5\xFB\xA3\xAC\xD2\xD1\xC9\xBE\xB3\xFD\xA3\xAC\xB2\xA2\xD6\xD8\xD0\xC2\xBB\xF1"
    "\xC8\xA1\xD5\xE2\xD2\xBB\xCC\xEC\xA3\xBA";
// "获取后仍缺少开奖数据的天数（网站提供的数据不全）：": the count of past days still short of draws
// after fetching them: the site serves them so.
inline constexpr const char SHORT_DAYS_LABEL[] =
    "\xBB\xF1\xC8\xA1\xBA\xF3\xC8\xD4\xC8\xB1\xC9\xD9\xBF\xAA\xBD\xB1\xCA\xFD\xBE\xDD"
    "\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xA8\xCD\xF8\xD5\xBE\xCC\xE1\xB9\xA9\xB5\xC4\xCA\xFD"
    "\xBE\xDD\xB2\xBB\xC8\xAB\xA3\xA9\xA3\xBA";

// "页面含有零字节、其后的行未读取的天数：": the count of days whose page held a zero byte; the rows
// after it were not read.
inline constexpr const char ZERO_BYTE_DAYS_LABEL[] =
    "\xD2\xB3\xC3\xE6\xBA\xAC\xD3\xD0\xC1\xE3\xD7\xD6\xBD\xDA\xA1\xA2\xC6\xE4\xBA\xF3"
    "\xB5\xC4\xD0\xD0\xCE\xB4\xB6\xC1\xC8\xA1\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "没有开奖的天数（开奖暂停，其后开奖继续）：": past days without draws that later draws showed to
// be breaks.
inline constexpr const char BREAK_DAYS_LABEL[] =
    "\xC3\xBB\xD3\xD0\xBF\xAA\xBD\xB1\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xA8\xBF\xAA\xBD\xB1\xD4\xDD\xCD"
    "\xA3\xA3\xAC\xC6\xE4\xBA\xF3\xBF\xAA\xBD\xB1\xBC\xCC\xD0\xF8\xA3\xA9\xA3\xBA";
// "自" D "起没有开奖的天数（开奖暂停，或者已无法读懂网站的页面）：" N: the stretch of past days
// without draws that reaches the end of the run.
inline constexpr const char ROWLESS_SINCE_BEFORE[] = "\xD7\xD4";
inline constexpr const char ROWLESS_SINCE_AFTER[] =
    "\xC6\xF0\xC3\xBB\xD3\xD0\xBF\xAA\xBD\xB1\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xA8\xBF\xAA\xBD\xB1\xD4"
    "\xDD\xCD\xA3\xA3\xAC\xBB\xF2\xD5\xDF\xD2\xD1\xCE\xDE\xB7\xA8\xB6\xC1\xB6\xAE\xCD\xF8\xD5\xBE"
    "\xB5\xC4\xD2\xB3\xC3\xE6\xA3\xA9\xA3\xBA";
// "页面含有 2010-09-03 之前或明天之后开奖行（未写入）的天数：": the count of days whose page held
// rows outside the record file's days.
inline constexpr const char OUTSIDE_DAYS_LABEL[] =
    "\xD2\xB3\xC3\xE6\xBA\xAC\xD3\xD0\x20\x32\x30\x31\x30\x2D\x30\x39\x2D\x30\x33\x20\xD6\xAE\xC7"
    "\xB0\xBB\xF2\xC3\xF7\xCC\xEC\xD6\xAE\xBA\xF3\xBF\xAA\xBD\xB1\xD0\xD0\xA3\xA8\xCE\xB4\xD0\xB4"
    "\xC8\xEB\xA3\xA9\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";
// "页面含有其他日期开奖行的天数：": the count of days whose page held rows dated another day.
inline constexpr const char OTHER_DAY_ROWS_LABEL[] =
    "\xD2\xB3\xC3\xE6\xBA\xAC\xD3\xD0\xC6\xE4\xCB\xFB\xC8\xD5\xC6\xDA\xBF\xAA\xBD\xB1"
    "\xD0\xD0\xB5\xC4\xCC\xEC\xCA\xFD\xA3\xBA";

// "记录文件在导出期间被其他程序修改，导出中止：": another program changed the record file during
// the run (what was found follows).
inline constexpr const char RECORD_FILE_CHANGED_NOTE[] =
    "\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xD4\xDA\xB5\xBC\xB3\xF6\xC6\xDA\xBC\xE4\xB1\xBB"
    "\xC6\xE4\xCB\xFB\xB3\xCC\xD0\xF2\xD0\xDE\xB8\xC4\xA3\xAC\xB5\xBC\xB3\xF6\xD6\xD0"
    "\xD6\xB9\xA3\xBA";

// Failure causes in the finish notice, in words a user understands.
// "无法连接网站": the site could not be reached.
inline constexpr const char CAUSE_UNREACHABLE[] =
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xCD\xF8\xD5\xBE";
// "网站没有及时应答": the site did not answer in time.
inline constexpr const char CAUSE_TIMED_OUT[] =
    "\xCD\xF8\xD5\xBE\xC3\xBB\xD3\xD0\xBC\xB0\xCA\xB1\xD3\xA6\xB4\xF0";
// "网站返回错误": the site answered with an error (an HTTP status follows).
inline constexpr const char CAUSE_SITE_ERROR[] = "\xCD\xF8\xD5\xBE\xB7\xB5\xBB\xD8\xB4\xED\xCE\xF3";
// "页面过大": the page was too large.
inline constexpr const char CAUSE_TOO_LARGE[] = "\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3";
// "网站返回了空页面": the site sent an empty page.
inline constexpr const char CAUSE_EMPTY[] =
    "\xCD\xF8\xD5\xBE\xB7\xB5\xBB\xD8\xC1\xCB\xBF\xD5\xD2\xB3\xC3\xE6";
// "无法在页面中查找开奖数据": the page could not be searched for draws.
inline constexpr const char CAUSE_NOT_SEARCHED[] =
    "\xCE\xDE\xB7\xA8\xD4\xDA\xD2\xB3\xC3\xE6\xD6\xD0\xB2\xE9\xD5\xD2\xBF\xAA\xBD\xB1"
    "\xCA\xFD\xBE\xDD";
// "传输失败": the transfer failed (the system's words follow).
inline constexpr const char CAUSE_FAILED[] = "\xB4\xAB\xCA\xE4\xCA\xA7\xB0\xDC";
// "已停止": the fetch was stopped.
inline constexpr const char CAUSE_STOPPED[] = "\xD2\xD1\xCD\xA3\xD6\xB9";
// "下次运行时会重新获取失败的日子": the next run fetches the failed days again.
inline constexpr const char RETRY_HINT[] =
    "\xCF\xC2\xB4\xCE\xD4\xCB\xD0\xD0\xCA\xB1\xBB\xE1\xD6\xD8\xD0\xC2\xBB\xF1\xC8\xA1"
    "\xCA\xA7\xB0\xDC\xB5\xC4\xC8\xD5\xD7\xD3";

// "经由代理 ": before the proxy through which the unreachable site was asked.
inline constexpr const char THROUGH_PROXY[] = "\xBE\xAD\xD3\xC9\xB4\xFA\xC0\xED\x20";

// "无法连接代理": the proxy could not be reached.
inline constexpr const char CAUSE_PROXY_UNREACHABLE[] =
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB4\xFA\xC0\xED";

// "连续多天的网页中没有开奖数据，网站的网页可能已改变，导出提前结束：": the pages of several past
// days in a row held no draw row (the site follows).
inline constexpr const char NO_DRAW_ROWS_NOTE[] =
    "\xC1\xAC\xD0\xF8\xB6\xE0\xCC\xEC\xB5\xC4\xCD\xF8\xD2\xB3\xD6\xD0\xC3\xBB\xD3\xD0"
    "\xBF\xAA\xBD\xB1\xCA\xFD\xBE\xDD\xA3\xAC\xCD\xF8\xD5\xBE\xB5\xC4\xCD\xF8\xD2\xB3"
    "\xBF\xC9\xC4\xDC\xD2\xD1\xB8\xC4\xB1\xE4\xA3\xAC\xB5\xBC\xB3\xF6\xCC\xE1\xC7\xB0"
    "\xBD\xE1\xCA\xF8\xA3\xBA";

// "代理要求身份验证": the proxy asks for authentication (HTTP 407).
inline constexpr const char CAUSE_PROXY_AUTH[] =
    "\xB4\xFA\xC0\xED\xD2\xAA\xC7\xF3\xC9\xED\xB7\xDD\xD1\xE9\xD6\xA4";
// "网站要求稍后再来，导出提前结束：": the site asked on several days in a row to come back later
// than the harvest waits (the site follows).
inline constexpr const char COME_BACK_LATER_NOTE[] =
    "\xCD\xF8\xD5\xBE\xD2\xAA\xC7\xF3\xC9\xD4\xBA\xF3\xD4\xD9\xC0\xB4\xA3\xAC\xB5\xBC"
    "\xB3\xF6\xCC\xE1\xC7\xB0\xBD\xE1\xCA\xF8\xA3\xBA";
// "代理要求身份验证（HTTP 407），导出提前结束：": the proxy asked for authentication on several
// days in a row (the proxy follows).
inline constexpr const char PROXY_AUTH_NOTE[] =
    "\xB4\xFA\xC0\xED\xD2\xAA\xC7\xF3\xC9\xED\xB7\xDD\xD1\xE9\xD6\xA4\xA3\xA8HTTP 407"
    "\xA3\xA9\xA3\xAC\xB5\xBC\xB3\xF6\xCC\xE1\xC7\xB0\xBD\xE1\xCA\xF8\xA3\xBA";
// "请在代理地址中写上用户名和密码（用户名:密码@主机:端口）": what to do about a proxy that asks for
// authentication.
inline constexpr const char PROXY_AUTH_HINT[] =
    "\xC7\xEB\xD4\xDA\xB4\xFA\xC0\xED\xB5\xD8\xD6\xB7\xD6\xD0\xD0\xB4\xC9\xCF\xD3\xC3"
    "\xBB\xA7\xC3\xFB\xBA\xCD\xC3\xDC\xC2\xEB\xA3\xA8\xD3\xC3\xBB\xA7\xC3\xFB:\xC3"
    "\xDC\xC2\xEB@\xD6\xF7\xBB\xFA:\xB6\xCB\xBF\xDA\xA3\xA9";

}  // namespace kl8::gbk
