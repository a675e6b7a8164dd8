// Every profile of the shipped format.dat, through tessary-convert, on one
// small source: each output must be readable and hold the container and the
// codecs that the profile asks for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/output_options.h"
#include "platform/media/output_check.h"
#include "profiles/catalogue.h"
#include "profiles/quick_parameters.h"
#include "program_runner.h"
#include "test_dir.h"

namespace {

using convert_test::Lines;
using convert_test::Number;
using convert_test::ProgramResult;
using convert_test::Text;
namespace fs = std::filesystem;

// What ffprobe calls the container each extension is written in: a part of
// its format_name.
const std::map<std::string, std::string> kContainers = {
    {".mp4", "mp4"},       {".m4v", "mp4"},  {".mov", "mov"},       {".3gp", "3gp"},  {".3g2", "3g2"},
    {".m4a", "m4a"},       {".f4v", "mp4"},  {".avi", "avi"},       {".mkv", "matroska"},
    {".webm", "webm"},     {".mka", "matroska"}, {".flv", "flv"},   {".swf", "swf"},  {".wmv", "asf"},
    {".asf", "asf"},       {".wma", "asf"},  {".mpg", "mpeg"},      {".vob", "mpeg"}, {".dv", "dv"},
    {"_rv10.rm", "rm"},    {"_rv20.rm", "rm"}, {".ogg", "ogg"},     {".opus", "ogg"}, {".ts", "mpegts"},
    {".mp3", "mp3"},       {".mp2", "mp3"},  {".aac", "aac"},       {".ac3", "ac3"},  {".flac", "flac"},
    {".wav", "wav"},       {".aiff", "aiff"}, {".wv", "wv"},        {".tta", "tta"},
};

// The container of an output file name: the longest key its name ends with
// (a RealMedia name carries its encoder before the extension).
std::map<std::string, std::string>::const_iterator ContainerOf(const std::string& fileName) {
    // Among the keys the name ends with, the longest one wins; found stays at end() when none
    // matches, which the caller reports as a failure.
    auto found = kContainers.end();
    for (auto it = kContainers.begin(); it != kContainers.end(); ++it) {
        const std::string& key = it->first;
        // The size test comes first so compare is never given a position before the start of a
        // name shorter than the key.
        if (fileName.size() >= key.size() && fileName.compare(fileName.size() - key.size(), key.size(), key) == 0 &&
            (found == kContainers.end() || key.size() > found->first.size())) {
            found = it;
        }
    }
    return found;
}

// The codec ffprobe reports for each encoder name an output option can hold,
// old names included (the converter maps those onto today's encoders).
const std::map<std::string, std::string> kCodecs = {
    {"libx264", "h264"},       {"libx265", "hevc"},         {"libsvtav1", "av1"},   {"libvpx-vp9", "vp9"},
    {"libxvid", "mpeg4"},      {"mpeg4", "mpeg4"},          {"flv", "flv1"},        {"h263", "h263"},
    {"wmv2", "wmv2"},          {"wmv3", "wmv2"},            {"mpeg1video", "mpeg1video"},
    {"mpeg2video", "mpeg2video"}, {"dvvideo", "dvvideo"},   {"rv10", "rv10"},       {"rv20", "rv20"},
    {"libtheora", "theora"},   {"libfaac", "aac"},          {"aac", "aac"},         {"libmp3lame", "mp3"},
    {"mp2", "mp2"},            {"ac3", "ac3"},              {"pcm_s16le", "pcm_s16le"},
    {"pcm_s16be", "pcm_s16be"}, {"wmav2", "wmav2"},         {"wma7", "wmav2"},      {"libvorbis", "vorbis"},
    {"libopus", "opus"},       {"alac", "alac"},            {"flac", "flac"},       {"wavpack", "wavpack"},
    {"tta", "tta"},
};

// Converts a 2-second source with every catalogue profile and checks each file against what
// BuildOutputOptions predicts for the same task, collecting the names of profiles whose checks
// failed.
TEST(AllProfiles, EveryShippedProfileConverts) {
    TempDir dir;
    const fs::path program = dir / "tessary-convert";
    // The tool and format.dat are copied into one temporary folder, the layout the converter is
    // run from.
    fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", program);
    fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "format.dat", dir / "format.dat");
    const fs::path source = dir / "source.mp4";
    // A 2-second 320x240 test picture at 25 fps with a stereo 440 Hz tone, encoded as H.264 and
    // AAC.
    ASSERT_TRUE(convert_test::MakeMedia(
        source,
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a", "aac"},
        dir.path()));

