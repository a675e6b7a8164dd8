// The converter as an engine: tasks, notifications, pause, stop, failures,
// the frame hook, refused outputs and the placeholders of outputs.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "converter_harness.h"
#include "media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/converter_qt.h"
#include "platform/media/probe.h"

using namespace tessary;
using namespace media_test;
using namespace std::chrono_literals;

namespace {

class EngineTest : public ConverterSuite {
protected:
    // Runs once before the suite's first test, so the bad inputs written here exist for every
    // test; MakeClips has to come first because the truncated file is cut from the clip.flv it
    // leaves in the directory.
    static void SetUpTestSuite() {
        MakeClips();
        // An empty file and a text file with a video extension are the inputs that
        // BadInputsAreRefused expects AddTask to turn down.
        dir_->Write("empty.mp4", "");
        dir_->Write("text.avi", "This is plainly not a video file.\n");
        // The first part of a file cut off in the middle.
        std::string whole = dir_->Read("clip.flv");
        // Half the bytes of clip.flv: the start is readable and the rest is gone, which
        // AFailingTaskInTheMiddleDoesNotStopTheRun uses as an input that may convert in part or
        // fail.
        dir_->Write("truncated.flv", whole.substr(0, whole.size() / 2));
    }
};

// Two tasks on one worker: the first re-encodes long.mp4 with x264 while previews are on, and the
// second is cut by OutDuration. Because Start(1) runs them one after the other, terminations come
// in index order and are followed by the run's own termination with index -1.
TEST_F(EngineTest, NotificationsComeInOrderWithTheFinalOneLast) {
    TOutputOptions first = Output("order0.mp4");
    first.OutVideoCodec = "libx264";
    first.OutVideoPreset = "libx264-default";
    Queue("long.mp4", first);
    TOutputOptions second = Output("order1.flv");
    second.OutDuration = 1000000;
    Queue("clip.flv", second);
    converter_.SetPreviewBitmap(true);
    ASSERT_TRUE(converter_.Start(1));
    // IsWorking is checked on both sides of the wait: true as soon as Start returns and false once
    // the run is over.
    EXPECT_TRUE(converter_.IsWorking());
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_FALSE(converter_.IsWorking());

    std::vector<Event> events = observer_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::Terminate);
    EXPECT_EQ(events.back().taskIndex, -1);
    // Three terminations: one for each of the two tasks and a last one for the whole run.
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].taskIndex, 0);
    EXPECT_EQ(ends[1].taskIndex, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ends[i].finished);
        EXPECT_FALSE(ends[i].error) << ends[i].errorText;
    }

    // Progress and previews of a task come before its end, never after it.
    int ended = -1;
    int progressOfFirst = 0, previewsOfFirst = 0;
    for (const Event& e : events) {
        if (e.kind == Event::Terminate) {
            ended = std::max(ended, e.taskIndex);
            continue;
        }
        EXPECT_GT(e.taskIndex, ended) << "a notification after its task ended";
        if (e.taskIndex == 0 && e.kind == Event::Progress) {
            ++progressOfFirst;
            // The total comes from long.mp4's own length of 8000000 µs. The current position may
            // overshoot it by at most 100000 µs of slack.
            EXPECT_EQ(e.totalUs, 8000000);
            EXPECT_GE(e.currentUs, 0);
            EXPECT_LE(e.currentUs, e.totalUs + 100000);
        }
        if (e.taskIndex == 1 && e.kind == Event::Progress) {
            // OutDuration of 1000000 replaces the clip's own length as the total that task 1
            // reports.
            EXPECT_EQ(e.totalUs, 1000000);
        }
        if (e.kind == Event::Preview && e.taskIndex == 0) {
            ++previewsOfFirst;
            // Previews of long.mp4 arrive at 320x240.
            EXPECT_EQ(e.previewWidth, 320);
            EXPECT_EQ(e.previewHeight, 240);
        }
    }
    EXPECT_GE(progressOfFirst, 1);
    EXPECT_GE(previewsOfFirst, 1);
    // OutputOptions returns the options stored for a task, and the file name comes back as it was
    // given.
    EXPECT_EQ(converter_.OutputOptions(1).OutFileName, second.OutFileName);
}

