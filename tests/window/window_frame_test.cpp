// The main window inside the test process: its controls, the date box, and a harvest against
// the local draw-list site, read from the widgets themselves.

#include "window/wx/window_frame.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "harvest/harvest_runner.h"
#include "record/record_file.h"
#include "tests/support/forward_proxy.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tests/window/desktop.h"
#include "web/draw_site.h"
#include "window/window_date_text.h"

namespace kl8 {
namespace {

using namespace test;

// wx labels are wxString; converting to UTF-8 lets them be compared with the UTF-8 literals in
// these tests.
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// The texts of a dialog's labels, joined by "\n".
std::string dialog_text(wxDialog* dialog) {
    // Only static-text children are joined, in child order; buttons are left out, so two labels
    // "A" and "B" give "A\nB".
    std::string text;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            text += (text.empty() ? "" : "\n") + utf8(label->GetLabel());
        }
    }
    return text;
}

void click(wxWindow* button) {
    // The event goes straight to the button's own handlers and is processed before click returns,
    // without moving a pointer on the display.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

int count_lines(const std::string& bytes) {
    int lines = 0;
    // Only CRLF pairs count, so a bare LF line or a last line without CRLF adds nothing:
    // "a\r\nb\r\n" gives 2.
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    return lines;
}

class MainWindow : public ::testing::Test {
   protected:
    // Without a display start_wx is false, and the ASSERT stops the test before any window is
    // made.
    void SetUp() override { ASSERT_TRUE(start_wx()) << "no display"; }
    void TearDown() override {
        // The frame stops a harvest still running as it goes.
        if (frame) frame->Destroy();
        // Waiting for every top-level window to go keeps a notice from this test from being found
        // by shown_dialog in the next one.
        pump_until([] { return wxTopLevelWindows.empty(); });
    }
    MainFrame* open(const std::filesystem::path& record_path,
                    const Text& site_host = Text(DEFAULT_SITE_HOST), bool data_home_note = false) {
        // The frame is held by a raw pointer and ended with Destroy, not delete, in TearDown or in
        // the tests that close it early.
        frame = new MainFrame(record_path, site_host, data_home_note);
        frame->Show();
        // A frame never shown is recorded as a failure, but the frame is still returned so the
        // rest of the test reports what it can.
        if (!pump_until([this] { return frame->IsShownOnScreen(); })) {
            ADD_FAILURE() << "the main window was not shown on the screen";
        }
        return frame;
    }

    // A fresh temporary directory per test, so no record file carries over between tests.
    TempDir dir{"kl8-window"};
    MainFrame* frame = nullptr;
};

TEST_F(MainWindow, ShowsItsControlsAsLaidOut) {
    open(dir / "彩票信息.txt");
    EXPECT_EQ(utf8(frame->GetTitle()), "北京快乐8 彩票数据——Zarnovel");
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    const wxIcon icon = frame->GetIcons().GetIconByIndex(0);
    EXPECT_EQ(icon.GetWidth(), 48);
    EXPECT_EQ(icon.GetHeight(), 48);
    EXPECT_EQ(utf8(frame->标签1->GetLabel()), "从那天开始导出：");
    EXPECT_EQ(utf8(frame->按钮1->GetLabel()), "开始");
    EXPECT_EQ(utf8(frame->标签3->GetLabel()), "");
    // find returning 0 means the note begins with this text; anything may follow it.
    EXPECT_EQ(utf8(frame->标签2->GetLabelText()).find("该彩票是从2010.9.3开卖的！"), 0u);
    EXPECT_EQ(frame->标签2->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(utf8(frame->日期框1->GetValue()), "2010年9月3日");
    EXPECT_EQ(frame->日期框1->value(), make_datetime(2010, 9, 3));
    EXPECT_TRUE(frame->按钮1->IsEnabled());

    struct Box {
        wxWindow* control;
        wxRect expected;
        const char* why;
    };
    // Positions and sizes are exact pixels for these three controls.
    const Box boxes[] = {
        {frame->日期框1, wxRect(144, 14, 112, 25), "日期框1"},
        {frame->按钮1, wxRect(265, 3, 88, 48), "按钮1"},
        {frame->标签2, wxRect(7, 73, 344, 48), "标签2"},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.why);
        EXPECT_EQ(b.control->GetRect(), b.expected);
    }
    // The one-line labels are centred vertically in their boxes.
    const Box centred[] = {
        {frame->标签1, wxRect(24, 14, 104, 32), "标签1"},
        {frame->标签3, wxRect(80, 48, 192, 16), "标签3"},
    };
    // For one-line labels only the horizontal box is exact; the vertical centre may move by one
    // pixel, so for 标签1 the centre must be within 1 of 14 + 32 / 2 = 30.
    for (const Box& b : centred) {
        SCOPED_TRACE(b.why);
        const wxRect r = b.control->GetRect();
        EXPECT_EQ(r.x, b.expected.x);
        EXPECT_EQ(r.width, b.expected.width);
        EXPECT_NEAR(r.y + r.height / 2.0, b.expected.y + b.expected.height / 2.0, 1.0);
    }
}

// The long date of every day of a leap year shown whole in the date box: the entry's last
// pixel column (inside its border, at the far end of its right padding) is past the text. A
// text too wide for the entry runs on under that column (the entry scrolls it, and the final
// 日 or more goes out of sight), where HitTest finds a character.
TEST_F(MainWindow, DateBoxShowsTheWholeDateOfEveryDay) {
    open(dir / "彩票信息.txt");
    wxTextCtrl* typed = frame->日期框1->GetTextCtrl();
    ASSERT_NE(typed, nullptr);
    // Two pixels in from the right of the client area, at mid-height, which HitTest reports as
    // beyond the text only when the whole date fits.
    const wxPoint last_column(typed->GetClientSize().x - 2, typed->GetClientSize().y / 2);
    std::vector<std::string> cut;
    int widest = 0;
    // 2028 is a leap year, so the 366 days include February 29.
    for (int n = 0; n < 366; ++n) {
        const DateTime day = add_days(make_datetime(2028, 1, 1), n);
        frame->日期框1->set_value(day);
        // Moving the caret to the start scrolls the entry back to its first character before
        // HitTest looks at the last column.
        typed->SetInsertionPoint(0);
        // done() is always false, so this runs one pass of events, enough for the new text to be
        // laid out, and then returns.
        pump_until([] { return false; }, 1ms);
        // The widest text is kept only for the failure message.
        widest = std::max(widest, typed->GetTextExtent(typed->GetValue()).x);
        long at = 0;
        if (typed->HitTest(last_column, &at) != wxTE_HT_BEYOND) cut.push_back(date_box_text(day));
    }
    EXPECT_TRUE(cut.empty()) << cut.size() << " days do not fit an entry of "
                             << typed->GetClientSize().x << " pixels (widest text " << widest
                             << "), the first " << (cut.empty() ? "" : cut.front());
    // The box is put back to its first day so the frame is left as it opened.
    frame->日期框1->set_value(initial_date_box_day());
}

TEST_F(MainWindow, TheNoteNamesTheDataDirectoryOfAnInstalledProgram) {
    struct Case {
        bool data_home_note;
        const char* directory_shown;
        const char* note_end;
        const char* why;
    };
    const Case cases[] = {
        {false, "当前目录", "当前目录下的 彩票信息.txt",
         "run from its folder: the file is beside the program, as the note says"},
        {true, "~/.local/share/kl8-export", "数据会导出在 ~/.local/share/kl8-export",
         "installed: the data directory, from ~"},
    };
    // HOME is saved before being pointed at the temporary directory, so the "~" the note shows
    // resolves under it.
    const char* saved_home = std::getenv("HOME");
    const std::string home = saved_home != nullptr ? saved_home : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    const std::filesystem::path data = dir / ".local/share/kl8-export";
    std::filesystem::create_directories(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        open(data / "彩票信息.txt", Text(DEFAULT_SITE_HOST), c.data_home_note);
        std::string note = utf8(frame->标签2->GetLabelText());
        // The label may wrap onto several lines, so its line breaks are removed before the note is
        // matched as one string.
        std::erase(note, '\n');
        EXPECT_EQ(note.find("该彩票是从2010.9.3开卖的！"), 0u) << note;
        EXPECT_NE(note.find(c.directory_shown), std::string::npos) << note;
        // Each case also checks that the other case's directory wording does not appear.
        EXPECT_EQ(note.find(c.data_home_note ? "当前目录" : ".local"), std::string::npos) << note;
        EXPECT_TRUE(note.ends_with(c.note_end)) << note;
        if (c.data_home_note) {
            EXPECT_EQ(utf8(frame->标签2->GetToolTipText()), (data / "彩票信息.txt").string());
        }
        // The frame is destroyed and the pointer cleared after each case, so TearDown does not
        // destroy it a second time and the next case's frame is the only window.
        frame->Destroy();
        frame = nullptr;
        EXPECT_TRUE(pump_until([] { return wxTopLevelWindows.empty(); }))
            << "the last case's windows are gone";
    }
    // HOME is restored, or unset when there was none, so later tests see the environment they
    // started with.
    if (saved_home != nullptr)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(MainWindow, TakesATypedDayAndPutsBackAWrongOne) {
    open(dir / "彩票信息.txt");
    struct Case {
        std::string typed;
        DateTime expected;
        std::string shown;
        const char* why;
    };
    const Case cases[] = {
        {"2024-05-01", make_datetime(2024, 5, 1), "2024年5月1日", "ISO form"},
        {"no day", make_datetime(2024, 5, 1), "2024年5月1日", "the last day stays"},
        {"2015年2月28日", make_datetime(2015, 2, 28), "2015年2月28日", "the box's own form"},
    };
    // Rows run in order on one frame: the refused text in the second row is checked against the
    // day set by the first row, which must stay and be shown again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        frame->日期框1->SetValue(wxString::FromUTF8(c.typed));
        EXPECT_EQ(frame->日期框1->value(), c.expected);
        EXPECT_EQ(utf8(frame->日期框1->GetValue()), c.shown);
    }
}

TEST_F(MainWindow, HarvestShowsProgressThenTheFinishNotice) {
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "5"});
    ASSERT_TRUE(site.ok()) << site.error();
    open(dir / "彩票信息.txt", Text(site.host_port()));

    // Two days before today: four days up to tomorrow, three of them with draws.
    frame->日期框1->set_value(add_days(today(), -2));
    click(frame->按钮1);
    // The click handler disables the button before returning, so this holds before any event is
    // pumped.
    EXPECT_FALSE(frame->按钮1->IsEnabled()) << "disabled while the harvest runs";
    wxDialog* notice = nullptr;
    // The lambda assigns notice as it looks, so the dialog found is kept for the checks below.
    ASSERT_TRUE(pump_until([&] { return (notice = shown_dialog("信息：")) != nullptr; }));

    EXPECT_EQ(dialog_text(notice), "获取结束");
    // The last progress is today's: tomorrow, the last day, is not reported.
    EXPECT_EQ(utf8(frame->标签3->GetLabel()), "当前导出数据：" + date_box_text(today()));
    EXPECT_FALSE(frame->按钮1->IsEnabled()) << "disabled until the notice is closed";
    // Three days with draws at five rows each give 15 record lines.
    EXPECT_EQ(count_lines(read_file(dir / "彩票信息.txt")), 15);

    // Closing the notice through its OK button is what enables the start button again.
    click(notice->FindWindow(wxID_OK));
    EXPECT_TRUE(pump_until([] { return shown_dialog("信息：") == nullptr; }));
    EXPECT_TRUE(frame->按钮1->IsEnabled());
    EXPECT_EQ(frame->日期框1->value(), add_days(today(), -2)) << "a harvest keeps the day";
}