    tessary::Catalogue catalogue;
    // User.ini is named here but never written into the folder.
    const auto loaded = catalogue.Load(dir / "format.dat", dir / "User.ini");
    ASSERT_TRUE(loaded.ok()) << loaded.detail;
    const ProgramResult list = convert_test::RunProgram(program.string(), {"--list-profiles"}, dir.path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The program must list as many profiles as the catalogue holds, so the index k below means
    // the same profile on both sides.
    ASSERT_EQ(Lines(list.out).size(), static_cast<std::size_t>(catalogue.size()));

    std::vector<std::string> failing;
    for (int k = 0; k < catalogue.size(); ++k) {
        const tessary::TFormat& profile = catalogue.Profile(k);
        SCOPED_TRACE(std::to_string(k) + " " + profile.Name);
        // Google Test records a test part for each failed assertion, so comparing this count after
        // the body tells whether this profile added a failure.
        const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()
                                               ->total_part_count();

        // What the options builder makes of this profile for this source.
        tessary::TTree task;
        // The task is filled as a probe of the source would fill it: a 320x240 picture with sound,
        // 2000000 microseconds (2 s) long.
        task.SourcePath = task.OutputPath = source.string();
        task.HasVideo = task.HasAudio = true;
        task.SourceWidth = 320;
        task.SourceHeight = 240;
        task.Duration = 2000000;
        task.AudioVolume = -1;
        ASSERT_TRUE(tessary::ApplyProfileToTask(task, profile, k));
        tessary::OutputContext context;
        context.outputFolder = dir.path().string();
        // The options give the output file name, the codecs and the frame rate this profile should
        // produce, which the checks below compare against the converted file.
        const auto options = tessary::BuildOutputOptions(task, context);
        ASSERT_TRUE(options.has_value());

        const fs::path out = dir / ("out" + std::to_string(k));
        const ProgramResult result = convert_test::RunProgram(
            program.string(), {"--profile", std::to_string(k), "--output", out.string(), source.string()},
            dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto lines = Lines(result.out);
        // The further checks need exactly one printed path that exists; otherwise the else branch
        // records the failure.
        if (result.exitCode == 0 && lines.size() == 1 && fs::exists(lines.front())) {
            const fs::path output = lines.front();
            EXPECT_EQ(output.parent_path(), out);
            const auto facts = convert_test::Probe(output, dir.path());

            // The container is taken from the name the options builder chose, since a RealMedia
            // name holds its encoder before .rm.
            const auto container = ContainerOf(options->OutFileName);
            if (container == kContainers.end()) {
                ADD_FAILURE() << "no container known for " << options->OutFileName;
            } else {
                EXPECT_NE(Text(facts, "format.format_name").find(container->second), std::string::npos)
                    << Text(facts, "format.format_name");
            }
            // Some containers (SWF) state no duration; the decode below
            // reads them to their end.
            if (Text(facts, "format.duration") != "N/A") {
                // A 2-second source must give more than 1.5 seconds.
                EXPECT_GT(Number(facts, "format.duration"), 1.5);
            }

            // A profile that writes no video must leave no video stream; any other must have one,
            // at the profile's own width and height.
            if (options->OutNoVideo) {
                EXPECT_EQ(Text(facts, "v.count"), "0");
            } else {
                EXPECT_EQ(Text(facts, "v.count"), "1");
                EXPECT_EQ(Number(facts, "v.width"), profile.Width);
                EXPECT_EQ(Number(facts, "v.height"), profile.Height);
                // An empty encoder name leaves the codec unchecked.
                if (!options->OutVideoCodec.empty()) {
                    const auto codec = kCodecs.find(options->OutVideoCodec);
                    if (codec == kCodecs.end()) {
                        ADD_FAILURE() << "no codec known for encoder " << options->OutVideoCodec;
                    } else {
                        EXPECT_EQ(Text(facts, "v.codec_name"), codec->second);
                    }
                }
            }
            // The source has sound, so every profile's output must hold one audio stream.
            EXPECT_EQ(Text(facts, "a.count"), "1");
            if (!options->OutAudioCodec.empty()) {
                const auto codec = kCodecs.find(options->OutAudioCodec);
                if (codec == kCodecs.end()) {
                    ADD_FAILURE() << "no codec known for encoder " << options->OutAudioCodec;
                } else {
                    EXPECT_EQ(Text(facts, "a.codec_name"), codec->second);
                }
            }

            // The read-back check passes every profile's output.
            tessary::ExpectedOutput expected;
            expected.video = !options->OutNoVideo;
            expected.audio = true;
            expected.durationUs = task.Duration;
            // The frame rate string becomes a rational in thousandths: "29.97" gives 29970/1000
            // and "25" gives 25000/1000; an empty or non-numeric string gives 0 and leaves the
            // expected rate unset.
            const double rate = options->OutFrameRate.empty() ? 0 : std::atof(options->OutFrameRate.c_str());
            if (rate > 0) {
                expected.frameRateNum = static_cast<int>(rate * 1000 + 0.5);
                expected.frameRateDen = 1000;
            }
            const auto check = tessary::CheckOutput(output.string(), expected);
            EXPECT_TRUE(check.ok) << check.reason;

            // Readable to its end.
            const ProgramResult decode = convert_test::RunProgram(
                "ffmpeg", {"-nostdin", "-v", "error", "-i", output.string(), "-f", "null", "-"}, dir.path());
            // Decoding the whole file into FFmpeg's null output must end with exit code 0.
            EXPECT_EQ(decode.exitCode, 0) << decode.err;
            // Each output is deleted once checked.
            fs::remove(output);
        } else {
            ADD_FAILURE() << "no output: " << result.out;
        }
        // A changed count means this profile failed at least one check.
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() !=
            failuresBefore) {
            failing.push_back(std::to_string(k) + " " + profile.Name);
        }
    }
    // The failing profiles are printed together after the loop, in catalogue order.
    for (const auto& name : failing) std::cout << "failing profile: " << name << "\n";
}

}  // namespace