// Three tasks on two workers may finish in any order, so the task terminations are compared as a
// set. Only the run's final termination is pinned to the last place.
TEST_F(EngineTest, SeveralTasksAtOnce) {
    for (const char* name : {"many0.avi", "many1.flv", "many2.mp4"}) Queue("clip.flv", Output(name));
    ASSERT_TRUE(converter_.Start(2));
    ASSERT_TRUE(observer_.WaitForEnd());
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 4u);
    std::set<int> finished;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ends[i].finished) << ends[i].errorText;
        finished.insert(ends[i].taskIndex);
    }
    EXPECT_EQ(finished, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(ends[3].taskIndex, -1);
}

// With Start(2, 2) the test expects the two sound-only tasks to overlap and each x264 task to run
// with nothing else. Both orderings are read from where events stand in the recorded list.
TEST_F(EngineTest, ACoreBudgetRunsSoundTasksSideBySideAndThreadedEncodersAlone) {
    // Two sound-only tasks (a core each), then two x264 tasks (every core).
    for (const char* name : {"budget0.m4a", "budget1.m4a"}) {
        TOutputOptions out = Output(name);
        out.OutNoVideo = true;
        Queue("long.mp4", out);
    }
    for (const char* name : {"budget2.mp4", "budget3.mp4"}) {
        TOutputOptions out = Output(name);
        out.OutVideoCodec = "libx264";
        out.OutVideoPreset = "libx264-default";
        Queue("long.mp4", out);
    }
    ASSERT_TRUE(converter_.Start(2, 2));
    ASSERT_TRUE(observer_.WaitForEnd());

    // Where each task's first notification and its end stand in the events.
    const std::vector<Event> events = observer_.Events();
    // Both tables start at events.size(), meaning "not seen". A task that never notifies would
    // keep that value and fail the ordering checks below.
    std::vector<std::size_t> first(4, events.size()), end(4, events.size());
    for (std::size_t at = 0; at < events.size(); ++at) {
        const int task = events[at].taskIndex;
        // The run's final termination has index -1 and belongs to no task.
        if (task < 0 || task > 3) continue;
        const auto slot = static_cast<std::size_t>(task);
        first[slot] = std::min(first[slot], at);
        if (events[at].kind == Event::Terminate) {
            end[slot] = at;
            EXPECT_TRUE(events[at].finished) << task << ": " << events[at].errorText;
        }
    }
    // Task 1 notifying before task 0 ended shows they overlapped. Task 2's first event coming
    // after both sound tasks ended, and task 3's after task 2 ended, shows the x264 tasks waited.
    EXPECT_LT(first[1], end[0]) << "the sound tasks ran side by side";
    EXPECT_GT(first[2], std::max(end[0], end[1])) << "an x264 task waits for the cores";
    EXPECT_GT(first[3], end[2]) << "the x264 tasks ran one after the other";
}

TEST_F(EngineTest, PreviewsOnlyWhileSwitchedOn) {
    Queue("long.mp4", Output("nopreview.avi"));
    converter_.SetPreviewBitmap(false);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    // With previews switched off, not a single Preview event is recorded for the whole run.
    for (const Event& e : observer_.Events()) EXPECT_NE(e.kind, Event::Preview);
}

TEST_F(EngineTest, PauseHoldsTheWorkAndResumeFinishesIt) {
    TOutputOptions out = Output("paused.mp4");
    out.OutVideoCodec = "libx264";
    // Pause is called right after Start, before the encoder has gone far, so most of the 8 s input
    // is left for after Resume.
    Queue("long.mp4", out);
    ASSERT_TRUE(converter_.Start(1));
    converter_.Pause();
    EXPECT_TRUE(converter_.IsPaused());
    std::this_thread::sleep_for(300ms);
    // The size is read after a 300 ms settle and compared after 700 ms more. file_size throws if
    // the file is absent, so this relies on an accepted output existing from SetOutputFile on.
    auto sizeBefore = std::filesystem::file_size(out.OutFileName);
    std::size_t eventsBefore = observer_.Events().size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(std::filesystem::file_size(out.OutFileName), sizeBefore) << "nothing written while paused";
    EXPECT_EQ(observer_.Events().size(), eventsBefore);
    // A paused converter still counts as working, and no events arrive while it is held.
    EXPECT_TRUE(converter_.IsWorking());
    converter_.Resume();
    EXPECT_FALSE(converter_.IsPaused());
    ASSERT_TRUE(observer_.WaitForEnd());
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].finished);
    // The output still lasts about 8 s, so pausing and resuming dropped nothing.
    EXPECT_NEAR(Number(ProbeFile(out.OutFileName), "format.duration"), 8.0, 0.2);
}

