#include "platform/media/probe_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/read_guard.h"

using namespace tessary;
using namespace media_test;
using namespace std::chrono_literals;

namespace {

// Outcomes as they come, for a test thread to wait on.
class Outcomes {
public:
    ProbePool::Done Sink() {
        return [this](ProbeOutcome outcome) {
            std::lock_guard lock(mutex_);
            got_.push_back(std::move(outcome));
            changed_.notify_all();
        };
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return got_.size() >= count; });
    }
    std::vector<ProbeOutcome> Taken() {
        std::lock_guard lock(mutex_);
        return got_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ProbeOutcome> got_;
};

class ProbePoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(MakeMedia(*dir_ / "clip.mp4", VideoSource(160, 120, 1) + " " + AudioSource(1) +
                                                      " -c:v libx264 -preset ultrafast -c:a aac -ac 2"));
        ASSERT_TRUE(MakeMedia(*dir_ / "song.mp3", AudioSource(2)));
        dir_->Write("text.avi", "This is plainly not a video file.\n");
        dir_->Write("locked.mp4", "whatever");
        ::chmod((*dir_ / "locked.mp4").c_str(), 0);
        // A named pipe nobody writes to: opening it waits in the system for good.
        ASSERT_EQ(::mkfifo((*dir_ / "stalled.mp4").c_str(), 0600), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string PathOf(const std::string& name) { return (*dir_ / name).string(); }
    static TempDir* dir_;
};

TempDir* ProbePoolTest::dir_ = nullptr;

const ProbeOutcome* OutcomeOf(const std::vector<ProbeOutcome>& outcomes, std::uint64_t id) {
    for (const ProbeOutcome& outcome : outcomes) {
        if (outcome.id == id) return &outcome;
    }
    return nullptr;
}

