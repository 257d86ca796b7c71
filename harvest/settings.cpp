/*
 * Reads the settings file, finds where it lives, writes a commented template, and merges the
 * command line, the environment, the file and the defaults into one RunSettings. read_settings
 * checks what the path is and reads only a little past the byte limit. It then hands the bytes to
 * parse_settings, which drops the byte order mark, enforces the limit and passes the lines to
 * read_settings_lines. resolve_settings takes a file already read and tags each value with its
 * origin, so messages can say where a value came from. settings_file_advice writes the template
 * through write_settings_template.
 */
#include "harvest/settings.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "harvest/harvest_runner.h"
#include "harvest/settings_reader.h"
#include "record/record_io.h"
#include "web/draw_site.h"
#include "web/proxy_choice.h"
#include "web/site_address.h"

namespace kl8 {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// A value from the environment: nullptr when unset or empty.
const char* set_value(const SettingsEnvironment& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string file_origin(const SettingsFile& file, const SettingsEntry& entry) {
    return "file " + path_to_utf8(file.path) + ":" + std::to_string(entry.line);
}

}  // namespace

SettingsFile parse_settings(std::string_view bytes, const std::filesystem::path& path) {
    SettingsFile file;
    file.path = path;
    file.exists = true;
    // The mark is taken off before the size check, so a file of MAX_SETTINGS_BYTES plus the three
    // mark bytes is still accepted.
    if (bytes.starts_with(UTF8_BOM)) bytes.remove_prefix(UTF8_BOM.size());
    if (bytes.size() > MAX_SETTINGS_BYTES) {
        file.problem = format_message(_("%s: the settings file is larger than %s KiB"),
                                      path_to_utf8(path), MAX_SETTINGS_BYTES / 1024);
        return file;
    }
    // A line that is not UTF-8 is in the Chinese ANSI code page (Notepad's before Windows 10
    // 1903): the reader decides it line by line.
    read_settings_lines(bytes, path_to_utf8(path), file);
    // The reader stops at the first bad line but may already have stored earlier values; dropping
    // all three keeps a broken file from lending any value, while the problem is still reported
    // through resolve_settings.
    if (!file.problem.empty()) file.site = file.proxy = file.folder = std::nullopt;
    return file;
}

SettingsFile read_settings(const std::filesystem::path& path) {
    SettingsFile file;
    file.path = path;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // A missing file is not a problem: exists stays false and problem empty, so resolve_settings
    // falls to the environment and the defaults without a message.
    if (status.type() == std::filesystem::file_type::not_found) return file;
    // Only judged when status succeeded; a status error falls through to the open below, whose
    // failure then gives the system's reason.
    if (!ec && status.type() != std::filesystem::file_type::regular) {
        file.exists = true;
        file.problem =
            format_message(_("%s: the settings file is not a regular file"), path_to_utf8(path));
        return file;
    }
    const StdioFile stream = open_stdio_file(path, "rb");
    if (!stream) {
        file.exists = true;
        file.problem = format_message(_("%s: cannot read the settings file: %s"),
                                      path_to_utf8(path), system_error_text());
        return file;
    }
    // Read up to one byte past the limit, never more: the file may be anything (a sparse file
    // of gigabytes), and one byte too many is enough to refuse it.
    std::string bytes;
    char block[4096];
    // The size test runs before each read, so at most one block lands past the limit; fread
    // returning 0 ends the loop at end of file or on error, which the ferror test separates.
    for (std::size_t got; bytes.size() <= MAX_SETTINGS_BYTES + UTF8_BOM.size() &&
                          (got = std::fread(block, 1, sizeof block, stream.get())) > 0;)
        bytes.append(block, got);
    if (std::ferror(stream.get())) {
        file.exists = true;
        file.problem = format_message(_("%s: cannot read the settings file: %s"),
                                      path_to_utf8(path), system_error_text());
        return file;
    }
    return parse_settings(bytes, path);
}

std::filesystem::path settings_path(const SettingsEnvironment& environment,
                                    const std::filesystem::path& exe_directory, bool installed) {
    // An empty KL8_SETTINGS counts as unset through set_value.
    if (const char* named = set_value(environment, "KL8_SETTINGS")) return path_from_utf8(named);
    if (installed) {
        // An installed program with no usable configuration directory falls back to the file
        // beside the executable.
        if (std::filesystem::path path = installed_settings_path(environment); !path.empty())
            return path;
    }
    return exe_directory / "kl8-export.ini";
}

std::filesystem::path settings_path() {
    const std::filesystem::path directory = run_directory();
    return settings_path(process_variable, directory, is_installed_layout(directory));
}

std::string settings_template() {
    std::string text = format_message(
        _("# Settings of kl8-export. Remove the \"#\" before a key to set it; the command line\n"
          "# (--site, --proxy, --out) and the environment (KL8_SITE, http_proxy) win over\n"
          "# this file. \"kl8-export settings\" shows the values in use.\n"
          "[%s]\n"
          "# The draw-list site, HOST or HOST:PORT (default %s).\n"
          "#site = %s\n"
          "# The HTTP proxy for every request, HOST:PORT or USER:PASSWORD@HOST:PORT.\n"
          "#proxy = proxy.example.com:3128\n"
          "# The folder of the record file 彩票信息.txt, a full path.\n"
          "#folder = %s\n"),
        SETTINGS_SECTION, DEFAULT_SITE_HOST, DEFAULT_SITE_HOST, settings_folder_example());
    return with_system_line_ends(std::move(text));
}

TemplateWrite write_settings_template(const std::filesystem::path& path, std::string& problem) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symbolic link counts as an existing file
    // and nothing is written through it.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return TemplateWrite::existed;
    }
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        problem = format_message(_("cannot make the folder %s: %s"),
                                 path_to_utf8(path.parent_path()), ec.message());
        return TemplateWrite::failed;
    }
    // "x": fails when a file appeared meanwhile, which is then left alone.
    const StdioFile stream = open_stdio_file(path, "wbx");
    if (!stream) {
        // The system's reason, taken before the look below: its own failing call (no such
        // file, in a folder that refuses new files) would put "No such file" in its place.
        const std::string why = system_error_text();
        // A file that appeared between the first look and the exclusive open counts as existing,
        // not as a failure.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return TemplateWrite::existed;
        problem = format_message(_("cannot create %s: %s"), path_to_utf8(path), why);
        return TemplateWrite::failed;
    }
    const std::string text = settings_template();
    // The flush makes buffered write errors show here, while the reason can still be reported; a
    // short write leaves a partial file in place.
    if (std::fwrite(text.data(), 1, text.size(), stream.get()) != text.size() ||
        std::fflush(stream.get()) != 0) {
        problem = format_message(_("cannot write %s: %s"), path_to_utf8(path), system_error_text());
        return TemplateWrite::failed;
    }
    return TemplateWrite::created;
}