// A stop leaves no file cut short under a finished name: the task under way
// deletes what it wrote, the tasks not started their empty placeholders.
TEST_F(EngineTest, StopReportsEveryUnfinishedTaskAndLeavesNoFiles) {
    TOutputOptions running = Output("stop0.mp4");
    running.OutVideoCodec = "libx264";
    running.OutVideoPreset = "libx264-default";
    Queue("long.mp4", running);
    Queue("clip.flv", Output("stop1.flv"));
    Queue("clip.flv", Output("stop2.avi"));
    // The placeholder of an accepted output exists before Start is called. That is why the stop
    // below has to delete the outputs of tasks that never began.
    ASSERT_TRUE(std::filesystem::exists(PathOf("stop2.avi"))) << "an accepted output exists at once";
    ASSERT_TRUE(converter_.Start(1));
    // Waiting for the first progress makes sure task 0 has begun writing before the stop.
    ASSERT_TRUE(observer_.WaitFor(Event::Progress, 1));
    // Pausing first keeps the output from growing between reading its size and stopping. The
    // error_code overload reads the size without throwing if the file is not there.
    converter_.Pause();
    std::error_code error;
    const auto written = std::filesystem::file_size(running.OutFileName, error);
    // Stop(true) returns with the run over: IsWorking is already false and all four terminations
    // are already recorded when it returns.
    converter_.Stop(true);
    EXPECT_FALSE(converter_.IsWorking());

    auto ends = observer_.Terminations();
    // Every stopped task reports neither finished nor error, and then the run's -1 termination
    // follows.
    ASSERT_EQ(ends.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ends[i].taskIndex, i);
        EXPECT_FALSE(ends[i].finished);
        EXPECT_FALSE(ends[i].error);
    }
    EXPECT_EQ(ends[3].taskIndex, -1);
    // Beyond the container's header the stop says what became of the output.
    if (written > 1024) {
        EXPECT_TRUE(ends[0].outputRemoved) << written;
    }
    EXPECT_FALSE(ends[1].outputRemoved) << "an empty placeholder is no output";
    EXPECT_FALSE(std::filesystem::exists(running.OutFileName));
    EXPECT_FALSE(std::filesystem::exists(PathOf("stop1.flv")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("stop2.avi")));

    // The tasks stay queued until cleared; clearing now works.
    EXPECT_EQ(converter_.TaskCount(), 3);
    EXPECT_NO_THROW(converter_.ClearTasks());
    EXPECT_EQ(converter_.TaskCount(), 0);
}

// Only the file the converter created goes: a file that took the output's
// name while the task ran (the user moved the partial output away and put
// another in its place) stays.
TEST_F(EngineTest, StopDeletesOnlyTheFileTheConverterCreated) {
    TOutputOptions running = Output("moved_away.mp4");
    running.OutVideoCodec = "libx264";
    running.OutVideoPreset = "libx264-default";
    Queue("long.mp4", running);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitFor(Event::Progress, 1));
    // The partial output is renamed away and a different file is put under its name. The stop must
    // leave that file alone and report outputRemoved false, and the test removes the renamed
    // partial itself.
    std::filesystem::rename(running.OutFileName, PathOf("moved_away.partial"));
    dir_->Write("moved_away.mp4", "the user's own file");
    converter_.Stop(true);
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[0].outputRemoved);
    EXPECT_EQ(dir_->Read("moved_away.mp4"), "the user's own file");
    std::filesystem::remove(PathOf("moved_away.partial"));
}