// Each file's outcome carries its id and reason, and a file that hangs is
// refused after the deadline without holding up the files after it.
TEST_F(ProbePoolTest, EachFileGetsItsOutcomeAndAHangingOneIsGivenUp) {
    Outcomes outcomes;
    ProbePool pool(2, 400ms, outcomes.Sink());
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t stalled = pool.Submit(PathOf("stalled.mp4"));
    const std::uint64_t stalledAgain = pool.Submit(PathOf("stalled.mp4"));
    const std::uint64_t clip = pool.Submit(PathOf("clip.mp4"));
    const std::uint64_t text = pool.Submit(PathOf("text.avi"));
    const std::uint64_t locked = pool.Submit(PathOf("locked.mp4"));
    const std::uint64_t song = pool.Submit(PathOf("song.mp3"));
    ASSERT_TRUE(outcomes.WaitFor(6, 10s));
    const auto got = outcomes.Taken();
    EXPECT_EQ(pool.Pending(), 0);

    const struct {
        std::uint64_t id;
        bool ok;
        const char* reason;
    } expected[] = {
        {stalled, false, "the file does not answer"},
        {stalledAgain, false, "the file does not answer"},
        {clip, true, ""},
        {text, false, "not a media file"},
        // Root reads anything: then the file is simply no media.
        {locked, false, ::geteuid() == 0 ? "not a media file" : "cannot be read: permission denied"},
        {song, true, ""},
    };
    for (const auto& want : expected) {
        const ProbeOutcome* outcome = OutcomeOf(got, want.id);
        ASSERT_NE(outcome, nullptr) << want.id;
        EXPECT_EQ(outcome->ok, want.ok) << outcome->path;
        EXPECT_EQ(outcome->reason, want.reason) << outcome->path;
    }
    EXPECT_TRUE(OutcomeOf(got, clip)->facts.hasVideo());
    EXPECT_NEAR(static_cast<double>(OutcomeOf(got, song)->facts.durationUs), 2e6, 1e5);
    // Both threads hung on the pipe; others took their places.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A read given up delivers nothing, and the pool goes on with the next.
TEST_F(ProbePoolTest, CancelledReadsSayNothing) {
    Outcomes outcomes;
    {
        ProbePool pool(1, 300ms, outcomes.Sink());
        const std::uint64_t stalled = pool.Submit(PathOf("stalled.mp4"));
        const std::uint64_t queued = pool.Submit(PathOf("clip.mp4"));
        const std::uint64_t kept = pool.Submit(PathOf("song.mp3"));
        pool.Cancel(queued);
        std::this_thread::sleep_for(50ms);
        pool.Cancel(stalled);
        ASSERT_TRUE(outcomes.WaitFor(1, 5s));
        std::this_thread::sleep_for(600ms);  // past the deadline: still nothing of the cancelled pipe
        const auto got = outcomes.Taken();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got.front().id, kept);
        EXPECT_TRUE(got.front().ok);

        // Everything given up at once, and the pool goes without waiting for the pipe.
        pool.Submit(PathOf("stalled.mp4"));
        pool.Submit(PathOf("clip.mp4"));
        pool.CancelAll();
        EXPECT_EQ(pool.Pending(), 0);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(outcomes.Taken().size(), 1u);
}

TEST_F(ProbePoolTest, OneReadWithADeadline) {
    const ProbeOutcome stalled = ProbeWithDeadline(PathOf("stalled.mp4"), 300ms);
    EXPECT_FALSE(stalled.ok);
    EXPECT_EQ(stalled.reason, kFileDoesNotAnswer);
    const ProbeOutcome clip = ProbeWithDeadline(PathOf("clip.mp4"), 300ms);
    EXPECT_TRUE(clip.ok);
    EXPECT_EQ(clip.facts.width, 160);
}

// A task queued with the facts read before does not open its file again:
// queueing a pipe nobody writes to with a good file's facts returns at once.
TEST_F(ProbePoolTest, ATaskQueuedWithItsFactsOpensNothing) {
    const ProbeOutcome clip = ProbeWithDeadline(PathOf("clip.mp4"), 1000ms);
    ASSERT_TRUE(clip.ok);
    Converter converter;
    const TInputOptions options;
    const std::string stalled = PathOf("stalled.mp4");
    EXPECT_EQ(converter.AddTask(stalled, options, clip.facts), 0);
    EXPECT_TRUE(converter.AddInputFile(0, stalled, options, clip.facts));
    EXPECT_EQ(converter.TaskCount(), 1);
    // Facts without picture or sound are refused as the file would be.
    EXPECT_EQ(converter.AddTask(stalled, options, MediaFacts{}), -1);
    EXPECT_NE(converter.LastError().text.find("No video or audio stream"), std::string::npos)
        << converter.LastError().text;
}

// The same failures in the list's words and in tessary-convert's.
TEST(RefusalReasonTest, BothWordingsTellTheSameFailures) {
    const struct {
        int code;
        const char* refusal;
        const char* openFailure;
    } cases[] = {
        {AVERROR_INVALIDDATA, "not a media file", "not a media file"},
        {AVERROR(EACCES), "cannot be read: permission denied", "cannot be read"},
        {AVERROR(ENOENT), "cannot be read: no such file", "does not exist"},
        {AVERROR(EIO), "cannot be read: input/output error", "cannot be opened"},
        {AVERROR(EISDIR), "not a media file", "is a folder, not a file"},
        {AVERROR(ETIMEDOUT), "cannot be read: connection timed out", "does not answer"},
        {AVERROR_EOF, "not a media file", "ends before its first picture or sound"},
        {AVERROR(ENOMEM), "not a media file", "cannot be opened"},
    };
    for (const auto& c : cases) {
        const MediaError error{c.code, "Cannot open x"};
        EXPECT_EQ(RefusalReason(error), c.refusal) << c.code;
        EXPECT_EQ(OpenFailureText(error).rfind(std::string(c.openFailure) + " (", 0), 0u) << OpenFailureText(error);
    }
    EXPECT_EQ(OpenFailureText(MediaError{0, "No video or audio stream in x"}), "No video or audio stream in x");
}

// A read that is asked to give up ends at FFmpeg's next question.
TEST(ReadGuardTest, CancelEndsTheReadAndAsksCountAsSigns) {
    ReadGuard guard;
    const auto before = guard.LastSign();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(ReadGuard::Interrupted(&guard), 0);
    EXPECT_GT(guard.LastSign(), before);
    guard.Cancel();
    EXPECT_EQ(ReadGuard::Interrupted(&guard), 1);
    bool stop = false;
    ReadGuard asking([&] { return stop; });
    EXPECT_EQ(ReadGuard::Interrupted(&asking), 0);
    stop = true;
    EXPECT_EQ(ReadGuard::Interrupted(&asking), 1);
}

}  // namespace
