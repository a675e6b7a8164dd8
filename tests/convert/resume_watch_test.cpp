// tessary-convert after an interruption and as a watched folder: a killed
// run's half-written outputs are removed by the next run in that folder,
// --resume converts only what is left, --watch converts each file that
// arrives once, and a damaged journal or a file that is not media costs
// nothing converted twice and nothing lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "limited_runner.h"
#include "program_runner.h"
#include "state_folder.h"
#include "test_dir.h"

namespace {

using convert_test::Describe;
using convert_test::LimitedResult;
using convert_test::Limits;
using convert_test::Lines;
using convert_test::ReadWhole;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The lines of text that hold part.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& line : Lines(text)) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

struct FileStamp {
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return {};
    return {facts.st_ino, static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec};
}

// The regular files of a folder (not below it), by name.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A program folder with the tool and the shipped catalogue; the journal
// goes to a state folder of its own.
class Interrupted : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", dir_ / "tessary-convert");
        fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "format.dat", dir_ / "format.dat");
        dir_.Write("Setup.ini", "[Setup]\r\nSound=1\r\n[ProFiles]\r\nDefault=0\r\n");
        fs::create_directories(out());
        fs::create_directories(sources());
    }

    fs::path out() const { return dir_ / "out"; }
    fs::path sources() const { return dir_ / "src"; }
    fs::path state() const { return dir_ / "state"; }

    fs::path MakeSource(const std::string& name, double seconds, const std::string& size = "160x120") {
        const fs::path path = sources() / name;
        EXPECT_TRUE(convert_test::MakeClip(path, seconds, size, dir_.path()));
        return path;
    }

    LimitedResult Run(std::vector<std::string> arguments, const Limits& limits = {}) {
        std::vector<std::string> all{"--profile", "MP4 - H.264 Video", "--size", "320x240", "--output",
                                     out().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return convert_test::RunLimited((dir_ / "tessary-convert").string(), all, dir_.path(), limits);
    }

    double Seconds(const fs::path& file) {
        return convert_test::Number(convert_test::Probe(file, dir_.path()), "format.duration");
    }

    // Whether a running program printed out()/name as written, or text on
    // standard error: both go to files of the runner's in the program folder.
    bool Written(const std::string& name) { return Printed(".out-", (out() / name).string() + "\n"); }
    bool Told(const std::string& text) { return Printed(".err-", text); }
    bool Printed(const std::string& stream, const std::string& text) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir_.path(), error)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(stream, 0) == 0 && ReadWhole(entry.path()).find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Every log of the journal of out().
    std::vector<fs::path> JournalLogs() {
        std::vector<fs::path> logs;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(state() / "tessary" / "journal", error)) {
            if (entry.path().extension() == ".log") logs.push_back(entry.path());
        }
        return logs;
    }

    TempDir dir_;
    ScopedStateFolder stateFolder_{dir_ / "state"};
};

// ---- A batch killed in its second of four files ----

struct AfterKill {
    const char* name;
    bool resume;
    // The outputs the next run leaves: one per input with --resume; without
    // it the first input's output of the killed run stays beside a new one.
    std::vector<std::string> outputs;
};

void PrintTo(const AfterKill& afterKill, std::ostream* out) { *out << afterKill.name; }

class KilledBatch : public Interrupted, public ::testing::WithParamInterface<AfterKill> {};