TEST_F(EngineTest, ContainerWhoseDurationLies) {
    // An FLV whose header says it lasts half a second; it lasts eight.
    std::string bytes;
    {
        // The clip is made in a separate TempDir so that only the patched copy lands in the
        // fixture's directory.
        TempDir made;
        ASSERT_TRUE(MakeMedia(made / "liar.flv", VideoSource(160, 120, 8) + " " + AudioSource(8, 22050) + " -c:v flv -c:a libmp3lame"));
        bytes = made.Read("liar.flv");
    }
    // The first "duration" in the bytes is the header's metadata key. The value bytes just after
    // it are overwritten in place, eight for eight, so the file keeps its length.
    auto at = bytes.find("duration");
    ASSERT_NE(at, std::string::npos);
    const unsigned char half[8] = {0x3F, 0xE0, 0, 0, 0, 0, 0, 0};  // 0.5 as a big-endian double
    bytes.replace(at + 9, 8, reinterpret_cast<const char*>(half), 8);
    dir_->Write("liar.flv", bytes);
    Probe probe;
    ASSERT_TRUE(probe.Open(PathOf("liar.flv")));
    // The probe believes the header and reports 500000 µs, although the streams last 8 s.
    ASSERT_EQ(probe.Facts().durationUs, 500000);

    Queue("liar.flv", Output("liar.mp4"));
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_TRUE(observer_.Terminations()[0].finished);
    for (const Event& e : observer_.Events()) {
        if (e.kind == Event::Progress) {
            // Progress keeps the header's total, and the current position is held at or below it
            // even though decoding runs on to 8 s. The output still comes out at about 8 s.
            EXPECT_EQ(e.totalUs, 500000);
            EXPECT_LE(e.currentUs, e.totalUs);
        }
    }
    EXPECT_NEAR(Number(ProbeFile(PathOf("liar.mp4")), "format.duration"), 8.0, 0.2);
}

TEST_F(EngineTest, StopWhilePaused) {
    Queue("long.mp4", Output("paused_stop.avi"));
    Queue("clip.flv", Output("paused_stop.flv"));
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitFor(Event::Progress, 1));
    converter_.Pause();
    std::this_thread::sleep_for(100ms);
    converter_.Stop(true);
    EXPECT_FALSE(converter_.IsWorking());
    // A stop during a pause also clears the paused state, so IsPaused is false afterwards.
    EXPECT_FALSE(converter_.IsPaused());
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_FALSE(ends[0].finished);
    EXPECT_FALSE(ends[1].finished);
    EXPECT_EQ(ends[2].taskIndex, -1);
    // Neither the task under way nor the one after it leaves a file.
    EXPECT_FALSE(std::filesystem::exists(PathOf("paused_stop.avi")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("paused_stop.flv")));
}

TEST_F(EngineTest, ClearTasksRefusesWhileWorking) {
    Queue("long.mp4", Output("busy.avi"));
    ASSERT_TRUE(converter_.Start(1));
    // While a run is under way ClearTasks throws std::runtime_error with this exact text,
    // RemoveTask returns false and a second Start is refused. After the stop, the one task is
    // still queued.
    try {
        converter_.ClearTasks();
        ADD_FAILURE() << "ClearTasks did not refuse";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot ClearTasks while working.");
    }
    EXPECT_FALSE(converter_.RemoveTask(0));
    EXPECT_FALSE(converter_.Start(1)) << "already running";
    converter_.Stop(true);
    EXPECT_EQ(converter_.TaskCount(), 1);
}

TEST_F(EngineTest, AFailingTaskInTheMiddleDoesNotStopTheRun) {
    // vanishing.flv is queued while it exists, because AddTask refuses missing files, and then
    // removed before Start. Its task can therefore only fail at run time.
    std::filesystem::copy_file(PathOf("clip.flv"), PathOf("vanishing.flv"));
    Queue("clip.flv", Output("run0.avi"));
    Queue("vanishing.flv", Output("run1.avi"));
    Queue("truncated.flv", Output("run2.avi"));
    Queue("clip.flv", Output("run3.avi"));
    std::filesystem::remove(PathOf("vanishing.flv"));
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_TRUE(ends[0].finished);
    EXPECT_FALSE(ends[1].finished);
    EXPECT_TRUE(ends[1].error);
    // The error text names the input that could not be opened.
    EXPECT_NE(ends[1].errorText.find("vanishing.flv"), std::string::npos) << ends[1].errorText;
    EXPECT_FALSE(std::filesystem::exists(PathOf("run1.avi"))) << "no empty file left by a failure";
    // A cut file converts what can be read, or fails; either way the run goes on.
    EXPECT_NE(ends[2].finished, ends[2].error);
    if (ends[2].finished) {
        double seconds = Number(ProbeFile(PathOf("run2.avi")), "format.duration");
        EXPECT_GT(seconds, 0.2);
        EXPECT_LT(seconds, 1.9);
    }
    EXPECT_TRUE(ends[3].finished);
    EXPECT_FALSE(ends[3].error);
    EXPECT_EQ(ends[4].taskIndex, -1);
}

