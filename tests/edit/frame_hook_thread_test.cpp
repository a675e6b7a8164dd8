// The task hooks of a run against the converter's threads, under
// ThreadSanitizer (and AddressSanitizer in the sanitized build): a hook that
// does not return is given up with its task, and the next run starts and its
// maker goes while a thread is still inside it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/task_list.h"
#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "media/converter_harness.h"
#include "media/media_fixtures.h"
#include "platform/media/converter.h"

namespace tessary {
namespace {

// A film clip read that hangs, as one on a mount that stopped answering
// does, until the test lets it go.
class HangingFilm {
public:
    std::unique_ptr<FilmTexture> Open() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        return nullptr;
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return entered_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

TTree EffectTask(std::int32_t taskId) {
    TTree task;
    task.TaskId = taskId;
    task.HasEffect = true;
    task.EffectWholeFrame = true;
    task.OldFilm = 20;
    task.Brightness = 40;
    return task;
}

// Makes the hooks of one run, as the progress dialog does when it starts a
// run, and hands them to the converter; owns nothing the hooks read.
class RunMaker {
public:
    RunMaker(Converter& converter, const TaskList& tasks, std::shared_ptr<ScratchLineList> scratchLines)
        : converter_(converter), tasks_(tasks), scratchLines_(std::move(scratchLines)) {}

    void Queue(const std::filesystem::path& input, const std::filesystem::path& output, std::int32_t taskId) {
        TOutputOptions options;
        options.OutFileName = output.string();
        options.OutVideoCodec = "libx264";
        options.OutNoSubtitles = true;
        options.OutFrameHook = true;
        options.OutUserTag = taskId;
        const int index = converter_.AddTask(input.string(), {});
        ASSERT_GE(index, 0) << converter_.LastError();
        ASSERT_TRUE(converter_.SetOutputFile(index, options)) << converter_.LastError();
    }

    void Start(FilmOpener openFilm) {
        active_ = std::make_shared<std::atomic<bool>>(true);
        TaskFrameHooks hooks;
        for (int i = 0; i < converter_.TaskCount(); ++i) {
            hooks.push_back(std::make_shared<TaskFrameHook>(
                TakeEffectSnapshot(tasks_, converter_.OutputOptions(i).OutUserTag), scratchLines_, openFilm, active_));
        }
        firstHook_ = hooks.front();
        converter_.SetCustomHook(MakeRunFrameHook(std::move(hooks)));
        ASSERT_TRUE(converter_.Start(1)) << converter_.LastError();
    }
    // The run is over for its maker.
    void End() { *active_ = false; }
    std::weak_ptr<TaskFrameHook> FirstHook() const { return firstHook_; }

private:
    Converter& converter_;
    const TaskList& tasks_;
    std::shared_ptr<ScratchLineList> scratchLines_;
    std::shared_ptr<std::atomic<bool>> active_;
    std::weak_ptr<TaskFrameHook> firstHook_;
};

TEST(TaskFrameHookThreads, AHookThatNeverReturnsOutlivesItsRunItsMakerAndTheNextRun) {
    TempDir dir;
    ASSERT_TRUE(media_test::MakeMedia(dir / "clip.mp4", media_test::VideoSource(64, 48, 2) +
                                                            " -c:v libx264 -preset ultrafast"));
    TaskList tasks;
    tasks.AddRoot(EffectTask(1));
    tasks.AddRoot(EffectTask(2));
    // The program's scratch lines: the preview's effect state and every
    // task's hook draw the same list.
    auto preview = std::make_unique<FrameEffects>(std::uint64_t{3});
    preview->ScratchLines().Rebuild(20, 64, preview->random());

    HangingFilm hanging;
    Converter converter;
    converter.SetStallLimit(std::chrono::milliseconds(300));
    media_test::RecordingObserver firstObserver;
    converter.SetObserver(&firstObserver);
    auto first = std::make_unique<RunMaker>(converter, tasks, preview->SharedScratchLines());
    first->Queue(dir / "clip.mp4", dir / "first.mp4", 1);
    first->Start([&hanging] { return hanging.Open(); });
    ASSERT_TRUE(hanging.WaitEntered());
    // The task stalls inside its hook; the converter gives it up after its
    // grace and ends the run without it.
    ASSERT_TRUE(firstObserver.WaitForEnd());
    ASSERT_FALSE(firstObserver.Terminations().empty());
    EXPECT_TRUE(firstObserver.Terminations().front().error);
    const std::weak_ptr<TaskFrameHook> stuck = first->FirstHook();
    ASSERT_FALSE(stuck.expired());  // the given-up thread still holds it

    // The next run starts while that thread is still inside the hook, and the
    // maker of the first run goes.
    first->End();
    first.reset();
    media_test::RecordingObserver secondObserver;
    converter.SetObserver(&secondObserver);
    converter.ClearTasks();
    RunMaker second(converter, tasks, preview->SharedScratchLines());
    second.Queue(dir / "clip.mp4", dir / "second.mp4", 2);
    second.Start([] { return std::unique_ptr<FilmTexture>(); });

    // The hung read comes back while the second run draws the same scratch
    // lines, and the preview draws them too.
    hanging.Release();
    BgrBitmap picture(64, 48);
    for (int i = 0; i < 20; ++i) ApplyFrameEffects(picture, 0, 0, 64, 48, EffectSettingsOf(EffectTask(0)), *preview);
    ASSERT_TRUE(secondObserver.WaitForEnd());
    for (const media_test::Event& end : secondObserver.Terminations()) {
        if (end.taskIndex >= 0) {
            EXPECT_TRUE(end.finished) << end.errorText;
        }
    }
    second.End();

    // The given-up thread leaves the hook, which goes with it; the effect
    // state that made the preview outlives nothing of it.
    preview.reset();
    for (int i = 0; i < 600 && !stuck.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(stuck.expired());
    converter.SetObserver(nullptr);
}

}  // namespace
}  // namespace tessary
