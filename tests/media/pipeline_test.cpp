// The converter's stages (reading and decoding, picture filtering with the
// frame hook, video encoding, sound) under stop, pause, failure and a slow
// hook: no frame lost or reordered. Also the failures a user must see: a
// video that cannot be decoded, and errors that keep FFmpeg's code.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/resource.h>

#include "converter_harness.h"
#include "media_fixtures.h"
#include "platform/media/converter.h"

using namespace tessary;
using namespace media_test;
using namespace std::chrono_literals;

namespace {

// Presentation times (seconds) of the decoded pictures of the first video
// stream, in decoding order.
std::vector<double> PictureTimes(const std::filesystem::path& path) {
    std::string out = Run("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                          Quote(path.string()) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    std::vector<double> times;
    while (std::getline(lines, line)) {
        if (!line.empty() && line != "N/A") times.push_back(std::atof(line.c_str()));
    }
    return times;
}

// Every picture one frame after the one before it (25 frames a second).
void ExpectEvenlySpaced(const std::vector<double>& times) {
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i] - times[i - 1], 0.04, 0.002) << "picture " << i;
    }
}

class PipelineTest : public ConverterSuite {
protected:
    static void SetUpTestSuite() {
        // "clip.flv": two seconds, 50 pictures and the sound beside them.
        MakeClips();
        ASSERT_TRUE(MakeMedia(*dir_ / "song.mp3", AudioSource(20) + " -c:a libmp3lame -b:a 128k"));
        // Sound that decodes beside pictures that do not: every video packet
        // is scrambled.
        ASSERT_TRUE(MakeMedia(*dir_ / "sound_ok.mkv", VideoSource(64, 48, 2) + " " + AudioSource(2) +
                                                          " -c:v libx264 -preset ultrafast -c:a aac"));
        ASSERT_TRUE(MakeMedia(*dir_ / "bad_video.mkv",
                              "-i " + Quote(PathOf("sound_ok.mkv")) + " -c copy -bsf:v noise=amount=-1"));
    }
    static TOutputOptions H264(const std::string& name) {
        TOutputOptions options = Output(name);
        options.OutVideoCodec = "libx264";
        return options;
    }
};

// Damage that the decoder passes over comes with the task as its warnings;
// clean inputs, converted the usual ways, bring none. A hook that throws is
// a warning of its task too.
TEST_F(PipelineTest, WarningsComeWithTheirTaskAndACleanInputHasNone) {
    ASSERT_TRUE(MakeMedia(*dir_ / "clean.avi", VideoSource(320, 240, 3) + " " + AudioSource(3) +
                                                  " -c:v mpeg4 -c:a libmp3lame"));
    ASSERT_TRUE(MakeMedia(*dir_ / "damaged.avi",
                          "-i " + Quote(PathOf("clean.avi")) + " -c copy -bsf:v noise=amount=2000"));
    Queue("clean.avi", H264("clean.mp4"));
    Queue("damaged.avi", H264("damaged.mp4"));
    Queue("clip.flv", H264("clip.mp4"));
    TOutputOptions m4a = Output("song.m4a");
    m4a.OutAudioCodec = "aac";
    Queue("song.mp3", m4a);
    TOutputOptions hooked = H264("hooked.mp4");
    hooked.OutFrameHook = true;
    Queue("clip.flv", hooked);
    converter_.SetCustomHook([](int task, BgrBitmap&) {
        if (task == 4) throw std::runtime_error("the effect failed");
    });
    ASSERT_TRUE(converter_.Start(1)) << converter_.LastError().text;
    ASSERT_TRUE(observer_.WaitForEnd());
    const auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 6u);
    for (int task : {0, 2, 3}) {
        EXPECT_TRUE(ends[task].finished) << task;
        EXPECT_TRUE(ends[task].warnings.empty()) << task << ": " << ends[task].warnings.front();
    }
    EXPECT_TRUE(ends[1].finished) << ends[1].errorText;
    ASSERT_FALSE(ends[1].warnings.empty());
    bool fromTheDecoder = false;
    for (const std::string& line : ends[1].warnings) fromTheDecoder |= line.rfind("[mpeg4]", 0) == 0;
    EXPECT_TRUE(fromTheDecoder) << ends[1].warnings.front();
    ASSERT_FALSE(ends[4].warnings.empty());
    EXPECT_NE(ends[4].warnings.front().find("the effect failed"), std::string::npos) << ends[4].warnings.front();
    EXPECT_NE(ends[4].warnings.front().find("times"), std::string::npos) << "one line for every frame's failure";
}

