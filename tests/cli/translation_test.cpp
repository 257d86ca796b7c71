// The program's messages in the user's language: run under zh_CN.UTF-8 (a locale made in the
// build folder by the kl8_chinese_locale fixture, found through LOCPATH) and under C. The
// record file, the JSON report and the bytes on the wire stay the same under every locale.

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/record_checks.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tools/drawsite/draw_data.h"

namespace kl8 {
namespace {

// LANG chooses the language; the other locale variables are set empty so the launching environment
// cannot override it. LOCPATH points at the locales made for the tests.
const std::vector<std::string> CHINESE = {"LOCPATH=" KL8_TEST_LOCALES,
                                          "LANG=zh_CN.UTF-8",
                                          "LC_ALL=",
                                          "LC_MESSAGES=",
                                          "LANGUAGE=",
                                          "LC_CTYPE="};
const std::vector<std::string> ENGLISH = {
    "LOCPATH=" KL8_TEST_LOCALES, "LANG=C", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LC_CTYPE="};

// env with the variable of setting ("NAME=value") set to its value.
std::vector<std::string> with(std::vector<std::string> env, const std::string& setting) {
    // The name keeps its '=', so "LANG=" does not match "LANGUAGE=". With no '=', npos + 1 is 0,
    // the name is empty and every entry is replaced. Only existing entries change; a name not in
    // env is not added.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    for (std::string& e : env) {
        if (e.rfind(name, 0) == 0) e = setting;
    }
    return env;
}

// An empty part is found in any text, so a case with "" expects nothing of that stream.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TranslationTest : public testing::Test {
   protected:
    // Each call runs in its own named subfolder, created if needed; calls that pass the same name
    // share one folder.
    test::ChildProcess run(const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const char* dir_name) {
        const std::filesystem::path dir = dir_ / dir_name;
        std::filesystem::create_directories(dir);
        return test::ChildProcess(KL8_EXPORT_PATH, args, dir, env);
    }
    test::TempDir dir_{"locale"};
};

TEST_F(TranslationTest, HelpAndArgumentErrorsFollowTheLocale) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        std::string out_has;
        std::string err_has;
        const char* why;
    };
    // LANGUAGE asks for Chinese, but under LANG=C the help must stay in English.
    const std::vector<std::string> english_despite_language = with(ENGLISH, "LANGUAGE=zh_CN");
    // LC_ALL=C must win over LANG=zh_CN.UTF-8.
    const std::vector<std::string> c_over_lang = with(CHINESE, "LC_ALL=C");
    const Case cases[] = {
        {{"--help"}, CHINESE, 0, "用法：kl8-export [选项]...\n", "", "help in Chinese"},
        {{"--help"}, CHINESE, 0, "\n选项：\n", "", "its sections in Chinese"},
        {{"--help"}, ENGLISH, 0, "Usage: kl8-export [OPTION]...\n", "", "help under C"},
        {{"--help"}, c_over_lang, 0, "Usage: ", "", "LC_ALL=C wins over LANG"},
        {{"--help"},
         english_despite_language,
         0,
         "Usage: ",
         "",
         "LANGUAGE is not read under the C locale"},
        {{"--bogus"},
         CHINESE,
         2,
         "",
         "kl8-export: 未知选项“--bogus”\n请运行“kl8-export --help”",
         "an unknown option"},
        {{"--from", "2014-02-30"},
         CHINESE,
         2,
         "",
         "--from 的日期有误：“2014-02-30”不是有效的日期",
         "a bad day"},
        {{"--from", "1", "--from", "2"},
         CHINESE,
         2,
         "",
         "选项 --from 给出了不止一次",
         "a repeated option"},
        {{"--bogus"}, ENGLISH, 2, "", "kl8-export: unknown option '--bogus'\n", "English"},
        {{"--from", "2014-01-01", "--to", "2014-01-02", "--site", "127.0.0.1:99999"},
         CHINESE,
         2,
         "",
         "开奖列表网站“127.0.0.1:99999”（--site）不是可用的地址：端口必须是 1 至 65535 的数字",
         "an unusable site"},
        {{"--from", "2014-01-01", "--to", "2014-01-02", "--site", "127.0.0.1:1", "--out",
          "no-such-folder/r.txt"},
         CHINESE,
         2,
         "",
         "无法打开记录文件 no-such-folder/r.txt：",
         "a record file that cannot be opened"},
        {{"check", "--help"}, CHINESE, 0, "用法：kl8-export check", "", "check's help"},
        {{"chart", "--help"}, CHINESE, 0, "用法：kl8-export chart", "", "chart's help"},
        {{"chart"}, CHINESE, 2, "", "kl8-export chart: 缺少 --out 文件.svg", "chart's error"},
        {{"convert", "--help"}, CHINESE, 0, "用法：kl8-export convert", "", "convert's help"},
        {{"convert"}, CHINESE, 2, "", "kl8-export convert: 缺少 --out 输出", "convert's error"},
        {{"--version"},
         CHINESE,
         0,
         "kl8-export 1.0.0\nregular expressions: built-in PCRE2\n",
         "",
         "the version and the engine's name are the same"},
    };
    // Every case runs in the "help" folder; the relative --out path in one case is resolved there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p = run(c.args, c.env, "help");
        EXPECT_EQ(p.wait(), c.code) << p.err();
        EXPECT_TRUE(has(p.out(), c.out_has)) << p.out();
        EXPECT_TRUE(has(p.err(), c.err_has)) << p.err();
    }
}