// Example: 3 days done, 3 failed, every recorded cause timed out, gives true; one cause outside
// the three unreachable groups gives false. No failed days, or fewer failures than days done,
// gives false.
bool site_unreachable(const HarvestSummary& summary) {
    if (summary.early_end == EarlyEnd::unreachable) return true;
    if (summary.failed_days.empty() ||
        summary.failed_days.size() != static_cast<std::size_t>(summary.days_done))
        return false;
    for (const FailureCause& cause : summary.failure_causes) {
        const CauseGroup group = cause_group(cause.cause);
        if (group != CauseGroup::unreachable && group != CauseGroup::proxy_unreachable &&
            group != CauseGroup::timed_out)
            return false;
    }
    return true;
}

std::string settings_file_advice(const std::filesystem::path& path) {
    std::string problem;
    const std::string where = path_to_utf8(path);
    // created and existed each return their own advice; failed breaks to the last message, which
    // carries the reason from problem.
    switch (write_settings_template(path, problem)) {
        case TemplateWrite::created:
            return format_message(_("to set the site or the proxy for every run, edit the "
                                    "settings file %s (made now, every key commented out)"),
                                  where);
        case TemplateWrite::existed:
            return format_message(
                _("to set the site or the proxy for every run, edit the settings file %s"), where);
        case TemplateWrite::failed:
            break;
    }
    return format_message(_("to set the site or the proxy for every run, write the settings file "
                            "%s (it could not be made: %s)"),
                          where, problem);
}