// A frame hook that never returns holds its task's filter stage for good:
// the watchdog gives the task up, its worker is left behind, and the run
// goes on with the next task. When the hook returns at last, nothing more
// is reported of the task. The run shares out cores, so the abandoned task
// must give its cores back for the next one to start.
TEST_F(PipelineTest, AHookThatNeverReturnsFailsItsTaskAndTheRunGoesOn) {
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    converter_.SetStallLimit(1s);
    converter_.SetCustomHook([&](int task, BgrBitmap&) {
        if (task != 0) return;
        ++calls;
        while (!release.load()) std::this_thread::sleep_for(10ms);
    });
    TOutputOptions stuck = H264("stuck.mp4");
    stuck.OutFrameHook = true;
    Queue("clip.flv", stuck);
    TOutputOptions next = H264("next.mp4");
    next.OutFrameHook = true;
    Queue("clip.flv", next);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(converter_.Start(1, 2)) << converter_.LastError().text;
    ASSERT_TRUE(observer_.WaitForEnd(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    const auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].taskIndex, 0);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].errorText.find("made no progress"), std::string::npos) << ends[0].errorText;
    EXPECT_EQ(ends[1].taskIndex, 1);
    EXPECT_TRUE(ends[1].finished) << ends[1].errorText;
    EXPECT_EQ(PictureTimes(PathOf("next.mp4")).size(), 50u);
    EXPECT_FALSE(converter_.IsWorking());
    // The stuck hook comes back: its task stays ended, nothing more arrives.
    const std::size_t before = observer_.Events().size();
    release.store(true);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(observer_.Events().size(), before);
    EXPECT_EQ(calls.load(), 1);
}

// A stop while a stage is stuck answers within moments, not when the
// stage returns.
TEST_F(PipelineTest, StopAnswersWhileAStageIsStuck) {
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    converter_.SetStallLimit(0ms);  // no watchdog: only the stop ends it
    converter_.SetCustomHook([&](int, BgrBitmap&) {
        entered.store(true);
        while (!release.load()) std::this_thread::sleep_for(10ms);
    });
    TOutputOptions stuck = H264("stuck stop.mp4");
    stuck.OutFrameHook = true;
    Queue("clip.flv", stuck);
    Queue("clip.flv", H264("never.mp4"));
    ASSERT_TRUE(converter_.Start(1)) << converter_.LastError().text;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!entered.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(entered.load());
    const auto start = std::chrono::steady_clock::now();
    converter_.Stop(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(converter_.IsWorking());
    const auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_FALSE(ends[0].finished);
    EXPECT_FALSE(ends[1].finished);
    EXPECT_FALSE(std::filesystem::exists(PathOf("never.mp4")));
    release.store(true);
    std::this_thread::sleep_for(300ms);
}

TEST_F(PipelineTest, SlowHookSeesEveryFrameInOrderAndNothingIsLost) {
    // Each picture gets a grey that rises with the hook's call count; a lost
    // or reordered picture shows as a step down in the output.
    std::atomic<int> calls{0};
    std::atomic<int> concurrent{0}, overlapped{0};
    std::thread::id hookThread;
    std::atomic<int> threadsSeen{0};
    converter_.SetCustomHook([&](int, BgrBitmap& frame) {
        if (concurrent.fetch_add(1) != 0) ++overlapped;
        if (hookThread == std::thread::id{}) {
            hookThread = std::this_thread::get_id();
            ++threadsSeen;
        } else if (hookThread != std::this_thread::get_id()) {
            ++threadsSeen;
        }
        std::this_thread::sleep_for(15ms);
        const int grey = 20 + 4 * calls.fetch_add(1);
        std::fill(frame.data(), frame.data() + frame.size_bytes(), static_cast<std::uint8_t>(std::min(grey, 255)));
        concurrent.fetch_sub(1);
    });
    TOutputOptions out = H264("slow_hook.mp4");
    out.OutFrameHook = true;
    out.OutExtraOptions = "crf=10\r\n";
    Queue("clip.flv", out);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].finished) << ends[0].errorText;
    EXPECT_EQ(calls.load(), 50);
    EXPECT_EQ(overlapped.load(), 0) << "one call at a time";
    EXPECT_EQ(threadsSeen.load(), 1) << "one thread for the task's frames";

    std::vector<double> times = PictureTimes(out.OutFileName);
    ASSERT_EQ(times.size(), 50u);
    ExpectEvenlySpaced(times);
    EXPECT_LE(times.front(), 0.041) << "starts within a frame of the beginning";
    std::vector<double> lumas = FrameLumas(out.OutFileName);
    ASSERT_EQ(lumas.size(), 50u);
    for (std::size_t i = 1; i < lumas.size(); ++i) {
        EXPECT_GT(lumas[i], lumas[i - 1]) << "picture " << i << " out of order";
    }
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_NEAR(Number(facts, "a.duration"), 2.0, 0.1) << "the sound went on beside the slow pictures";
}