TEST_F(EngineTest, FrameHookChangesWhatIsEncoded) {
    std::atomic<int> calls{0};
    std::atomic<int> badSize{0};
    std::atomic<int> niceInHook{-100};
    // The hook runs under Idle priority and records the nice value of the thread that calls it.
    // Passing the thread id from SYS_gettid to getpriority reads that one thread's value on Linux.
    converter_.SetThreadPriority(ThreadPriority::Idle);
    converter_.SetCustomHook([&](int taskIndex, BgrBitmap& frame) {
        ++calls;
        // Any call for another task, or with a picture other than clip.flv's 160x120, is counted
        // as wrong.
        if (taskIndex != 0 || frame.width() != 160 || frame.height() != 120) ++badSize;
        niceInHook = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        // Setting every byte to 255 paints the frame white, which the luma checks below detect in
        // the output.
        std::fill(frame.data(), frame.data() + frame.size_bytes(), 255);
    });
    TOutputOptions hooked = Output("white.mp4");
    hooked.OutVideoCodec = "libx264";
    hooked.OutFrameHook = true;
    hooked.OutFrameSize = "80x60";  // the hook sees the picture before scaling
    Queue("clip.flv", hooked);
    TOutputOptions plain = Output("plain.mp4");
    plain.OutVideoCodec = "libx264";
    Queue("clip.flv", plain);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    // Fifty calls in total: the plain task, which leaves OutFrameHook unset, gets none.
    EXPECT_EQ(calls.load(), 50) << "once per decoded frame, only for the task that asks";
    EXPECT_EQ(badSize.load(), 0);
    EXPECT_EQ(niceInHook.load(), 19) << "the filter thread that calls the hook takes the worker's priority";
    // The hooked output averages above 230 luma, while the untouched one stays below 200.
    EXPECT_GT(AverageLuma(hooked.OutFileName), 230);
    EXPECT_LT(AverageLuma(plain.OutFileName), 200);
}

TEST_F(EngineTest, HookSeesRotatedVideoUpright) {
    // A 64x48 clip lasting one second is copied with a 90 degree rotation. Every one of its 25
    // frames should reach the hook as 48x64, and the output should keep that upright size.
    ASSERT_TRUE(MakeMedia(*dir_ / "lying.mp4", VideoSource(64, 48, 1) + " -c:v libx264 -preset ultrafast"));
    ASSERT_TRUE(MakeRotatedCopy(PathOf("lying.mp4"), *dir_ / "standing.mp4", 90));
    std::atomic<int> upright{0}, other{0};
    converter_.SetCustomHook([&](int, BgrBitmap& frame) {
        (frame.width() == 48 && frame.height() == 64 ? upright : other)++;
    });
    TOutputOptions out = Output("standing_out.mp4");
    out.OutFrameHook = true;
    Queue("standing.mp4", out);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(upright.load(), 25);
    EXPECT_EQ(other.load(), 0);
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 48);
    EXPECT_EQ(Number(facts, "v.height"), 64);
}