TEST_F(TranslationTest, OutputIsInTheLocalesCharacterSet) {
    // "kl8-export: 未知选项“--bogus”" in GB18030.
    const std::string gb18030 =
        "kl8-export: \xce\xb4\xd6\xaa\xd1\xa1\xcf\xee\xa1\xb0--bogus\xa1\xb1\n";
    // Same unknown-option error as the UTF-8 case below, but the locale's character set is
    // GB18030, so the message bytes must be GB18030.
    test::ChildProcess p = run({"--bogus"}, with(CHINESE, "LANG=zh_CN.GB18030"), "gb18030");
    EXPECT_EQ(p.wait(), 2);
    // rfind(..., 0) == 0 tests for a prefix, so the message must start the error output.
    EXPECT_EQ(p.err().rfind(gb18030, 0), 0u) << p.err();
    test::ChildProcess utf8 = run({"--bogus"}, CHINESE, "utf8");
    EXPECT_EQ(utf8.wait(), 2);
    EXPECT_EQ(utf8.err().rfind("kl8-export: 未知选项“--bogus”\n", 0), 0u) << utf8.err();
}

TEST_F(TranslationTest, ConvertWritesTheCsvHeaderInTheLocalesLanguage) {
    const std::filesystem::path record = test::file_with(
        dir_ / "record.txt",
        test::record_text_of(test::history_rows(make_datetime(2024, 1, 1), {2})) + "x\r\n");
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> extra;
        std::string header;
        std::string err_has;
        const char* why;
    };
    // The header follows the locale unless --header names the language, which then wins either
    // way.
    const Case cases[] = {
        {CHINESE,
         {},
         "期号,日期,时间,附加号,号码1,",
         "有 1 行不是开奖，未转换：\n  第 3 行：",
         "Chinese by default under zh_CN"},
        {ENGLISH,
         {},
         "draw_number,date,time,extra_number,n1,",
         "1 line is not a draw and was left out:\n  line 3: ",
         "English under C"},
        {CHINESE, {"--header", "en"}, "draw_number,date,", "", "--header en wins"},
        {ENGLISH, {"--header", "zh"}, "期号,日期,", "", "--header zh wins"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Numbered output files give each case a fresh CSV, so a header left by an earlier case
        // cannot pass the check.
        const std::string out = (dir_ / ("draws" + std::to_string(++n) + ".csv")).string();
        std::vector<std::string> args = {"convert", record.string(), "--out", out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        test::ChildProcess p = run(args, c.env, "convert");
        EXPECT_EQ(p.wait(), 1) << p.err();
        // The header is checked as the CSV's first bytes, even though convert exited 1.
        EXPECT_EQ(test::read_file(out).rfind(c.header, 0), 0u) << test::read_file(out);
        EXPECT_TRUE(has(p.err(), c.err_has)) << p.err();
    }
}

TEST_F(TranslationTest, AnExportSaysItInChineseAndWritesTheSameBytes) {
    const std::filesystem::path log = dir_ / "requests.log";
    test::DrawSiteProcess site(
        {"--today", "2014-01-10", "--rows-per-day", "3", "--log", log.string()});
    ASSERT_TRUE(site.ok()) << site.error();
    // Exports two days and returns standard output, standard error and the record's bytes, for
    // comparison across locales.
    auto export_with = [&](const std::vector<std::string>& env, const char* name) {
        const std::filesystem::path out = dir_ / (std::string(name) + ".txt");
        test::ChildProcess p = run({"--from", "2014-01-01", "--to", "2014-01-02", "--site",
                                    site.host_port(), "--out", out.string()},
                                   env, name);
        EXPECT_EQ(p.wait(), 0) << p.err();
        return std::make_tuple(p.out(), p.err(), test::read_file(out));
    };
    const auto [zh_out, zh_err, zh_file] = export_with(CHINESE, "zh");
    const auto [c_out, c_err, c_file] = export_with(ENGLISH, "c");
    const std::vector<std::string> requests = test::read_request_log(log);
    // Each export makes one request per day, so the Chinese run's two requests come first and the
    // English run's two follow.
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::string> zh_requests(requests.begin(), requests.begin() + 2);
    const std::vector<std::string> c_requests(requests.begin() + 2, requests.end());

    // The summary line on standard output is translated whole, numbers included.
    EXPECT_EQ(zh_out, "天数 2，已有而跳过的天数 0，写入行数 6，已存在而跳过的行数 0，失败天数 0\n");
    EXPECT_TRUE(has(zh_err, "2/2 天  2014/1/2  行数 6  失败 0")) << zh_err;
    EXPECT_EQ(c_out,
              "days 2, days skipped as already held 0, lines written 6, lines skipped as already "
              "present 0, days failed 0\n");
    EXPECT_TRUE(has(c_err, "2/2 days  2014/1/2  lines 6  failed 0")) << c_err;
    // The record's bytes are the same under both locales, and equal to the draw site's own
    // generated text.
    EXPECT_TRUE(test::same_bytes(zh_file, c_file));
    EXPECT_TRUE(
        test::same_bytes(zh_file, record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 2),
                                              make_datetime(2014, 1, 10), 3)));
    EXPECT_EQ(zh_requests, c_requests) << "the bytes on the wire do not change with the locale";
}

