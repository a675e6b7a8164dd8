// tessary-convert against what goes wrong in the field: damaged media, a full
// disk, being killed in the middle of a run, and odd file names. Nothing may
// crash or hang, an existing file is never written over, a failure is never
// reported as success.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "limited_runner.h"
#include "program_runner.h"
#include "test_dir.h"

namespace {

using convert_test::Describe;
using convert_test::LimitedResult;
using convert_test::Limits;
using convert_test::Lines;
using convert_test::ReadWhole;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program folder with the tool and the shipped catalogue.
class ProgramFolder {
public:
    ProgramFolder() {
        fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", program());
        fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "format.dat", dir_ / "format.dat");
        dir_.Write("Setup.ini", "[Setup]\r\nSound=1\r\n[ProFiles]\r\nDefault=0\r\n");
        fs::create_directories(out());
    }
    fs::path program() const { return dir_ / "tessary-convert"; }
    fs::path path() const { return dir_.path(); }
    fs::path out() const { return dir_ / "out"; }
    const TempDir& dir() const { return dir_; }

    LimitedResult Run(const std::vector<std::string>& arguments, const Limits& limits = {}) const {
        return convert_test::RunLimited(program().string(), arguments, dir_.path(), limits);
    }
    // A small H.264 conversion into folder (out/ by default) of the files.
    LimitedResult Convert(std::vector<std::string> files, const Limits& limits = {}, fs::path folder = {}) const {
        std::vector<std::string> arguments{"--profile", "MP4 - H.264 Video", "--size", "64x48", "--output",
                                           (folder.empty() ? out() : folder).string(), "--"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return Run(arguments, limits);
    }

private:
    TempDir dir_;
};

// Every file of a folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadWhole(entry.path());
    }
    return files;
}

bool HasVideo(const fs::path& file, const fs::path& scratch) {
    return convert_test::Number(convert_test::Probe(file, scratch), "v.count") >= 1;
}

// ---- Damaged media ----

// Overwrites the 8-byte big-endian double that follows the AMF name in an
// FLV's metadata.
void PatchFlvNumber(std::string& bytes, const std::string& name, double value) {
    const auto at = bytes.find(name);
    if (at == std::string::npos || at + name.size() + 9 > bytes.size()) return;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        bytes[at + name.size() + 1 + static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    }
}