TEST_F(EngineTest, HookDetachedDuringATaskIsCalledNoMore) {
    std::atomic<int> calls{0};
    // The hook detaches itself during its first call. Exactly one call is expected, and the task
    // still finishes, so detaching from the calling thread must be allowed.
    converter_.SetCustomHook([&](int, BgrBitmap&) {
        ++calls;
        converter_.SetCustomHook(nullptr);
    });
    TOutputOptions hooked = Output("detached.avi");
    hooked.OutFrameHook = true;
    Queue("clip.flv", hooked);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_TRUE(observer_.Terminations()[0].finished);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(EngineTest, ThrowingHookLeavesFramesUnchanged) {
    // The hook paints the frame white and then throws. The encoded frames must match the unhooked
    // output to within 2.0 luma, so the painting must not reach the encoder.
    converter_.SetCustomHook([](int, BgrBitmap& frame) {
        std::fill(frame.data(), frame.data() + frame.size_bytes(), 255);
        throw std::runtime_error("boom");
    });
    TOutputOptions hooked = Output("thrown.mp4");
    hooked.OutVideoCodec = "libx264";
    hooked.OutFrameHook = true;
    Queue("clip.flv", hooked);
    TOutputOptions plain = Output("unhooked.mp4");
    plain.OutVideoCodec = "libx264";
    Queue("clip.flv", plain);
    ASSERT_TRUE(converter_.Start(1));
    ASSERT_TRUE(observer_.WaitForEnd());
    auto ends = observer_.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_TRUE(ends[0].finished);
    // The failure is the task's warning, not lost on standard error.
    ASSERT_FALSE(ends[0].warnings.empty());
    // rfind with position 0 only matches at the start, so this checks that the first warning
    // begins with the given text.
    EXPECT_EQ(ends[0].warnings.front().rfind("Error occurs OnCustomHook: boom", 0), 0u) << ends[0].warnings.front();
    EXPECT_TRUE(ends[1].warnings.empty());
    EXPECT_NEAR(AverageLuma(hooked.OutFileName), AverageLuma(plain.OutFileName), 2.0);
}

TEST_F(EngineTest, BadInputsAreRefused) {
    for (const char* name : {"empty.mp4", "text.avi", "missing.flv"}) {
        // Each refused AddTask returns -1, sets LastError and adds nothing, so TaskCount stays at
        // 0.
        EXPECT_EQ(converter_.AddTask(PathOf(name), {}), -1) << name;
        EXPECT_FALSE(converter_.LastError().empty());
    }
    EXPECT_EQ(converter_.TaskCount(), 0);
    int index = converter_.AddTask(PathOf("clip.flv"), {});
    ASSERT_EQ(index, 0);
    // AddInputFile refuses a bad file for an existing task, and it refuses index 5 when only index
    // 0 exists.
    EXPECT_FALSE(converter_.AddInputFile(index, PathOf("text.avi"), {}));
    EXPECT_FALSE(converter_.AddInputFile(5, PathOf("clip.flv"), {}));
    TInputOptions forced;
    forced.InFormat = "nosuchdemuxer";
    // A forced input format that names no demuxer is refused even when the file itself is good.
    EXPECT_EQ(converter_.AddTask(PathOf("clip.flv"), forced), -1);
}

TEST_F(EngineTest, OutputsWithBadOptionsAreRefusedAndNotCreated) {
    int index = converter_.AddTask(PathOf("clip.flv"), {});
    ASSERT_EQ(index, 0);
    dir_->Write("existing.avi", "keep me");
    struct Case {
        const char* what;
        std::function<void(TOutputOptions&)> change;
    };
    const Case cases[] = {
        {"unknown muxer", [](TOutputOptions& o) { o.OutFormat = "nosuchformat"; }},
        {"muxer that names its own files", [](TOutputOptions& o) { o.OutFileName = PathOf("frame%03d.jpg"); }},
        {"no muxer for the name", [](TOutputOptions& o) { o.OutFileName = PathOf("out.nosuchext"); }},
        {"unknown video encoder", [](TOutputOptions& o) { o.OutVideoCodec = "nosuchcodec"; }},
        {"audio encoder as video", [](TOutputOptions& o) { o.OutVideoCodec = "libmp3lame"; }},
        {"unknown audio encoder", [](TOutputOptions& o) { o.OutAudioCodec = "nosuchcodec"; }},
        {"frame rate", [](TOutputOptions& o) { o.OutFrameRate = "fast"; }},
        {"frame size", [](TOutputOptions& o) { o.OutFrameSize = "12"; }},
        {"aspect", [](TOutputOptions& o) { o.OutAspect = "wide"; }},
        {"crop wider than the picture", [](TOutputOptions& o) { o.OutExtraOptions = "cropleft=100\r\ncropright=60\r\n"; }},
        {"crop value", [](TOutputOptions& o) { o.OutExtraOptions = "croptop=-4\r\n"; }},
        {"unknown option", [](TOutputOptions& o) { o.OutExtraOptions = "bogus=1\r\n"; }},
        {"unknown preset", [](TOutputOptions& o) { o.OutVideoPreset = "libx264-nosuch"; }},
        {"tag", [](TOutputOptions& o) { o.OutVideoTag = "DIV"; }},
        {"existing file", [](TOutputOptions& o) { o.OutFileName = PathOf("existing.avi"); }},
        {"missing folder", [](TOutputOptions& o) { o.OutFileName = PathOf("no/such/folder/out.avi"); }},
        {"folder nobody may write, not even root", [](TOutputOptions& o) { o.OutFileName = "/proc/tessary-out.avi"; }},
        {"no name", [](TOutputOptions& o) { o.OutFileName.clear(); }},
    };
    // Each case changes a fresh Output("refused.avi"). SetOutputFile must return false and set
    // LastError, and no file may be left under the attempted name. The exception is existing.avi,
    // which must keep its content instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOutputOptions out = Output("refused.avi");
        c.change(out);
        EXPECT_FALSE(converter_.SetOutputFile(index, out));
        EXPECT_FALSE(converter_.LastError().empty());
        if (out.OutFileName != PathOf("existing.avi")) {
            EXPECT_FALSE(!out.OutFileName.empty() && std::filesystem::exists(out.OutFileName));
        }
    }
    EXPECT_EQ(dir_->Read("existing.avi"), "keep me");

    // Root ignores the directory's mode bits, so the locked case only runs for other users. Mode
    // 0500 allows reading and entering but not writing, and 0700 is restored so the directory can
    // be cleaned up.
    if (geteuid() != 0) {
        std::filesystem::create_directory(PathOf("locked"));
        chmod(PathOf("locked").c_str(), 0500);
        EXPECT_FALSE(converter_.SetOutputFile(index, Output("locked/out.avi")));
        chmod(PathOf("locked").c_str(), 0700);
    }
    // Old option names that are fine.
    TOutputOptions fine = Output("fine.avi");
    // Crop values of zero, balanced top and bottom crops and g=12 are all accepted.
    fine.OutExtraOptions = "croptop=10\r\ncropbottom=10\r\ncropleft=0\r\ncropright=0\r\ng=12\r\n";
    EXPECT_TRUE(converter_.SetOutputFile(index, fine)) << converter_.LastError();
}