TEST_F(MainWindow, AnInstalledProgramsFinishNoticeNamesTheRecordFile) {
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "5"});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::filesystem::path record = dir / "data" / "彩票信息.txt";
    std::filesystem::create_directories(record.parent_path());
    open(record, Text(site.host_port()), true);
    frame->日期框1->set_value(today());
    click(frame->按钮1);
    wxDialog* notice = nullptr;
    ASSERT_TRUE(pump_until([&] { return (notice = shown_dialog("信息：")) != nullptr; }));
    // With data_home_note set the notice adds a line naming the record file's full path.
    EXPECT_EQ(dialog_text(notice), "获取结束\n记录文件：" + record.string());
    // Starting today, only today has draws, so five lines are written.
    EXPECT_EQ(count_lines(read_file(record)), 5);
    click(notice->FindWindow(wxID_OK));
    EXPECT_TRUE(pump_until([] { return shown_dialog("信息：") == nullptr; }));
}

TEST_F(MainWindow, AHarvestGoesThroughTheProxyOfTheEnvironment) {
    test::ForwardProxy proxy;
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "2"});
    ASSERT_TRUE(site.ok()) << site.error();
    // The other proxy variables are cleared, so only the lower-case http_proxy set next decides
    // where requests go.
    for (const char* name : {"HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
    ::setenv("http_proxy", ("http://" + proxy.host_port() + "/").c_str(), 1);
    open(dir / "彩票信息.txt", Text(site.host_port()));

    // From today: today and tomorrow.
    frame->日期框1->set_value(today());
    click(frame->按钮1);
    wxDialog* notice = nullptr;
    const bool finished = pump_until([&] { return (notice = shown_dialog("信息：")) != nullptr; });
    ::unsetenv("http_proxy");
    ASSERT_TRUE(finished);
    EXPECT_EQ(dialog_text(notice), "获取结束");
    EXPECT_EQ(count_lines(read_file(dir / "彩票信息.txt")), 2);
    const std::vector<std::string> requests = proxy.requests(2);
    // Two requests, one per day from today to tomorrow; the first must be for today's day URL.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET " + site.day_url(text_to_utf8(format_ymd(today()))) + " HTTP/1.1");
    click(notice->FindWindow(wxID_OK));
}

TEST_F(MainWindow, StartAfterTomorrowGivesANoteAndNoHarvest) {
    open(dir / "彩票信息.txt");
    frame->日期框1->set_value(add_days(today(), 2));
    click(frame->按钮1);
    wxDialog* note = nullptr;
    ASSERT_TRUE(pump_until([&] { return (note = shown_dialog("信息：")) != nullptr; }));
    EXPECT_EQ(dialog_text(note), "开始日期不能晚于明天");
    // A start day two days ahead is refused before any request, so no harvest runs and the button
    // stays enabled.
    EXPECT_FALSE(frame->session().harvesting());
    EXPECT_TRUE(frame->按钮1->IsEnabled());
}

TEST_F(MainWindow, RecordFileThatCannotBeOpenedIsReportedAtStart) {
    // A directory in the file's place cannot be opened as the record file.
    std::filesystem::create_directory(dir / "彩票信息.txt");
    open(dir / "彩票信息.txt");
    wxDialog* note = nullptr;
    ASSERT_TRUE(pump_until([&] { return (note = shown_dialog("信息：")) != nullptr; }));
    // rfind with position 0 tests only for the prefix; the rest of the message is free.
    EXPECT_EQ(dialog_text(note).rfind("记录文件无法打开，没有写入任何数据：", 0), 0u)
        << dialog_text(note);
    EXPECT_TRUE(frame->IsShown()) << "the window works on";
    EXPECT_TRUE(frame->按钮1->IsEnabled());
}

TEST_F(MainWindow, UnusableRecordFileOrSiteIsReportedAtStart) {
    const std::filesystem::path record = dir / "彩票信息.txt";
    struct Case {
        std::string content;  // of the record file; none when empty
        bool held_elsewhere;  // the record file is open in another RecordFile
        std::string site;
        std::string note_starts;
        std::string note_has;
        const char* why;
    };
    // The first string is built with an explicit length so its zero byte is kept; built from the
    // literal alone it would stop at that byte.
    const Case cases[] = {
        {std::string("a\0b,c\r\n", 7), false, "", "记录文件无法打开，没有写入任何数据：",
         "zero byte", "a binary file"},
        {"x,y\nz\n", false, "", "记录文件无法打开，没有写入任何数据：", "line feed alone",
         "LF-only line ends"},
        {"", true, "", "记录文件无法打开，没有写入任何数据：", "in use by another program",
         "locked by another writer"},
        {"", false, "127.0.0.1:99999", "站点地址无法使用，没有发出任何请求：", "65535",
         "a port out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts with no record file, and writes one only when the case has content.
        std::filesystem::remove(record);
        if (!c.content.empty()) {
            ASSERT_TRUE(write_file(record, c.content));
        }
        std::shared_ptr<RecordFile> holder;
        // The holder keeps the file open until the end of this iteration, so the frame meets it
        // already in use.
        if (c.held_elsewhere) holder = RecordFile::open(record);
        open(record, c.site.empty() ? Text(DEFAULT_SITE_HOST) : Text(c.site));
        wxDialog* note = nullptr;
        ASSERT_TRUE(pump_until([&] { return (note = shown_dialog("信息：")) != nullptr; }));
        const std::string text = dialog_text(note);
        EXPECT_EQ(text.rfind(c.note_starts, 0), 0u) << text;
        EXPECT_NE(text.find(c.note_has), std::string::npos) << text;
        // A refused file must be left byte for byte as it was written.
        if (!c.content.empty()) {
            EXPECT_EQ(read_file(record), c.content) << "left as it was";
        }
        EXPECT_TRUE(frame->IsShown()) << "the window works on";
        // The note is destroyed with the frame, so the wait below can see every top-level window
        // gone.
        note->Destroy();
        frame->Destroy();
        frame = nullptr;
        EXPECT_TRUE(pump_until([] { return wxTopLevelWindows.empty(); }))
            << "the last case's windows are gone";
    }
}

TEST_F(MainWindow, ASecondHarvestWritesNoLineAgain) {
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "4"});
    ASSERT_TRUE(site.ok()) << site.error();
    open(dir / "彩票信息.txt", Text(site.host_port()));
    // Starting yesterday covers yesterday, today and tomorrow.
    frame->日期框1->set_value(add_days(today(), -1));
    std::string after_first;
    for (int harvest = 1; harvest <= 2; ++harvest) {
        SCOPED_TRACE(harvest);
        click(frame->按钮1);
        wxDialog* notice = nullptr;
        ASSERT_TRUE(pump_until([&] { return (notice = shown_dialog("信息：")) != nullptr; }));
        click(notice->FindWindow(wxID_OK));
        // The next click waits until the button is enabled again, since a click while it is
        // disabled would start nothing.
        ASSERT_TRUE(pump_until([this] { return frame->按钮1->IsEnabled(); }));
        if (harvest == 1) after_first = read_file(dir / "彩票信息.txt");
    }
    // Two days with draws at four rows each give 8 lines after the first harvest.
    EXPECT_EQ(count_lines(after_first), 8);
    // The second harvest over the same days must leave the file byte for byte as the first one
    // left it.
    EXPECT_EQ(read_file(dir / "彩票信息.txt"), after_first);
}

