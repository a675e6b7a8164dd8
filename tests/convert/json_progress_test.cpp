/*
 * Tests the JSON-lines progress output that tessary-convert writes with --progress json. Each
 * event must be one line of strict JSON, including for file names with quotes, control characters,
 * line separators or bytes that are not valid UTF-8. Invalid names are shown in a replaced form
 * and are also given as hex in extra fields. Numbers use fixed decimals whatever the locale, and
 * repeated progress within a tenth of a percent is dropped. Lines are checked by running them
 * through python3's json module; tests skip when python3 is missing.
 */
#include "convert/json_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_dir.h"

namespace tessary {
namespace {

// Gives two lowercase hex digits per byte, high half first, so "\n" gives "0a". This lets any
// string be compared as plain ASCII.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Each line through Python's strict JSON reader; per line, its fields as
// "key=value" with strings as the hex of their UTF-8 and other values as
// Python writes them again. An empty result when python3 is missing; a line
// that does not parse gives "error".
std::vector<std::map<std::string, std::string>> ParseLines(const std::string& text, const TempDir& dir) {
    const auto input = dir / "lines.jsonl";
    // Written in binary so that no line ending is changed on the way to Python.
    std::ofstream(input, std::ios::binary) << text;
    // newline='\n' makes Python split lines only at "\n", so any other line-ending character left
    // raw in the output would break a line's JSON. Strings print as the hex of their UTF-8; other
    // values print as JSON text, so a list comes back as a JSON list.
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8', newline='\\n'):\n"
        "    try:\n"
        "        o = json.loads(line)\n"
        "    except Exception as e:\n"
        "        print('error'); continue\n"
        "    f = lambda v: v.encode('utf-8').hex() if isinstance(v, str) else json.dumps(v)\n"
        "    print('\\t'.join(k + '=' + f(v) for k, v in o.items()))\n";
    const auto program = dir / "parse.py";
    std::ofstream(program) << script;
    // The paths are quoted for the shell, and stderr is merged so that a Python error produces
    // extra rows and fails the line-count check.
    FILE* pipe = popen(("python3 '" + program.string() + "' '" + input.string() + "' 2>&1").c_str(), "r");
    std::vector<std::map<std::string, std::string>> lines;
    if (pipe == nullptr) return lines;
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    std::istringstream rows(output);
    std::string row;
    while (std::getline(rows, row)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(row);
        std::string part;
        // A row is split at tabs into key=value parts. A part without "=", such as the script's
        // "error", becomes a key with an empty value, which is why tests check count("error").
        while (std::getline(parts, part, '\t')) {
            const auto equals = part.find('=');
            fields[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
        }
        lines.push_back(fields);
    }
    return lines;
}

// True only when python3 runs and can import json.
bool HavePython() { return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0; }

TEST(JsonProgress, OddFileNamesParseAndComeBack) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    // "shown" is what a JSON reader gets in the input field. It differs from the bytes only when
    // the bytes are not valid UTF-8.
    struct Name {
        std::string bytes;
        std::string shown;  // what a reader gets in the plain field
    };
    const std::vector<Name> names = {
        {"plain.flv", "plain.flv"},
        {"say \"hi\".mp4", "say \"hi\".mp4"},
        {"C:\\videos\\a.avi", "C:\\videos\\a.avi"},
        {"two\nlines\r\t.mp3", "two\nlines\r\t.mp3"},
        {std::string("ctl\x01\x1f\x7f\b\f.ogg"), std::string("ctl\x01\x1f\x7f\b\f.ogg")},
        {"日本語の動画 😀.mkv", "日本語の動画 😀.mkv"},
        {"sep\xE2\x80\xA8para\xE2\x80\xA9.ts", "sep\xE2\x80\xA8para\xE2\x80\xA9.ts"},
        {"caf\xe9.mp3", "caf\xEF\xBF\xBD.mp3"},
        {"cut\xe2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"over\xc0\xaf", "over\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"sur\xed\xa0\x80", "sur\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"big\xf4\x90\x80\x80", "big\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    std::string text;
    for (const Name& name : names) {
        // Each name produces two events: a started line and then a failed line, so there are two
        // lines per name.
        text += JsonTaskStarted(1, 2, name.bytes, "out/" + name.bytes) + "\n";
        text += JsonTaskFailed(2, "cannot open " + name.bytes, name.bytes) + "\n";
    }
    const auto lines = ParseLines(text, dir);
    ASSERT_EQ(lines.size(), names.size() * 2);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Name& name = names[i];
        SCOPED_TRACE(Hex(name.bytes));
        const auto& started = lines[2 * i];
        ASSERT_EQ(started.count("error"), 0u);
        EXPECT_EQ(started.at("event"), Hex("task-started"));
        EXPECT_EQ(started.at("task"), "1");
        EXPECT_EQ(started.at("tasks"), "2");
        EXPECT_EQ(started.at("input"), Hex(name.shown));
        EXPECT_EQ(started.at("output"), Hex("out/" + name.shown));
        // A name counts as valid exactly when its shown form is unchanged. IsValidUtf8 must agree,
        // and only invalid names get the *_hex fields.
        const bool valid = name.bytes == name.shown;
        EXPECT_EQ(IsValidUtf8(name.bytes), valid);
        if (valid) {
            EXPECT_EQ(started.count("input_hex"), 0u);
        } else {
            // The exact bytes, for a script that must find the file.
            EXPECT_EQ(started.at("input_hex"), Hex(Hex(name.bytes)));
            EXPECT_EQ(started.at("output_hex"), Hex(Hex("out/" + name.bytes)));
        }
        const auto& failed = lines[2 * i + 1];
        ASSERT_EQ(failed.count("error"), 0u);
        EXPECT_EQ(failed.at("reason"), Hex("cannot open " + name.shown));
        // An empty output name is written as JSON null, not as an empty string.
        EXPECT_EQ(failed.at("output"), name.bytes.empty() ? "null" : Hex(name.shown));
    }
    // One object per line: nothing raw that ends a line gets through.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(names.size() * 2));
    EXPECT_EQ(text.find("\xE2\x80\xA8"), std::string::npos);
}

TEST(JsonProgress, ARunFollowsInOrder) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    // A locale with a decimal comma must not change the numbers.
    const std::string oldLocale = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    std::ostringstream out;
    JsonProgressWriter writer(out);
    writer.TaskStarted(1, 2, "a.flv", "out/a.mp4");
    // 0.0 and 0.04 round to the same tenth, so only three progress lines come out for task 1.
    writer.Progress(1, 0.0, 0.0);
    writer.Progress(1, 0.04, 0.01);  // the same tenth of a percent: not repeated
    writer.Progress(1, 42.5, 12.3456);
    writer.Progress(1, 100.0, 29.04);
    writer.TaskFinished(1, "out/a.mp4", {"damaged packets skipped", "the input's pictures end at 00:00:09.9"});
    writer.TaskStarted(2, 2, "b.flv", "out/b.mp4");
    writer.Progress(2, 10.0, 1.0);
    writer.TaskFailed(2, "the output ends at 00:00:01 of 00:00:02", "out/b.mp4");
    writer.RunEnded(1, 1, 1);
    // The locale is restored before parsing, so only the writer ran under the decimal-comma
    // locale, if it exists.
    std::setlocale(LC_NUMERIC, oldLocale.c_str());

    const auto lines = ParseLines(out.str(), dir);
    const std::vector<std::string> events = {"task-started", "progress", "progress", "progress", "task-finished",
                                             "task-started", "progress", "task-failed", "run-ended"};
    ASSERT_EQ(lines.size(), events.size()) << out.str();
    for (std::size_t i = 0; i < events.size(); ++i) {
        ASSERT_EQ(lines[i].count("error"), 0u) << i;
        EXPECT_EQ(lines[i].at("event"), Hex(events[i])) << i;
    }
    EXPECT_EQ(lines[2].at("percent"), "42.5");
    // Position is written with three decimals, so 12.3456 gives 12.346. Percent uses one decimal,
    // so 100.0 keeps its ".0".
    EXPECT_EQ(lines[2].at("position"), "12.346");
    EXPECT_EQ(lines[3].at("percent"), "100.0");
    EXPECT_EQ(lines[4].at("warnings"), "[\"damaged packets skipped\", \"the input's pictures end at 00:00:09.9\"]");
    EXPECT_EQ(lines[7].at("reason"), Hex("the output ends at 00:00:01 of 00:00:02"));
    // RunEnded's three numbers appear as finished, failed and exit.
    EXPECT_EQ(lines[8].at("finished"), "1");
    EXPECT_EQ(lines[8].at("failed"), "1");
    EXPECT_EQ(lines[8].at("exit"), "1");
}

TEST(JsonProgress, NumbersThatAreNotNumbers) {
    // JSON has no NaN or infinity; a broken progress value becomes 0.
    EXPECT_EQ(JsonProgress(3, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()),
              "{\"event\":\"progress\",\"task\":3,\"percent\":0.0,\"position\":0.000}");
}

}  // namespace
}  // namespace tessary