void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (at + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}
void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (at + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// A container that claims absurd sizes, frame rates and durations.
std::string WithAbsurdClaims(const std::string& good, const std::string& extension) {
    std::string bytes = good;
    if (extension == ".flv") {
        PatchFlvNumber(bytes, "duration", 1e300);
        PatchFlvNumber(bytes, "width", 1e9);
        PatchFlvNumber(bytes, "height", -5);
        PatchFlvNumber(bytes, "framerate", 1e12);
    } else if (extension == ".mp4") {
        // mvhd: time scale 1, duration the largest 32-bit value; tkhd: a huge picture.
        if (const auto at = bytes.find("mvhd"); at != std::string::npos) {
            PutBigEndian32(bytes, at + 16, 1);
            PutBigEndian32(bytes, at + 20, 0xFFFFFFFFu);
        }
        for (auto at = bytes.find("tkhd"); at != std::string::npos; at = bytes.find("tkhd", at + 1)) {
            PutBigEndian32(bytes, at + 80, 0x7FFF0000u);
            PutBigEndian32(bytes, at + 84, 0x7FFF0000u);
        }
    } else if (extension == ".avi") {
        // avih: one microsecond per frame, a huge picture, a huge frame count.
        const auto at = bytes.find("avih");
        if (at != std::string::npos) {
            PutLittleEndian32(bytes, at + 8, 1);
            PutLittleEndian32(bytes, at + 24, 0x7FFFFFFFu);
            PutLittleEndian32(bytes, at + 40, 0x7FFFFFFFu);
            PutLittleEndian32(bytes, at + 44, 0x7FFFFFFFu);
        }
    }
    return bytes;
}

struct Damage {
    std::string name;
    std::string (*make)(const std::string& good, const std::string& extension);
};

const std::vector<Damage> kDamages = {
    {"zero length", [](const std::string&, const std::string&) { return std::string(); }},
    {"header only", [](const std::string& good, const std::string&) { return good.substr(0, 400); }},
    {"cut at a quarter", [](const std::string& good, const std::string&) { return good.substr(0, good.size() / 4); }},
    {"cut in half", [](const std::string& good, const std::string&) { return good.substr(0, good.size() / 2); }},
    {"cut near the end",
     [](const std::string& good, const std::string&) { return good.substr(0, good.size() * 9 / 10); }},
    {"flipped header bytes",
     [](const std::string& good, const std::string&) {
         std::string bytes = good;
         for (std::size_t i = 8; i < 200 && i < bytes.size(); i += 3) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
         return bytes;
     }},
    {"flipped bytes in the middle",
     [](const std::string& good, const std::string&) {
         std::string bytes = good;
         for (std::size_t i = bytes.size() * 3 / 10; i < bytes.size() * 7 / 10; i += 61) {
             bytes[i] = static_cast<char>(bytes[i] ^ 0xFF);
         }
         return bytes;
     }},
    {"absurd claims", WithAbsurdClaims},
};

class DamagedMedia : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedMedia, EndWithOutputOfWhatIsReadableOrAClearError) {
    const std::string extension = GetParam();
    ProgramFolder folder;
    const fs::path good = folder.path() / ("good" + extension);
    const std::vector<std::string> codecs =
        extension == ".flv"   ? std::vector<std::string>{"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "22050"}
        : extension == ".avi" ? std::vector<std::string>{"-c:v", "mpeg4", "-c:a", "mp2"}
                              : std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    std::vector<std::string> recipe{"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=1",
                                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1"};
    recipe.insert(recipe.end(), codecs.begin(), codecs.end());
    ASSERT_TRUE(convert_test::MakeMedia(good, recipe, folder.path()));
    const std::string goodBytes = ReadWhole(good);

    // The source lasts 1 s; a task that takes many times that makes no progress.
    Limits bound;
    bound.timeout = 40s;
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(extension + ", " + damage.name);
        const std::string name = "damaged " + damage.name + extension;
        folder.dir().Write(name, damage.make(goodBytes, extension));
        const fs::path damaged = folder.path() / name;

        const LimitedResult info = folder.Run({"--info", damaged.string()}, bound);
        EXPECT_TRUE(info.exitCode == 0 || info.exitCode == 1) << Describe(info);
        if (info.exitCode == 1) {
            EXPECT_NE(info.err.find(name), std::string::npos) << Describe(info);
        }

        const auto before = Snapshot(folder.out());
        const LimitedResult converted = folder.Convert({damaged.string()}, bound);
        ASSERT_TRUE(converted.exitCode == 0 || converted.exitCode == 1) << Describe(converted);
        const auto printed = Lines(converted.out);
        if (converted.exitCode == 0) {
            ASSERT_EQ(printed.size(), 1u) << Describe(converted);
            EXPECT_TRUE(HasVideo(printed.front(), folder.path())) << Describe(converted);
        } else {
            EXPECT_TRUE(printed.empty()) << Describe(converted);
            EXPECT_NE(converted.err.find(name), std::string::npos) << Describe(converted);
        }
        // Nothing that was there before changed; a failure leaves no empty file.
        const auto after = Snapshot(folder.out());
        for (const auto& [file, content] : before) EXPECT_EQ(after.at(file), content) << file;
        for (const auto& [file, content] : after) {
            if (before.count(file) == 0 && converted.exitCode == 1) {
                EXPECT_FALSE(content.empty()) << file;
            }
        }
        // The source is only read.
        EXPECT_EQ(ReadWhole(damaged), damage.make(goodBytes, extension));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedMedia, ::testing::Values(".flv", ".mp4", ".avi"),
                         [](const auto& parameter) { return parameter.param.substr(1); });

// ---- A full disk, a kill in the middle, odd names ----

class RunFailures : public ::testing::Test {
protected:
    // A source of the given length and picture size (H.264 and AAC).
    fs::path MakeSource(const std::string& name, double seconds, const std::string& size) {
        const fs::path path = sources_ / name;
        EXPECT_TRUE(convert_test::MakeClip(path, seconds, size, folder_.path()));
        return path;
    }