TEST_P(KilledBatch, TheNextRunRemovesTheHalfWrittenOutputsAndEndsWithEveryFileConverted) {
    const AfterKill& param = GetParam();
    std::vector<std::string> files{MakeSource("a.mp4", 3).string()};
    for (const char* name : {"b.mp4", "c.mp4", "d.mp4"}) {
        fs::copy_file(files.front(), sources() / name);
        files.push_back((sources() / name).string());
    }
    std::vector<std::string> arguments{"--jobs", "1"};
    if (param.resume) arguments.push_back("--resume");
    arguments.push_back("--");
    arguments.insert(arguments.end(), files.begin(), files.end());

    // Killed once the first file is told as written (read back and
    // recorded) and the second file's output has its first bytes.
    Limits kill;
    kill.killWhen = [&] {
        std::error_code error;
        return fs::file_size(out() / "b_(new).mp4", error) > 0 && !error && Written("a_(new).mp4");
    };
    const LimitedResult killed = Run(arguments, kill);
    ASSERT_EQ(killed.signal, SIGKILL) << Describe(killed);
    ASSERT_EQ(Lines(killed.out), std::vector<std::string>{(out() / "a_(new).mp4").string()}) << Describe(killed);
    // What the kill leaves: the first output, the second half-written, the
    // other two empty.
    ASSERT_EQ(Names(out()), (std::vector<std::string>{"a_(new).mp4", "b_(new).mp4", "c_(new).mp4", "d_(new).mp4"}));
    EXPECT_EQ(fs::file_size(out() / "c_(new).mp4"), 0u);
    const FileStamp first = StampOf(out() / "a_(new).mp4");

    const LimitedResult next = Run(arguments);
    ASSERT_EQ(next.exitCode, 0) << Describe(next);
    EXPECT_NE(next.err.find("removed " + (out() / "b_(new).mp4").string()), std::string::npos) << Describe(next);
    EXPECT_NE(next.err.find("removed " + (out() / "d_(new).mp4").string()), std::string::npos) << Describe(next);
    if (param.resume) {
        EXPECT_NE(next.err.find("a.mp4: skipped, converted before to " + (out() / "a_(new).mp4").string()),
                  std::string::npos)
            << Describe(next);
    }
    ASSERT_EQ(Names(out()), param.outputs) << Describe(next);
    EXPECT_EQ(StampOf(out() / "a_(new).mp4"), first);
    for (const std::string& name : param.outputs) EXPECT_NEAR(Seconds(out() / name), 3.0, 0.1) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledBatch,
    ::testing::Values(AfterKill{"Resume", true, {"a_(new).mp4", "b_(new).mp4", "c_(new).mp4", "d_(new).mp4"}},
                      AfterKill{"WithoutResume",
                                false,
                                {"a_(new).mp4", "a_(new_1).mp4", "b_(new).mp4", "c_(new).mp4", "d_(new).mp4"}}),
    [](const ::testing::TestParamInfo<AfterKill>& test) { return std::string(test.param.name); });

TEST_F(Interrupted, ResumeSkipsOnlyWhatWasConvertedWithTheSameOptionsAndTellsItInJson) {
    const fs::path a = MakeSource("a.mp4", 1);
    fs::copy_file(a, sources() / "b.mp4");
    ASSERT_EQ(Run({"--", a.string()}).exitCode, 0);

    // b is new, a is done: only b is converted; a is told as skipped.
    const LimitedResult resumed = Run({"--resume", "--progress", "json", "--", a.string(), (sources() / "b.mp4").string()});
    ASSERT_EQ(resumed.exitCode, 0) << Describe(resumed);
    const auto lines = Lines(resumed.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "{\"event\":\"task-skipped\",\"input\":\"" + a.string() + "\",\"output\":\"" +
                                 (out() / "a_(new).mp4").string() + "\"}");
    EXPECT_EQ(Count(resumed.out, "\"task-started\""), 1u) << Describe(resumed);
    // The skipped input is no task of the run: b is task 1 of 1.
    EXPECT_EQ(Count(resumed.out, "\"task-started\",\"task\":1,\"tasks\":1,"), 1u) << Describe(resumed);

    // Other options, or a changed input, convert again beside the first.
    const LimitedResult otherSize = Run({"--resume", "--size", "160x120", "--", a.string()});
    EXPECT_EQ(Lines(otherSize.out), std::vector<std::string>{(out() / "a_(new_1).mp4").string()}) << Describe(otherSize);
    std::ofstream(a, std::ios::app) << "x";
    const LimitedResult changed = Run({"--resume", "--", a.string()});
    EXPECT_EQ(Lines(changed.out), std::vector<std::string>{(out() / "a_(new_2).mp4").string()}) << Describe(changed);
    // An output that is gone is converted again.
    fs::remove(out() / "b_(new).mp4");
    const LimitedResult gone = Run({"--resume", "--", (sources() / "b.mp4").string()});
    EXPECT_EQ(Lines(gone.out), std::vector<std::string>{(out() / "b_(new).mp4").string()}) << Describe(gone);
}

