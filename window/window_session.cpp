#include "window/window_session.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "foundation/codepage.h"
#include "foundation/file_path.h"
#include "foundation/gbk_literals.h"
#include "harvest/settings.h"
#include "pattern/regex_engine.h"
#include "record/record_file.h"
#include "record/record_home.h"
#include "web/proxy_choice.h"
#include "web/site_address.h"
#include "window/window_words.h"

namespace kl8 {
namespace {

std::string utf8(const Text& gbk) { return text_to_utf8(gbk); }

// The site's address as a notice, or empty when it is usable.
std::string site_problem_note(const Text& site_host) {
    const std::string problem = site_address_problem(site_host.view(), "");
    if (problem.empty()) return {};
    return utf8(Text(gbk::BAD_SITE_NOTE)) + "\r\n" + problem;
}

// The note naming the record file's directory where it says "当前目录下的 彩票信息.txt" (in
// the current directory), for an installed program, which keeps the file in the user's data
// directory. A directory under the home directory is written from "~", and the file's name is
// left out, so that the note keeps to the two lines the window shows of it.
std::string note_naming_directory(const std::filesystem::path& directory) {
    std::string shown = path_to_utf8(directory);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        std::string prefix = home;
        if (prefix.back() != '/') prefix += '/';
        if (shown.starts_with(prefix)) shown = "~/" + shown.substr(prefix.size());
    }
    const std::string_view note = gbk::LABEL2_TEXT;
    const std::string_view here = gbk::CURRENT_DIRECTORY;
    const std::size_t at = note.find(here);
    if (at == std::string_view::npos) return utf8(Text(gbk::LABEL2_TEXT));
    return utf8(Text(note.substr(0, at))) + " " + shown;
}

}  // namespace

WindowStart window_start() {
    WindowStart start;
    const RecordHome home = record_home();
    RunSettings run =
        resolve_settings({}, process_variable, read_settings(settings_path()), home.directory);
    start.site_host = Text(run.site.value);
    start.data_home_note = home.in_data_home;
    if (run.file.folder) {
        start.record_path = path_from_utf8(run.folder.value) /
                            path_from_utf8(text_to_utf8(Text(gbk::RECORD_FILE_NAME)));
        start.data_home_note = true;
        std::error_code ec;
        std::filesystem::create_directories(start.record_path.parent_path(), ec);
    } else {
        start.record_path = default_record_path(home);
    }
    start.settings.problem = run.problem;
    start.settings.proxy = run.proxy.value;
    start.settings.file = run.file.path;
    return start;
}

WindowSession::WindowSession(WindowShell& shell, UiPost post, std::filesystem::path record_path,
                             Text site_host, bool data_home_note, EngineCheck engine_check)
    : shell_(shell),
      post_(std::move(post)),
      record_path_(std::move(record_path)),
      site_host_(std::move(site_host)),
      data_home_note_(data_home_note),
      engine_check_(engine_check ? std::move(engine_check) : EngineCheck(regex_engine_check)) {}

WindowSession::~WindowSession() {
    if (stopper_.joinable()) stopper_.join();
    harvest_.stop();
}

bool WindowSession::harvesting() const { return harvest_.running(); }

std::string WindowSession::record_file_note(bool at_start) const {
    // Beside the program, the folder is the program's own: one that refuses a new file calls
    // for moving the program, not for another file name (the window has no --out).
    if (record_file_->cannot_create() && !data_home_note_) {
        return unwritable_folder_note(path_to_utf8(record_path_.parent_path()),
                                      record_file_->error());
    }
    return at_start ? utf8(Text(gbk::NO_RECORD_FILE_NOTE)) + "\r\n" + record_file_->error()
                    : record_file_refused_note(record_file_->error());
}

void WindowSession::open() {
    record_file_ = RecordFile::open(record_path_);
    if (!record_file_->is_open()) startup_notes_.push_back(record_file_note(true));
    if (!settings_.problem.empty()) {
        startup_notes_.push_back(settings_problem_note(settings_.problem));
    } else if (std::string note = site_problem_note(site_host_); !note.empty()) {
        startup_notes_.push_back(std::move(note));
    }
    engine_problem_ = engine_check_();
    if (!engine_problem_->empty()) startup_notes_.push_back(no_engine_note(*engine_problem_));
}