TEST_F(EngineTest, PlaceholdersOfOutputsNeverStartedAreRemoved) {
    int a = Queue("clip.flv", Output("hold_a.avi"));
    int b = Queue("clip.flv", Output("hold_b.avi"));
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    EXPECT_TRUE(std::filesystem::exists(PathOf("hold_a.avi")));
    EXPECT_EQ(std::filesystem::file_size(PathOf("hold_a.avi")), 0u);
    // The name is taken: a second task cannot have it.
    int c = converter_.AddTask(PathOf("clip.flv"), {});
    EXPECT_FALSE(converter_.SetOutputFile(c, Output("hold_a.avi")));

    // Removing task 0 deletes its placeholder, and the later tasks move down by one, so hold_b.avi
    // is now at index 0.
    EXPECT_TRUE(converter_.RemoveTask(a));
    EXPECT_FALSE(std::filesystem::exists(PathOf("hold_a.avi")));
    EXPECT_EQ(converter_.TaskCount(), 2);
    EXPECT_EQ(converter_.OutputOptions(0).OutFileName, PathOf("hold_b.avi"));
    // RemoveTask(7) is out of range and returns false. After ClearTasks the queue is empty, and
    // Start refuses to run.
    EXPECT_FALSE(converter_.RemoveTask(7));
    converter_.ClearTasks();
    EXPECT_FALSE(std::filesystem::exists(PathOf("hold_b.avi")));
    EXPECT_EQ(converter_.TaskCount(), 0);
    EXPECT_FALSE(converter_.Start(1)) << "nothing to start";

    // Queued but never started when the converter goes.
    {
        // Destroying a converter whose task never started also removes that task's placeholder.
        Converter other;
        ASSERT_EQ(other.AddTask(PathOf("clip.flv"), {}), 0);
        ASSERT_TRUE(other.SetOutputFile(0, Output("hold_c.avi")));
        EXPECT_TRUE(std::filesystem::exists(PathOf("hold_c.avi")));
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("hold_c.avi")));
}

TEST_F(EngineTest, ConverterStoppedByItsDestructorWhileWorking) {
    auto converter = std::make_unique<Converter>();
    RecordingObserver observer;
    converter->SetObserver(&observer);
    int index = converter->AddTask(PathOf("long.mp4"), {});
    ASSERT_EQ(index, 0);
    ASSERT_TRUE(converter->SetOutputFile(index, Output("destroyed.mp4")));
    ASSERT_TRUE(converter->Start(1));
    // Resetting the converter stops and joins the worker before the observer goes. Afterwards two
    // terminations are recorded: the task's and the run's.
    converter.reset();  // stops and joins the worker before the observer goes
    auto ends = observer.Terminations();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends.back().taskIndex, -1);
}