TEST_F(Interrupted, ADamagedJournalIsToldAndSetAsideAndNothingIsOverwritten) {
    const fs::path a = MakeSource("a.mp4", 1);
    ASSERT_EQ(Run({"--", a.string()}).exitCode, 0);
    const FileStamp first = StampOf(out() / "a_(new).mp4");
    // One byte changed in the middle of the run's record.
    const auto logs = JournalLogs();
    ASSERT_FALSE(logs.empty());
    for (const fs::path& log : logs) {
        std::string text = ReadWhole(log);
        const auto line = text.find("\ndone\t");
        if (line == std::string::npos) continue;
        text[line + 10] ^= 1;
        std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
    }

    const LimitedResult resumed = Run({"--resume", "--", a.string()});
    ASSERT_EQ(resumed.exitCode, 0) << Describe(resumed);
    EXPECT_NE(resumed.err.find("is damaged"), std::string::npos) << Describe(resumed);
    EXPECT_EQ(Lines(resumed.out), std::vector<std::string>{(out() / "a_(new_1).mp4").string()});
    EXPECT_EQ(StampOf(out() / "a_(new).mp4"), first);
    // Told once: the damaged log is set aside, and the new record serves.
    const LimitedResult again = Run({"--resume", "--", a.string()});
    ASSERT_EQ(again.exitCode, 0) << Describe(again);
    EXPECT_EQ(again.err.find("is damaged"), std::string::npos) << Describe(again);
    EXPECT_NE(again.err.find("skipped"), std::string::npos) << Describe(again);
    EXPECT_EQ(Names(out()), (std::vector<std::string>{"a_(new).mp4", "a_(new_1).mp4"}));
}

TEST_F(Interrupted, MergePartsOfAKilledMergeAreRemovedByTheNextRun) {
    const fs::path a = MakeSource("a.mp4", 3);
    fs::copy_file(a, sources() / "b.mp4");
    const fs::path merge = dir_ / "Merge";
    Limits kill;
    kill.killWhen = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(merge, error)) {
            if (entry.path().filename().string().rfind("Merge_Temp", 0) == 0 && entry.file_size(error) > 0) {
                return true;
            }
        }
        return false;
    };
    const LimitedResult killed = Run({"--merge", "Both", a.string(), (sources() / "b.mp4").string()}, kill);
    ASSERT_EQ(killed.signal, SIGKILL) << Describe(killed);
    ASSERT_FALSE(Names(merge).empty());

    const LimitedResult next = Run({"--", a.string()});
    ASSERT_EQ(next.exitCode, 0) << Describe(next);
    EXPECT_EQ(Names(merge), std::vector<std::string>{}) << Describe(next);
}

// ---- A watched folder ----

class Watch : public Interrupted {
protected:
    void SetUp() override {
        Interrupted::SetUp();
        fs::create_directories(watched());
    }
    fs::path watched() const { return dir_ / "in"; }

