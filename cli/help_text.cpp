/*
 * Builds the texts for --help and --version. export_help joins the usage, options, environment,
 * exit-status and example sections from separate translated blocks. It then rewrites the default
 * site and, on Windows, the data folder into the finished text, so the translations carry only the
 * usual spellings. version_text names the program version and the regular-expression engine in
 * use, and engine_line words a given engine kind for messages.
 */
#include "cli/help_text.h"

#include <string_view>
#include <utility>

#include "foundation/translate.h"
#include "kl8_version.h"
#include "web/draw_site.h"

namespace kl8 {

// On Windows every occurrence of the Linux data folder becomes the local application-data folder;
// elsewhere the text comes back as it came in.
std::string with_platform_data_home(std::string help) {
#ifdef _WIN32
    static constexpr std::string_view linux_home = "~/.local/share/kl8-export";
    static constexpr std::string_view windows_home = "%LOCALAPPDATA%\\kl8-export";
    // The next search starts after the inserted text, so the replacement itself is never searched
    // again.
    for (std::size_t at = help.find(linux_home); at != std::string::npos;
         at = help.find(linux_home, at + windows_home.size()))
        help.replace(at, linux_home.size(), windows_home);
#endif
    return help;
}

std::string export_help() {
    // The program name goes in as an argument and stays out of the translated string.
    std::string help = format_message(_("Usage: %s [OPTION]...\n"), "kl8-export");
    help +=
        _("  or:  kl8-export check [FILE] [--json]\n"
          "  or:  kl8-export chart [FILE] --out FILE.svg [--from DAY] [--to DAY]\n"
          "  or:  kl8-export convert [FILE] --out OUT [--format csv|jsonl|sqlite] ...\n"
          "  or:  kl8-export settings       (the settings in use: site, proxy, folder)\n"
          "  or:  kl8-export                (no arguments: open the window)\n"
          "Export the draw history of the lottery \"北京快乐8\" into a record file: one\n"
          "draw-list page a day from the start day to tomorrow, one line per draw\n"
          "(code page 936, CR LF, 23 comma-separated fields). A re-run adds only what the\n"
          "file does not hold yet. \"kl8-export check --help\", \"kl8-export chart --help\"\n"
          "and \"kl8-export convert --help\" describe the other commands.\n"
          "\n");
    help +=
        _("Options:\n"
          "      --from DAY          first day to fetch (default: the first day the record\n"
          "                          file does not hold complete, 2010-09-03 for a new file)\n"
          "      --to DAY            last day to fetch, at most tomorrow (default: tomorrow)\n"
          "      --site HOST[:PORT]  the draw-list site (default: KL8_SITE, the settings\n"
          "                          file's site, else 127.0.0.1:8543; no port means 80)\n"
          "      --out FILE          the record file (default: 彩票信息.txt in the settings\n"
          "                          file's folder, else beside the program; installed:\n"
          "                          in ~/.local/share/kl8-export)\n"
          "      --proxy HOST:PORT   send every request through this HTTP proxy; --proxy ''\n"
          "                          connects directly (default: from the environment,\n"
          "                          else from the settings file)\n"
          "      --refetch           fetch also the days the record file already holds\n"
          "  -q, --quiet             no progress lines: only errors and the summary\n"
          "      --retry-delay MS    first wait before a failed request is tried again,\n"
          "                          doubled each time (default: 1000)\n"
          "      --timeout MS        longest wait to connect and between bytes; a request\n"
          "                          ends after ten times this in all (default: 60000)\n"
          "  -h, --help              show this help and exit\n"
          "      --version           show the version and exit\n"
          "A DAY is written 2010-09-03, 2010/9/3 or 2010年9月3日 (full-width digits too).\n"
          "Options may be abbreviated while they stay unambiguous; each may be given once.\n"
          "\n");
    help +=
        _("Environment:\n"
          "  KL8_SITE          the draw-list site when --site is not given\n"
          "  KL8_SETTINGS      the settings file to read instead of the usual one\n"
          "                    (see \"kl8-export settings --help\")\n"
          "  http_proxy        proxy for an http:// site when --proxy is not given (the\n"
          "                    upper-case HTTP_PROXY is not read, as curl does not)\n"
          "  https_proxy, HTTPS_PROXY  proxy for an https:// site\n"
          "  all_proxy, ALL_PROXY      proxy when the variable of the scheme is not set\n"
          "  no_proxy, NO_PROXY        hosts reached directly: names (also their sub-\n"
          "                    domains), IP addresses, IPv4 networks as 10.0.0.0/8, or *\n"
          "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG  the language of messages (zh_CN: Chinese)\n"
          "  KL8_REGEX_ENGINE  regexp or pcre2: match the draw rows with the system's RegExp\n"
          "                    object (Windows) or the built-in PCRE2 (default: the RegExp\n"
          "                    object where Windows has it, else PCRE2)\n"
          "\n");
    help +=
        _("Exit status:\n"
          "  0    every day was fetched\n"
          "  2    bad arguments, an unusable site or proxy address, or a record file that\n"
          "       cannot be opened, is in use or is not a record file (nothing is fetched)\n"
          "  3    some day failed after its tries, a row was not written or a line could\n"
          "       not be written\n"
          "  130  stopped by Ctrl-C (143: by SIGTERM, 129: by SIGHUP); every line written\n"
          "       so far is whole\n"
          "\n");
    help +=
        _("Examples:\n"
          "  kl8-export --from 2024-01-01 --to 2024-01-31 --out draws.txt\n"
          "        export January 2024 into draws.txt\n"
          "  kl8-export -q --site draws.example.com --proxy proxy.example.com:3128\n"
          "        bring the default record file up to date through a proxy, quietly\n");
    // A build configured with another default site (KL8_DEFAULT_SITE) names it.
    constexpr std::string_view USUAL_SITE = "127.0.0.1:8543";
    if (USUAL_SITE != DEFAULT_SITE_HOST) {
        const std::string_view site = DEFAULT_SITE_HOST;
        // Resuming the search past the inserted host keeps the loop finite, even if
        // DEFAULT_SITE_HOST itself contains the usual site.
        for (std::size_t at = help.find(USUAL_SITE); at != std::string::npos;
             at = help.find(USUAL_SITE, at + site.size()))
            help.replace(at, USUAL_SITE.size(), site);
    }
    // The data-folder rewrite runs last, on the joined sections, so it reaches the path in the
    // --out description.
    return with_platform_data_home(std::move(help));
}

std::string version_text() {
    // Left untranslated and built by joining literals, so KL8_VERSION must expand to a string
    // literal. The engine named is the one regex_engine_kind reports.
    return "kl8-export " KL8_VERSION "\nregular expressions: " +
           std::string(regex_engine_name(regex_engine_kind())) + "\n";
}

// Takes the kind from the caller instead of asking regex_engine_kind. Any kind other than
// regexp_object is worded as the built-in PCRE2.
std::string engine_line(RegexEngineKind kind) {
    return format_message(_("regular expressions: %s\n"), kind == RegexEngineKind::regexp_object
                                                              ? _("the system's RegExp object")
                                                              : _("built-in PCRE2"));
}

}  // namespace kl8