TEST_F(MainWindow, TheFinishNoticeSaysWhyDaysFailed) {
    int closed_port = 0;
    {
        DrawSiteProcess gone;
        ASSERT_TRUE(gone.ok()) << gone.error();
        closed_port = gone.port();
    }
    const std::string site = "127.0.0.1:" + std::to_string(closed_port);
    open(dir / "彩票信息.txt", Text(site));
    frame->日期框1->set_value(add_days(today(), -10));
    click(frame->按钮1);
    wxDialog* notice = nullptr;
    ASSERT_TRUE(pump_until([&] { return (notice = shown_dialog("信息：")) != nullptr; }));
    const std::string text = dialog_text(notice);
    EXPECT_EQ(text.rfind("获取结束\n获取失败的天数：3\n", 0), 0u) << text;
    EXPECT_NE(text.find("失败原因：无法连接网站 (3天)"), std::string::npos) << text;
    // The notice must show readable reasons and not the internal name of the failure.
    EXPECT_EQ(text.find("could_not_connect"), std::string::npos) << "no internal words: " << text;
    EXPECT_NE(text.find("下次运行时会重新获取失败的日子"), std::string::npos) << text;
    EXPECT_NE(text.find("无法连接站点，导出提前结束：" + site + " (3天)"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace kl8
