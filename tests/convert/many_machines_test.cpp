// The GNU parallel examples of docs/many-machines.md on this machine: two
// tessary-convert at a time over a dozen files, and the ssh form with a
// stand-in for ssh that runs the commands here; every output checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;

// text in single quotes for sh.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
using convert_test::Lines;
using convert_test::Number;
using convert_test::ProgramResult;
using convert_test::RunProgram;
using convert_test::Text;

// An ssh that runs the command on this machine, in a home folder of its
// own, as a second machine would: parallel and rsync call it as they call ssh.
// A login there has a SHELL (parallel's worker runs the job with it), even
// when the one that runs the tests has none.
const char kFakeSsh[] = R"(#!/bin/sh
while [ $# -gt 0 ]; do
    case "$1" in
        -o|-p|-l|-i|-F|-S) shift 2 ;;
        -*) shift ;;
        *) break ;;
    esac
done
shift
[ "$1" = "--" ] && shift
cd "$REMOTE_HOME" || exit 255
HOME="$REMOTE_HOME" SHELL=/bin/sh exec sh -c "$*"
)";

class ManyMachines : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunProgram("parallel", {"--version"}, dir.path()).exitCode != 0) {
            GTEST_SKIP() << "GNU parallel is not installed";
        }
        const fs::path folder = dir / "tessary";
        fs::create_directory(folder);
        program = (folder / "tessary-convert").string();
        fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", program);
        fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "format.dat", folder / "format.dat");
        fs::create_directory(dir / "in");
    }

    // Clips as they come from phones and video sites: portrait, 240p, QCIF,
    // with and without sound, names with spaces, quotes and parentheses.
    std::vector<std::string> MakeClips(int count) {
        const std::vector<std::string> sizes = {"180x320", "426x240", "176x144", "320x240"};
        std::vector<std::string> names;
        for (int k = 0; k < count; ++k) {
            const std::string number = std::to_string(k);
            const std::string name = k % 3 == 0   ? "clip " + number + " (phone).mp4"
                                     : k % 3 == 1 ? "clip'" + number + ".flv"
                                                  : "clip_" + number + ".mkv";
            std::vector<std::string> recipe = {"-f", "lavfi", "-i",
                                               "testsrc=size=" + sizes[k % sizes.size()] + ":rate=25:duration=1"};
            if (k % 4 != 3) {
                recipe.insert(recipe.end(),
                              {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"});
            }
            EXPECT_TRUE(convert_test::MakeMedia(dir / "in" / name, recipe, dir.path())) << name;
            names.push_back(name);
        }
        return names;
    }

    // Every output an Xvid AVI of the clip's second, readable to its end,
    // one for each input.
    void CheckOutputs(const std::vector<fs::path>& outputs, std::size_t inputs) {
        EXPECT_EQ(outputs.size(), inputs);
        std::set<std::string> stems;
        for (const fs::path& output : outputs) {
            SCOPED_TRACE(output.string());
            ASSERT_TRUE(fs::exists(output));
            EXPECT_EQ(output.extension(), ".avi");
            stems.insert(output.stem().string());
            const auto facts = convert_test::Probe(output, dir.path());
            EXPECT_NE(Text(facts, "format.format_name").find("avi"), std::string::npos);
            EXPECT_EQ(Text(facts, "v.count"), "1");
            EXPECT_EQ(Text(facts, "v.codec_name"), "mpeg4");
            EXPECT_NEAR(Number(facts, "format.duration"), 1.0, 0.2);
            const ProgramResult decode = RunProgram(
                "ffmpeg", {"-nostdin", "-v", "error", "-i", output.string(), "-f", "null", "-"}, dir.path());
            EXPECT_EQ(decode.exitCode, 0) << decode.err;
        }
        EXPECT_EQ(stems.size(), inputs);
    }

    TempDir dir;
    std::string program;
};

TEST_F(ManyMachines, GnuParallelConvertsADozenFilesTwoAtATime) {
    std::vector<std::string> arguments = {"--will-cite", "-j2", "-q", "--joblog", (dir / "jobs.log").string(),
                                          program, "--profile", "AVI - Xvid Video", "--output",
                                          (dir / "out").string(), "{}", ":::"};
    for (const std::string& name : MakeClips(12)) arguments.push_back((dir / "in" / name).string());
    const ProgramResult run = RunProgram("parallel", arguments, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err << convert_test::ReadWhole(dir / "jobs.log");

    std::vector<fs::path> outputs;
    for (const std::string& line : Lines(run.out)) {
        outputs.emplace_back(line);
        EXPECT_EQ(outputs.back().parent_path(), dir / "out");
    }
    CheckOutputs(outputs, 12);
}

TEST_F(ManyMachines, GnuParallelOverSshCarriesTheFilesThereAndTheOutputsBack) {
    if (RunProgram("rsync", {"--version"}, dir.path()).exitCode != 0) GTEST_SKIP() << "rsync is not installed";
    const fs::path ssh = dir / "ssh";
    std::ofstream(ssh) << kFakeSsh;
    fs::permissions(ssh, fs::perms::owner_all);
    fs::create_directory(dir / "remote");
    const std::vector<std::string> names = MakeClips(4);

    // The command of the guide, run in the folder of the files, with the
    // relative names and output folder it asks for.
    std::string script = "cd " + ShellQuote((dir / "in").string()) +
                         " && export RSYNC_OLD_ARGS=1 REMOTE_HOME=" + ShellQuote((dir / "remote").string()) +
                         " && parallel --will-cite -q --joblog ../jobs.log --ssh " + ShellQuote(ssh.string()) +
                         " --sshlogin 2/alpha --transferfile {} --return 'out/{/.}_(new).avi' --cleanup " +
                         ShellQuote(program) + " --profile 'AVI - Xvid Video' --output out {} ::: ";
    for (const std::string& name : names) script += ShellQuote(name) + " ";
    const ProgramResult run = RunProgram("sh", {"-c", script}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err << convert_test::ReadWhole(dir / "jobs.log");

    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(dir / "in" / "out")) outputs.push_back(entry.path());
    CheckOutputs(outputs, names.size());
    // Nothing left over there.
    EXPECT_TRUE(!fs::exists(dir / "remote" / "out") || fs::is_empty(dir / "remote" / "out"));
    for (const std::string& name : names) EXPECT_FALSE(fs::exists(dir / "remote" / name)) << name;
}

}  // namespace