TEST_F(TranslationTest, CheckAndChartSpeakChineseButJsonStaysTheSame) {
    const DateTime jan_1 = make_datetime(2024, 1, 1);
    // Same faulty record as the in-process check tests: four days of five draws, one empty day and
    // a four-field line.
    std::string faulty = test::record_text_of(test::history_rows(jan_1, {5, 5, 5, 0, 5}));
    faulty += "1,2024-01-05 09:30,81,x\r\n";
    const std::filesystem::path file = test::file_with(dir_ / "faulty.txt", faulty);

    test::ChildProcess zh = run({"check", file.string()}, CHINESE, "check-zh");
    EXPECT_EQ(zh.wait(), 1) << zh.err();
    // Check's section headings and its rule-break message are translated.
    for (const char* part : {"记录文件：", "行数：", "违反规则：", "有 4 个字段，而不是 23 个",
                             "没有开奖的日子：", "结果："}) {
        EXPECT_TRUE(has(zh.out(), part)) << part << "\n" << zh.out();
    }
    test::ChildProcess c = run({"check", file.string()}, ENGLISH, "check-c");
    EXPECT_EQ(c.wait(), 1);
    EXPECT_TRUE(has(c.out(), "Rule breaks: ")) << c.out();
    EXPECT_TRUE(has(c.out(), "has 4 fields, not 23")) << c.out();

    test::ChildProcess zh_json = run({"check", file.string(), "--json"}, CHINESE, "json-zh");
    test::ChildProcess c_json = run({"check", file.string(), "--json"}, ENGLISH, "json-c");
    EXPECT_EQ(zh_json.wait(), 1);
    EXPECT_EQ(c_json.wait(), 1);
    // The JSON must be byte for byte the same under both locales.
    EXPECT_EQ(zh_json.out(), c_json.out()) << "JSON is for machines: English under every locale";

    const std::filesystem::path zh_svg = dir_ / "zh.svg";
    // -o is the short form of --out.
    test::ChildProcess zh_chart =
        run({"chart", file.string(), "-o", zh_svg.string()}, CHINESE, "chart-zh");
    ASSERT_EQ(zh_chart.wait(), 0) << zh_chart.err();
    // 20 draws: four days of five, with the bad line not counted.
    EXPECT_TRUE(has(zh_chart.out(), "20 期的统计图，2024-01-01 至 2024-01-05，已写入"))
        << zh_chart.out();
    const std::string svg = test::read_file(zh_svg);
    // The chart's own text is translated, and its font list names fonts that cover Chinese.
    for (const char* part : {">号码 1 至 80 的出现次数</text>", ">出现最多</text>",
                             ">出现最少</text>", ">期望值</text>", ">号码</text>",
                             ">出现次数</text>", "2024-01-01 至 2024-01-05：共 20 期",
                             "font-family=\"WenQuanYi Zen Hei, Noto Sans CJK SC,"}) {
        EXPECT_TRUE(has(svg, part)) << part;
    }
    const std::filesystem::path c_svg = dir_ / "c.svg";
    test::ChildProcess c_chart =
        run({"chart", file.string(), "-o", c_svg.string()}, ENGLISH, "chart-c");
    ASSERT_EQ(c_chart.wait(), 0) << c_chart.err();
    const std::string english_svg = test::read_file(c_svg);
    EXPECT_TRUE(has(english_svg, ">How often each number 1 to 80 was drawn</text>"));
    // Under C the chart keeps its English title and a Latin font list.
    EXPECT_TRUE(has(english_svg, "font-family=\"DejaVu Sans, Arial, sans-serif\""));
}

}  // namespace
}  // namespace kl8