TEST_F(PipelineTest, PauseHeldForAWhileLosesNothing) {
    // Held far longer than a task may go without progress: time paused
    // does not count.
    converter_.SetStallLimit(500ms);
    TOutputOptions out = H264("held.mp4");
    Queue("long.mp4", out);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitFor(Event::Progress, 1));
    converter_.Pause();
    std::this_thread::sleep_for(300ms);  // what was under way settles
    const auto sizeBefore = std::filesystem::file_size(out.OutFileName);
    const std::size_t eventsBefore = observer_.Events().size();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(std::filesystem::file_size(out.OutFileName), sizeBefore) << "every stage holds";
    EXPECT_EQ(observer_.Events().size(), eventsBefore);
    converter_.Resume();
    ASSERT_TRUE(observer_.WaitForEnd());
    ASSERT_TRUE(observer_.Terminations()[0].finished);

    std::vector<double> times = PictureTimes(out.OutFileName);
    ASSERT_EQ(times.size(), 200u);
    ExpectEvenlySpaced(times);
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_NEAR(Number(facts, "a.duration"), 8.0, 0.1);
}

// A stop while each stage has work: a slow hook holds the filter thread, a
// sound-only task keeps the sound thread busy, a plain task the decoder and
// the encoder. Each ends promptly, unfinished and without an error, and
// leaves no unfinished output behind.
TEST_F(PipelineTest, StopDuringEachStage) {
    struct Case {
        const char* what;
        const char* input;
        const char* output;
        bool slowHook;
    };
    const Case cases[] = {
        {"filter stage (slow hook)", "long.mp4", "stop_filter.mp4", true},
        {"decoder and encoder", "long.mp4", "stop_encode.mp4", false},
        {"sound stage", "song.mp3", "stop_sound.m4a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Converter converter;
        RecordingObserver observer;
        converter.SetObserver(&observer);
        std::atomic<int> hookCalls{0};
        if (c.slowHook) {
            converter.SetCustomHook([&](int, BgrBitmap&) {
                ++hookCalls;
                std::this_thread::sleep_for(30ms);
            });
        }
        TOutputOptions out = Output(c.output);
        if (std::string(c.input) != "song.mp3") out.OutVideoCodec = "libx264";
        else out.OutAudioCodec = "aac";
        out.OutFrameHook = c.slowHook;
        ASSERT_EQ(converter.AddTask(PathOf(c.input), {}), 0);
        ASSERT_TRUE(converter.SetOutputFile(0, out)) << converter.LastError();
        ASSERT_EQ(converter.AddTask(PathOf("clip.flv"), {}), 1);
        ASSERT_TRUE(converter.SetOutputFile(1, Output(std::string(c.output) + ".next.avi")));
        ASSERT_TRUE(converter.Start(1));
        if (c.slowHook) {
            while (hookCalls.load() < 5) std::this_thread::sleep_for(5ms);
        } else {
            ASSERT_TRUE(observer.WaitFor(Event::Progress, 1));
        }
        const auto before = std::chrono::steady_clock::now();
        converter.Stop(true);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
        EXPECT_FALSE(converter.IsWorking());

        auto ends = observer.Terminations();
        ASSERT_EQ(ends.size(), 3u);
        EXPECT_FALSE(ends[0].finished);
        EXPECT_FALSE(ends[0].error) << ends[0].errorText;
        EXPECT_FALSE(ends[1].finished);
        EXPECT_EQ(ends[2].taskIndex, -1);
        EXPECT_FALSE(std::filesystem::exists(PathOf(std::string(c.output) + ".next.avi")));
        // The stopped task's unfinished output goes with it.
        EXPECT_FALSE(std::filesystem::exists(out.OutFileName));
        if (c.slowHook) {
            const int calls = hookCalls.load();
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(hookCalls.load(), calls) << "no hook call after the stop";
        }
    }
}

TEST_F(PipelineTest, FailingFilterStageEndsItsTaskAndTheRunGoesOn) {
    // The hook hands back a picture smaller than the crop: the filter stage
    // fails on its own thread.
    converter_.SetCustomHook([](int, BgrBitmap& frame) { frame.Resize(8, 8); });
    TOutputOptions failing = H264("failing.mp4");
    failing.OutFrameHook = true;
    failing.OutExtraOptions = "croptop=20\r\ncropbottom=20\r\n";
    Queue("long.mp4", failing);
    Queue("clip.flv", Output("after_failure.avi"));
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd(30s));
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_FALSE(ends[0].finished);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].errorText.find("crop"), std::string::npos) << ends[0].errorText;
    EXPECT_TRUE(ends[1].finished) << ends[1].errorText;
    EXPECT_FALSE(ends[1].error);
    EXPECT_EQ(ends[2].taskIndex, -1);
    EXPECT_EQ(PictureTimes(PathOf("after_failure.avi")).size(), 50u);
}