RunSettings resolve_settings(const GivenSettings& given, const SettingsEnvironment& environment,
                             SettingsFile file, const std::filesystem::path& default_folder) {
    RunSettings run;
    run.file = std::move(file);
    const SettingsFile& from_file = run.file;
    // An empty --site counts as not given, so KL8_SITE or the file can still set the site.
    if (given.site && !given.site->empty()) {
        run.site = {*given.site, "--site"};
    } else if (const char* site = set_value(environment, "KL8_SITE")) {
        run.site = {site, "KL8_SITE"};
    } else if (from_file.site) {
        run.site = {from_file.site->value, file_origin(from_file, *from_file.site)};
    } else {
        run.site = {DEFAULT_SITE_HOST, "default"};
    }
    // The lambda adapts the SettingsEnvironment to choose_proxy's callback, so tests' environments
    // reach the proxy variables as well.
    const ProxyChoice proxy = choose_proxy(given.proxy, run.site.value, /*secure=*/false,
                                           [&](const char* name) { return environment(name); });
    run.proxy_bypass = proxy.bypass;
    // Any proxy variable, a bypass or --proxy decides the proxy before the file. Example: no proxy
    // variable, no --proxy, and no_proxy covering the site gives source empty and bypass
    // "no_proxy", so the origin becomes "no_proxy".
    if (!proxy.source.empty() || !proxy.bypass.empty() || given.proxy) {
        run.proxy = {proxy.proxy, proxy.source.empty() ? (given.proxy ? "--proxy" : proxy.bypass)
                                                       : proxy.source};
    } else if (from_file.proxy && !from_file.proxy->value.empty() &&
               set_value(environment, "no_proxy") != nullptr &&
               bypasses_proxy(set_value(environment, "no_proxy"), run.site.value)) {
        // no_proxy sends the site direct whichever proxy is set, as curl reads it.
        run.proxy = {"", "no_proxy"};
        run.proxy_bypass = "no_proxy";
    } else if (from_file.proxy && !from_file.proxy->value.empty() &&
               set_value(environment, "no_proxy") == nullptr &&
               set_value(environment, "NO_PROXY") != nullptr &&
               bypasses_proxy(set_value(environment, "NO_PROXY"), run.site.value)) {
        run.proxy = {"", "NO_PROXY"};
        run.proxy_bypass = "NO_PROXY";
    } else if (from_file.proxy) {
        // The reader refused any file proxy that checked_proxy rejects, so only its transfer-layer
        // form is needed here; an empty file value stays a direct connection, with the file as
        // origin.
        std::string unused;
        run.proxy = {from_file.proxy->value.empty()
                         ? std::string()
                         : checked_proxy(from_file.proxy->value, "", unused),
                     file_origin(from_file, *from_file.proxy)};
    } else {
        run.proxy = {"", "default"};
    }
    // The folder has no command-line or environment source here: the file's value, else the record
    // file's default folder.
    run.folder = from_file.folder
                     ? Setting{from_file.folder->value, file_origin(from_file, *from_file.folder)}
                     : Setting{path_to_utf8(default_folder), "default"};
    // The file's own problem first: it is the one a user mends by editing.
    if (!from_file.problem.empty()) {
        run.problem = from_file.problem;
    } else if (run.site.origin == "--site" || run.site.origin == "KL8_SITE") {
        run.problem = site_address_problem(run.site.value, run.site.origin);
    } else if (run.site.origin == "default") {
        run.problem = site_address_problem(run.site.value, "");
    }
    // A proxy problem is reported only when the file and the site have none, so the result carries
    // a single problem.
    if (run.problem.empty()) run.problem = proxy.problem;
    return run;
}

}  // namespace kl8