    ProgramFolder folder_;
    TempDir sourceDir_;
    fs::path sources_ = sourceDir_.path();
};

TEST_F(RunFailures, FullDiskFailsThatTaskAndTheRunGoesOn) {
    const fs::path big = MakeSource("big.mp4", 4, "320x240");
    const fs::path small = MakeSource("small.mp4", 0.2, "64x48");
    const auto programFolderBefore = Snapshot(folder_.path());

    // Every write past the limit fails as on a full disk: the big output does
    // not fit, the small one does.
    Limits full;
    full.fileSizeBytes = 48 * 1024;
    const LimitedResult result = folder_.Run(
        {"--profile", "MP4 - H.264 Video", "--size", "320x240", "--video-bitrate", "2M", "--output",
         folder_.out().string(), big.string(), small.string()},
        full);
    ASSERT_EQ(result.exitCode, 1) << Describe(result);
    EXPECT_NE(result.err.find("big.mp4: conversion failed"), std::string::npos) << Describe(result);
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << Describe(result);
    // The big output does not stay cut short, taking the space the next
    // file needs.
    EXPECT_NE(result.err.find("removed the unfinished output"), std::string::npos) << Describe(result);
    EXPECT_FALSE(fs::exists(folder_.out() / "big_(new).mp4")) << Describe(result);
    const auto printed = Lines(result.out);
    ASSERT_EQ(printed, std::vector<std::string>{(folder_.out() / "small_(new).mp4").string()}) << Describe(result);
    EXPECT_TRUE(HasVideo(printed.front(), folder_.path()));
    // The settings, the catalogue and the sources are as they were.
    auto programFolderAfter = Snapshot(folder_.path());
    for (const auto& [file, content] : programFolderBefore) {
        if (file.rfind("out/", 0) != 0) {
            EXPECT_EQ(programFolderAfter[file], content) << file;
        }
    }
}

TEST_F(RunFailures, KillInTheMiddleTouchesNothingButThatTasksOutputWhichTheNextRunRemoves) {
    const fs::path first = MakeSource("first.mp4", 8, "320x240");
    fs::copy_file(first, sources_ / "second.mp4");
    // An output of an earlier run under the name the first task would take.
    folder_.dir().Write("out/first_(new).mp4", "an earlier output");
    const auto sourcesBefore = Snapshot(sources_);
    const auto programFolderBefore = Snapshot(folder_.path());

    const fs::path partial = folder_.out() / "first_(new_1).mp4";
    Limits killed;
    killed.killWhen = [&] {
        std::error_code error;
        return fs::file_size(partial, error) > 4096 && !error;
    };
    // One file at a time: the second has not started when the first is killed.
    const LimitedResult run = folder_.Run({"--profile", "MP4 - H.264 Video", "--size", "320x240", "--jobs", "1",
                                           "--output", folder_.out().string(), first.string(),
                                           (sources_ / "second.mp4").string()},
                                          killed);
    ASSERT_EQ(run.signal, SIGKILL) << Describe(run);
    ASSERT_FALSE(run.timedOut);

    EXPECT_EQ(Snapshot(sources_), sourcesBefore);
    auto programFolderAfter = Snapshot(folder_.path());
    for (const auto& [file, content] : programFolderBefore) EXPECT_EQ(programFolderAfter[file], content) << file;
    // Besides the partial output, at most the empty name reservation of the
    // task that had not started.
    for (const auto& [file, content] : programFolderAfter) {
        if (programFolderBefore.count(file) != 0) continue;
        if (file == "out/first_(new_1).mp4") continue;
        EXPECT_EQ(file, "out/second_(new).mp4");
        EXPECT_TRUE(content.empty()) << file;
    }
    const std::string partialBytes = ReadWhole(partial);
    ASSERT_FALSE(partialBytes.empty());

    // The next run in that folder removes the partial file and the empty
    // reservation, which the killed run recorded as its own, and takes the
    // name again; the earlier output stays.
    const LimitedResult next = folder_.Convert({first.string()});
    ASSERT_EQ(next.exitCode, 0) << Describe(next);
    EXPECT_EQ(Lines(next.out), std::vector<std::string>{partial.string()});
    EXPECT_NE(ReadWhole(partial), partialBytes);
    EXPECT_TRUE(HasVideo(partial, folder_.path()));
    EXPECT_FALSE(fs::exists(folder_.out() / "second_(new).mp4"));
    EXPECT_EQ(ReadWhole(folder_.out() / "first_(new).mp4"), "an earlier output");
}

// Ctrl+C or SIGTERM while two files convert at once stops both: neither is
// printed as written, both are named unfinished and their outputs removed,
// a third that had not started names no output, and the exit says a task
// failed.
TEST_F(RunFailures, CtrlCOrSigtermWithTwoFilesRunningStopsBothAndRemovesTheirOutputs) {
    const fs::path first = MakeSource("one.mp4", 20, "320x240");
    fs::copy_file(first, sources_ / "two.mp4");
    fs::copy_file(first, sources_ / "three.mp4");
    for (const int stopSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(stopSignal));
        const fs::path out = folder_.out() / std::to_string(stopSignal);
        const fs::path outputOne = out / "one_(new).mp4";
        const fs::path outputTwo = out / "two_(new).mp4";
        Limits interrupted;
        interrupted.signal = stopSignal;
        interrupted.killWhen = [&] {
            std::error_code error;
            const auto one = fs::file_size(outputOne, error);
            if (error) return false;
            const auto two = fs::file_size(outputTwo, error);
            return !error && one > 4096 && two > 4096;
        };
        const LimitedResult run = folder_.Run({"--profile", "MP4 - H.264 Video", "--size", "320x240", "--jobs", "2",
                                               "--output", out.string(), first.string(), (sources_ / "two.mp4").string(),
                                               (sources_ / "three.mp4").string()},
                                              interrupted);
        ASSERT_FALSE(run.timedOut) << Describe(run);
        EXPECT_EQ(run.signal, 0) << Describe(run);
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("stopping; unfinished outputs are removed"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("one.mp4: stopped before the end; removed the unfinished output"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("two.mp4: stopped before the end; removed the unfinished output"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("three.mp4: stopped before the end\n"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(out)) << Describe(run);
    }
}

TEST_F(RunFailures, OddNamesAsInputsAndOutputFolders) {
    const fs::path plain = MakeSource("plain.mp4", 0.4, "64x48");
    // Spaces, quotes, a leading dash, a line break, letters beyond Latin, and
    // a name of the longest length the file system takes.
    const std::vector<std::string> names = {
        "with  spaces .mp4", "quote's \"double\".mp4", "-leading dash.mp4", "line\nbreak.mp4",
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac.mp4",
        std::string(251, 'n') + ".mp4"};
    std::vector<std::string> inputs;
    for (const std::string& name : names) {
        fs::copy_file(plain, sources_ / name);
        inputs.push_back((sources_ / name).string());
    }
    const fs::path oddFolder = folder_.path() / "-out 'folder' \"x\"\n\xc3\xa9t\xc3\xa9";

    for (const std::string& input : inputs) {
        const LimitedResult info = folder_.Run({"--info", "--", input});
        EXPECT_EQ(info.exitCode, 0) << input << "\n" << Describe(info);
        EXPECT_NE(info.out.find("Picture size: 64 X 48 pixels"), std::string::npos) << Describe(info);
    }

    const LimitedResult converted = folder_.Convert(inputs, {}, oddFolder);
    ASSERT_EQ(converted.exitCode, 0) << Describe(converted);
    std::size_t outputs = 0;
    for (const auto& entry : fs::directory_iterator(oddFolder)) {
        ++outputs;
        EXPECT_LE(entry.path().filename().string().size(), 255u);
        EXPECT_TRUE(HasVideo(entry.path(), folder_.path())) << entry.path();
    }
    EXPECT_EQ(outputs, names.size());
    for (const char* name : {"with  spaces _(new).mp4", "-leading dash_(new).mp4", "line\nbreak_(new).mp4"}) {
        EXPECT_TRUE(fs::exists(oddFolder / name)) << name;
    }
    // A second run takes new names beside the first run's outputs.
    const LimitedResult again = folder_.Convert({inputs.back()}, {}, oddFolder);
    ASSERT_EQ(again.exitCode, 0) << Describe(again);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(oddFolder), fs::directory_iterator())),
              names.size() + 1);
}

TEST_F(RunFailures, ProgressLineOnATerminalStaysOneLine) {
    const std::string name = "line\nbreak \xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.mp4";
    fs::rename(MakeSource("plain.mp4", 1.5, "64x48"), sources_ / name);
    // The progress line is drawn only on a terminal: `script` gives the run one.
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    const std::string command = quoted(folder_.program().string()) +
                                " --profile 'MP4 - H.264 Video' --size 64x48 --output " +
                                quoted(folder_.out().string()) + " -- " + quoted((sources_ / name).string());
    const convert_test::ProgramResult run =
        convert_test::RunProgram("script", {"-qefc", command, "/dev/null"}, folder_.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Each drawing of the line: from its "\r[" to the end-of-line clearing.
    std::size_t drawings = 0;
    for (std::size_t at = run.out.find("\r["); at != std::string::npos; at = run.out.find("\r[", at + 1)) {
        const std::size_t end = run.out.find("\033[K", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = run.out.substr(at + 1, end - at - 1);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find("line\xe2\x86\xb5" "break"), std::string::npos) << line;
        ++drawings;
    }
    EXPECT_GT(drawings, 0u) << run.out;
}

}  // namespace