// A task that makes no progress (here a frame hook that hangs for a while)
// ends with the error flag once the limit has passed; the run goes on.
TEST_F(PipelineTest, StalledTaskEndsWithTheErrorFlagAndTheRunGoesOn) {
    converter_.SetStallLimit(500ms);
    std::atomic<int> calls{0};
    converter_.SetCustomHook([&](int task, BgrBitmap&) {
        if (task == 0 && ++calls == 3) std::this_thread::sleep_for(2500ms);
    });
    TOutputOptions stalled = H264("stalled.mp4");
    stalled.OutFrameHook = true;
    Queue("long.mp4", stalled);
    Queue("clip.flv", Output("after_stall.avi"));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd(60s));
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_FALSE(ends[0].finished);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].errorText.find("made no progress"), std::string::npos) << ends[0].errorText;
    EXPECT_NE(ends[0].errorText.find("long.mp4"), std::string::npos) << ends[0].errorText;
    EXPECT_EQ(ends[0].errorCode, AVERROR(ETIMEDOUT));
    EXPECT_EQ(calls.load(), 3) << "no frame after the stall was given up";
    EXPECT_TRUE(ends[1].finished) << ends[1].errorText;
    EXPECT_EQ(PictureTimes(PathOf("after_stall.avi")).size(), 50u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
}

// While it lives, every write that would make a file larger than the limit
// fails (EFBIG) as on a full disk, in whichever thread writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