// The Qt adapter delivers on the thread it lives on, in order, without a display.
TEST_F(EngineTest, QtAdapterDeliversOnTheOwnersThread) {
    int argc = 1;
    char name[] = "media_engine_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // An application is created only if none exists yet, because either Qt test may run first. One
    // created here is destroyed at the end of the test.
    if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);

    // Counts every notification that arrives on a thread other than the application's main thread.
    struct ThreadCheckingObserver : RecordingObserver {
        std::atomic<int> offThread{0};
        void Check() {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
        }
        void OnProgress(const TProgressInfo& info) override {
            Check();
            RecordingObserver::OnProgress(info);
        }
        void OnPreviewBitmap(const TPreviewInfo& info) override {
            Check();
            RecordingObserver::OnPreviewBitmap(info);
        }
        void OnTerminate(const TTerminateInfo& info) override {
            Check();
            RecordingObserver::OnTerminate(info);
        }
    } target;
    // The converter notifies the adapter from its worker, and the adapter passes each notification
    // on to target on the thread the adapter lives on.
    QtConverterAdapter adapter(&target);
    Converter converter;
    converter.SetObserver(&adapter);
    converter.SetPreviewBitmap(true);
    for (const char* out : {"qt0.avi", "qt1.avi"}) {
        int index = converter.AddTask(PathOf("long.mp4"), {});
        ASSERT_GE(index, 0);
        ASSERT_TRUE(converter.SetOutputFile(index, Output(out)));
    }
    ASSERT_TRUE(converter.Start(1));
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // Nothing is delivered unless this thread runs processEvents. The loop polls until the run's
    // -1 termination arrives, giving up after 60 s.
    while (target.Terminations().empty() || target.Terminations().back().taskIndex != -1) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(target.offThread.load(), 0);
    auto ends = target.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].taskIndex, 0);
    EXPECT_EQ(ends[1].taskIndex, 1);
    EXPECT_EQ(ends[2].taskIndex, -1);
    EXPECT_EQ(target.Events().back().taskIndex, -1);

    // Detached: nothing more arrives.
    adapter.SetTarget(nullptr);
    adapter.OnTerminate(TTerminateInfo{-1, true, false, {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(target.Terminations().size(), 3u);
}

}  // namespace

namespace {

// Of the progress reports waiting to be delivered only each task's newest
// stays, of the previews the newest; terminations always go through, in order
// after what came before them.
TEST(QtAdapterTest, KeepsTheNewestProgressOfEachTaskAndEveryTermination) {
    int argc = 1;
    char name[] = "media_engine_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);

    RecordingObserver target;
    QtConverterAdapter adapter(&target);
    // The worker thread sends everything before the main thread processes any events: 200 progress
    // reports, 10 previews and 3 terminations.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            adapter.OnProgress(TProgressInfo{0, i, 100});
            adapter.OnProgress(TProgressInfo{1, 1000 + i, 2000});
        }
        for (int i = 0; i < 10; ++i) adapter.OnPreviewBitmap(TPreviewInfo{0, BgrBitmap(8 + i, 6)});
        adapter.OnTerminate(TTerminateInfo{0, true, false, {}});
        adapter.OnTerminate(TTerminateInfo{1, true, false, {}});
        adapter.OnTerminate(TTerminateInfo{-1, true, false, {}});
    });
    worker.join();
    // Nothing is delivered before processEvents runs, even though every call has already returned.
    EXPECT_TRUE(target.Events().empty()) << "nothing before the owner's thread runs its events";
    QCoreApplication::processEvents();
    auto events = target.Events();
    // Six events: 200 progress reports shrink to the newest one for each of the two tasks, 10
    // previews shrink to the last, and all 3 terminations are kept.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, Event::Progress);
    EXPECT_EQ(events[0].taskIndex, 0);
    // The newest progress of task 0 is from i = 99, and that of task 1 is 1000 + 99 = 1099.
    EXPECT_EQ(events[0].currentUs, 99);
    EXPECT_EQ(events[1].kind, Event::Progress);
    EXPECT_EQ(events[1].taskIndex, 1);
    EXPECT_EQ(events[1].currentUs, 1099);
    EXPECT_EQ(events[2].kind, Event::Preview);
    // The last preview sent has width 8 + 9 = 17.
    EXPECT_EQ(events[2].previewWidth, 17);
    EXPECT_EQ(events[3].kind, Event::Terminate);
    EXPECT_EQ(events[3].taskIndex, 0);
    EXPECT_EQ(events[4].taskIndex, 1);
    EXPECT_EQ(events[5].taskIndex, -1);

    // Once delivered, the next progress goes through again.
    adapter.OnProgress(TProgressInfo{1, 5, 10});
    QCoreApplication::processEvents();
    ASSERT_EQ(target.Events().size(), 7u);
    EXPECT_EQ(target.Events().back().currentUs, 5);
}

}  // namespace