void WindowSession::show_startup_notes() {
    std::vector<std::string> notes = std::move(startup_notes_);
    startup_notes_.clear();
    for (const std::string& note : notes) {
        if (!closing_) shell_.show_notice(note, {});
    }
}

std::string WindowSession::record_note() const {
    return data_home_note_ ? note_naming_directory(record_path_.parent_path())
                           : utf8(Text(gbk::LABEL2_TEXT));
}

std::string WindowSession::record_note_tooltip() const {
    return data_home_note_ ? path_to_utf8(record_path_) : std::string();
}

HarvestFrontEnd WindowSession::front_end() {
    HarvestFrontEnd front;
    // Both run on the worker threads: they only queue work for the UI thread.
    front.show_progress = [this, post = post_](DateTime day) {
        post([this, day] { shell_.show_progress(utf8(progress_text(day))); });
    };
    front.finished = [this, post = post_](const HarvestSummary& summary) {
        post([this, summary] { finished(summary); });
    };
    return front;
}

void WindowSession::start(DateTime day) {
    if (closing_) return;
    if (!settings_.problem.empty()) {
        // A bad line of the settings file is mended by editing it; until then no request.
        shell_.show_notice(settings_problem_note(settings_.problem), {});
        return;
    }
    if (const std::string note = site_problem_note(site_host_); !note.empty()) {
        // No request goes to an address that cannot work.
        shell_.show_notice(note, {});
        return;
    }
    // Without an engine every page would be fetched and none read. A check that passed holds
    // for the process; one that failed is made again (the cause may have been mended).
    if (!engine_problem_ || !engine_problem_->empty()) engine_problem_ = engine_check_();
    if (!engine_problem_->empty()) {
        shell_.show_notice(no_engine_note(*engine_problem_), {});
        return;
    }
    // A file that another program held at start may be free now; while it is not, nothing
    // could be written, so nothing is fetched.
    if (!record_file_ || !record_file_->is_open()) {
        record_file_.reset();
        record_file_ = RecordFile::open(record_path_);
        if (!record_file_->is_open()) {
            shell_.show_notice(record_file_note(false), {});
            return;
        }
    }
    HarvestSettings settings;
    settings.record_file = record_file_;
    settings.site_host = site_host_;
    // The window has no --proxy: the environment's proxy variables decide, then the settings
    // file.
    settings.proxy =
        Text(settings_.proxy ? *settings_.proxy : environment_proxy(site_host_.view()));
    settings.start_day = day;
    switch (harvest_.start(settings, front_end())) {
        case StartResult::started:
            shell_.enable_start(false);
            break;
        case StartResult::start_after_end:
            shell_.show_notice(utf8(Text(gbk::START_AFTER_END_NOTE)), {});
            break;
        case StartResult::already_running:
            // 开始 is disabled while a harvest runs; a click queued before that is dropped.
            break;
    }
}

void WindowSession::finished(const HarvestSummary& summary) {
    if (closing_) return;
    std::string text = utf8(finish_notice_text(summary));
    if (data_home_note_) {
        text += "\r\n" + utf8(Text(gbk::RECORD_FILE_LABEL)) + path_to_utf8(record_path_);
    }
    if (!settings_.file.empty() && site_unreachable(summary)) {
        std::string problem;
        const TemplateWrite made = write_settings_template(settings_.file, problem);
        text += "\r\n" +
                settings_file_note(path_to_utf8(settings_.file), made == TemplateWrite::created);
    }
    shell_.show_notice(text, [this] {
        if (!closing_) shell_.enable_start(true);
    });
}

WindowSession::CloseStep WindowSession::close(bool can_wait) {
    if (closing_) return CloseStep::refuse;
    closing_ = true;
    if (!harvesting()) return CloseStep::destroy;
    if (!can_wait) {
        harvest_.stop();
        return CloseStep::destroy;
    }
    shell_.hide();
    stopper_ = std::thread([this, post = post_] {
        harvest_.stop();
        post([this] { shell_.destroy(); });
    });
    return CloseStep::wait;
}

}  // namespace kl8