// The video encoder's stage and the sound stage fail on their own threads
// when the output can no longer be written: the task ends with the error
// flag and the system's text, and the next task converts whole.
TEST_F(PipelineTest, FailingEncoderAndSoundStagesEndTheirTaskAndTheRunGoesOn) {
    ASSERT_TRUE(MakeMedia(*dir_ / "silent.mp4", VideoSource(320, 240, 8) + " -c:v libx264 -preset ultrafast"));
    struct Case {
        const char* what;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"video encoder stage", "silent.mp4", "full_video.mp4"},
        {"sound stage", "song.mp3", "full_sound.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Converter converter;
        RecordingObserver observer;
        converter.SetObserver(&observer);
        TOutputOptions big = Output(c.output);
        if (std::string(c.input) == "silent.mp4") {
            big.OutVideoCodec = "libx264";
            big.OutExtraOptions = "crf=0\r\n";  // lossless: far past the limit
        } else {
            big.OutAudioCodec = "pcm_s16le";  // 20 s of 44.1 kHz stereo: 3.5 MB
        }
        ASSERT_EQ(converter.AddTask(PathOf(c.input), {}), 0);
        ASSERT_TRUE(converter.SetOutputFile(0, big)) << converter.LastError();
        TOutputOptions next = Output(std::string(c.output) + ".next.avi");
        ASSERT_EQ(converter.AddTask(PathOf("clip.flv"), {}), 1);
        ASSERT_TRUE(converter.SetOutputFile(1, next)) << converter.LastError();
        {
            FileSizeLimit limit(256 * 1024);
            ASSERT_TRUE(converter.Start(1));
            ASSERT_TRUE(observer.WaitForEnd(60s));
        }
        auto ends = observer.Terminations();
        ASSERT_EQ(ends.size(), 3u);
        EXPECT_EQ(ends[0].taskIndex, 0);
        EXPECT_FALSE(ends[0].finished);
        EXPECT_TRUE(ends[0].error);
        EXPECT_NE(ends[0].errorText.find("File too large"), std::string::npos) << ends[0].errorText;
        EXPECT_LT(ends[0].errorCode, 0) << "FFmpeg's code travels with the text";
        EXPECT_EQ(ends[1].taskIndex, 1);
        EXPECT_TRUE(ends[1].finished) << ends[1].errorText;
        EXPECT_FALSE(ends[1].error);
        EXPECT_EQ(ends[2].taskIndex, -1);
        EXPECT_EQ(PictureTimes(next.OutFileName).size(), 50u);
    }
}

TEST_F(PipelineTest, UndecodableVideoFailsUnlessTheProfileTakesNoVideo) {
    TOutputOptions video = Output("bad_video.mp4");
    video.OutVideoCodec = "libx264";
    Queue("bad_video.mkv", video);
    TOutputOptions soundOnly = Output("bad_video_sound.m4a");
    soundOnly.OutNoVideo = true;
    soundOnly.OutAudioCodec = "aac";
    Queue("bad_video.mkv", soundOnly);
    Queue("clip.flv", Output("after_bad_video.avi"));
    testing::internal::CaptureStderr();  // the decoder's complaints
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    testing::internal::GetCapturedStderr();
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_FALSE(ends[0].finished) << "a sound-only file is no conversion of this video";
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].errorText.find("video"), std::string::npos) << ends[0].errorText;
    EXPECT_NE(ends[0].errorText.find("bad_video.mkv"), std::string::npos) << ends[0].errorText;
    EXPECT_LT(ends[0].errorCode, 0) << "FFmpeg's code travels with the text";
    // Nothing of it reached the file: no header-only file is left behind.
    EXPECT_FALSE(std::filesystem::exists(video.OutFileName));
    EXPECT_TRUE(ends[1].finished) << ends[1].errorText;
    EXPECT_NEAR(Number(ProbeFile(soundOnly.OutFileName), "a.duration"), 2.0, 0.1);
    EXPECT_TRUE(ends[2].finished) << "the run goes on";
    EXPECT_EQ(ends[3].taskIndex, -1);
}

TEST_F(PipelineTest, RefusalsKeepFfmpegsCode) {
    EXPECT_EQ(converter_.AddTask(PathOf("missing.flv"), {}), -1);
    MediaError missing = converter_.LastError();
    EXPECT_EQ(missing.ffmpegCode, AVERROR(ENOENT));
    EXPECT_NE(missing.text.find("missing.flv"), std::string::npos) << missing;

    int index = converter_.AddTask(PathOf("clip.flv"), {});
    ASSERT_EQ(index, 0);
    dir_->Write("taken.avi", "keep");
    EXPECT_FALSE(converter_.SetOutputFile(index, Output("taken.avi")));
    EXPECT_EQ(converter_.LastError().ffmpegCode, AVERROR(EEXIST));
    EXPECT_EQ(dir_->Read("taken.avi"), "keep");

    TOutputOptions badOption = Output("bad_option.avi");
    badOption.OutExtraOptions = "bogus=1\r\n";
    EXPECT_FALSE(converter_.SetOutputFile(index, badOption));
    MediaError own = converter_.LastError();
    EXPECT_EQ(own.ffmpegCode, 0) << "the layer's own refusal";
    EXPECT_NE(own.text.find("bogus"), std::string::npos) << own;
}

}  // namespace