    // Watches until done() says so, then sends SIGTERM.
    LimitedResult RunWatch(const std::function<bool(double seconds)>& done, std::vector<std::string> extra = {},
                           Limits limits = {}) {
        const auto start = Clock::now();
        limits.timeout = std::chrono::seconds(90);
        limits.signal = SIGTERM;
        limits.killWhen = [&] { return done(std::chrono::duration<double>(Clock::now() - start).count()); };
        std::vector<std::string> arguments{"--jobs", "2", "--watch", watched().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Run(arguments, limits);
    }

};

TEST_F(Watch, ConvertsACopiedAndAGrowingFileOnceEachAndARestartNothingTwice) {
    const fs::path source = MakeSource("clip.mp4", 2);
    const std::string bytes = ReadWhole(source);
    fs::copy_file(source, watched() / "there_before.mp4");

    // The test feeds the folder while the watch runs: a copy, a text file,
    // and a file written in five pieces a second apart through one handle.
    std::ofstream growing;
    int piecesWritten = 0;
    bool copied = false;
    const auto feed = [&](double seconds) {
        if (!copied && seconds > 1) {
            fs::copy_file(source, watched() / "copied.mp4");
            dir_.Write("in/notes.txt", "not a video\n");
            growing.open(watched() / "grown.mp4", std::ios::binary);
            copied = true;
        }
        const std::size_t piece = bytes.size() / 5 + 1;
        while (copied && piecesWritten < 5 && seconds > 1 + piecesWritten) {
            growing.write(bytes.data() + piece * static_cast<std::size_t>(piecesWritten),
                          static_cast<std::streamsize>(
                              std::min(piece, bytes.size() - piece * static_cast<std::size_t>(piecesWritten))));
            growing.flush();
            if (++piecesWritten == 5) growing.close();
        }
        return piecesWritten == 5 && Written("grown_(new).mp4") && Written("copied_(new).mp4") &&
               Written("there_before_(new).mp4") && seconds > 9;
    };
    const LimitedResult watch = RunWatch(feed);
    ASSERT_EQ(watch.exitCode, 0) << Describe(watch);
    ASSERT_FALSE(watch.timedOut);
    EXPECT_EQ(Names(out()), (std::vector<std::string>{"copied_(new).mp4", "grown_(new).mp4", "there_before_(new).mp4"}))
        << Describe(watch);
    for (const std::string& name : Names(out())) EXPECT_NEAR(Seconds(out() / name), 2.0, 0.1) << name;
    EXPECT_EQ(Count(watch.err, "notes.txt"), 1u) << Describe(watch);

    // Started again: what arrived meanwhile is converted, nothing twice, and
    // the text file is not tried again.
    fs::copy_file(source, watched() / "while_down.mp4");
    const LimitedResult restart = RunWatch([&](double seconds) { return Written("while_down_(new).mp4") && seconds > 6; });
    ASSERT_EQ(restart.exitCode, 0) << Describe(restart);
    EXPECT_EQ(Names(out()), (std::vector<std::string>{"copied_(new).mp4", "grown_(new).mp4", "there_before_(new).mp4",
                                                      "while_down_(new).mp4"}))
        << Describe(restart);
    EXPECT_EQ(Count(restart.err, "notes.txt"), 0u) << Describe(restart);
}

TEST_F(Watch, SigtermWhileConvertingRemovesThePartialOutputAndTheNextStartConvertsIt) {
    const fs::path source = MakeSource("long.mp4", 12, "320x240");
    fs::create_directories(watched() / "sub");
    fs::copy_file(source, watched() / "sub" / "long.mp4");
    const LimitedResult stopped = RunWatch(
        [&](double) {
            std::error_code error;
            return fs::file_size(out() / "long_(new).mp4", error) > 4096 && !error;
        },
        {"--recursive"});
    ASSERT_EQ(stopped.exitCode, 0) << Describe(stopped);
    EXPECT_EQ(Names(out()), std::vector<std::string>{}) << Describe(stopped);

    const LimitedResult restart = RunWatch([&](double) { return Written("long_(new).mp4"); }, {"--recursive"});
    ASSERT_EQ(restart.exitCode, 0) << Describe(restart);
    EXPECT_EQ(Names(out()), std::vector<std::string>{"long_(new).mp4"}) << Describe(restart);
    EXPECT_NEAR(Seconds(out() / "long_(new).mp4"), 12.0, 0.1);
}

TEST_F(Watch, AFullDiskFailsThatFileOnceAndTheWatchGoesOn) {
    const fs::path big = MakeSource("big.mp4", 4, "320x240");
    const fs::path small = MakeSource("small.mp4", 0.2, "64x48");
    fs::copy_file(big, watched() / "big.mp4");
    // Every write past the limit fails as on a full disk: the big output
    // does not fit, the small one that arrives after it does.
    Limits full;
    full.fileSizeBytes = 48 * 1024;
    bool smallArrived = false;
    const LimitedResult watch = RunWatch(
        [&](double seconds) {
            if (!smallArrived && Told("big.mp4: conversion failed")) {
                fs::copy_file(small, watched() / "small.mp4");
                smallArrived = true;
            }
            return smallArrived && Written("small_(new).mp4") && seconds > 5;
        },
        {"--video-bitrate", "2M"}, full);
    ASSERT_EQ(watch.exitCode, 0) << Describe(watch);
    EXPECT_EQ(Count(watch.err, "big.mp4: conversion failed"), 1u) << Describe(watch);
    EXPECT_NE(watch.err.find("File too large"), std::string::npos) << Describe(watch);
    EXPECT_EQ(Lines(watch.out), std::vector<std::string>{(out() / "small_(new).mp4").string()}) << Describe(watch);
}

TEST_F(Watch, RefusesAnOutputFolderInsideTheWatchedOne) {
    const LimitedResult same = convert_test::RunLimited(
        (dir_ / "tessary-convert").string(),
        {"--profile", "MP4 - H.264 Video", "--output", watched().string(), "--watch", watched().string()},
        dir_.path());
    EXPECT_EQ(same.exitCode, 2) << Describe(same);
    EXPECT_NE(same.err.find("must not be the watched folder"), std::string::npos) << Describe(same);
}

// The user service of docs/ as systemd reads it (where systemd is there).
TEST_F(Watch, TheServiceUnitOfTheDocsVerifies) {
    std::string unit = ReadWhole(fs::path(TESSARY_SOURCE_DIR) / "docs" / "tessary-convert-watch.service");
    const std::string installed = "/usr/local/bin/tessary-convert";
    const auto at = unit.find("ExecStart=" + installed);
    ASSERT_NE(at, std::string::npos);
    unit.replace(at + 10, installed.size(), (dir_ / "tessary-convert").string());
    dir_.Write("tessary-convert-watch.service", unit);
    const auto verify = convert_test::RunProgram(
        "systemd-analyze", {"verify", (dir_ / "tessary-convert-watch.service").string()}, dir_.path());
    if (verify.exitCode < 0) GTEST_SKIP() << "systemd-analyze is not installed";
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.err, "");
}

}  // namespace
