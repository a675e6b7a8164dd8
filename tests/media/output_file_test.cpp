// The output a task writes is the empty file created when it was queued, and
// nothing that has taken that name since: a link planted at the name, or a
// file put in its place, is never written over.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "converter_harness.h"
#include "media_fixtures.h"
#include "platform/media/converter.h"

using namespace tessary;
using namespace media_test;
namespace fs = std::filesystem;

namespace {

// A case name for SCOPED_TRACE, paired with a function that puts something else at the output's
// name.
struct Planted {
    const char* name;
    // Replaces the placeholder at output; victim is another user's file.
    void (*plant)(const fs::path& output, const fs::path& victim);
};

// Each case removes the placeholder first, because creating a link or a pipe fails when the name
// is already taken.
const Planted kPlanted[] = {
    {"a symbolic link to another file",
     [](const fs::path& output, const fs::path& victim) {
         fs::remove(output);
         fs::create_symlink(victim, output);
     }},
    {"a hard link to another file",
     [](const fs::path& output, const fs::path& victim) {
         fs::remove(output);
         fs::create_hard_link(victim, output);
     }},
    {"a file with content",
     [](const fs::path& output, const fs::path&) {
         fs::remove(output);
         std::ofstream(output) << "someone else's";
     }},
    {"a named pipe",
     [](const fs::path& output, const fs::path&) {
         fs::remove(output);
         // Creates a pipe readable and writable only by its owner.
         mkfifo(output.c_str(), 0600);
     }},
};

TEST(OutputFile, WhatTookTheOutputsNameAfterQueueingIsNeverWritten) {
    TempDir dir;
    // The 0.4 s clip keeps each of the four conversions short.
    ASSERT_TRUE(MakeMedia(dir / "clip.mp4", VideoSource(64, 48, 0.4) + " -c:v libx264 -preset ultrafast"));
    for (const Planted& planted : kPlanted) {
        SCOPED_TRACE(planted.name);
        const fs::path victim = dir / "victim.txt";
        const fs::path output = dir / "out.mp4";
        // Clears whatever the previous case planted; the victim is rewritten so every case starts
        // with "precious".
        fs::remove(output);
        std::ofstream(victim) << "precious";

        RecordingObserver observer;
        Converter converter;
        converter.SetObserver(&observer);
        // The first task added gets index 0, which SetOutputFile uses below.
        ASSERT_EQ(converter.AddTask((dir / "clip.mp4").string(), {}), 0) << converter.LastError();
        TOutputOptions options;
        options.OutFileName = output.string();
        options.OutVideoCodec = "mpeg4";
        options.OutNoSubtitles = true;
        ASSERT_TRUE(converter.SetOutputFile(0, options)) << converter.LastError();
        // Queueing the output has created the empty placeholder that the plant then replaces.
        ASSERT_TRUE(fs::is_regular_file(output));

        planted.plant(output, victim);
        ASSERT_TRUE(converter.Start());
        ASSERT_TRUE(observer.WaitForEnd());
        const auto ends = observer.Terminations();
        // Two terminations are recorded, and the first must be an error whose text names out.mp4.
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_TRUE(ends[0].error);
        EXPECT_NE(ends[0].errorText.find("out.mp4"), std::string::npos) << ends[0].errorText;
        std::ifstream in(victim);
        // The victim's text must be unchanged, which a write through the symbolic or hard link
        // would alter.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
        converter.SetObserver(nullptr);
        // std::filesystem::remove deletes a link itself, not its target, so the victim survives.
        fs::remove(output);
    }
}

}  // namespace
