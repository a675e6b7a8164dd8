/*
 * Tests the Player against small media files that are made once and shared by every test. Each
 * test opens a file into a shown widget, lets the Qt event loop run through QTest waits, and
 * checks the player's getters along with the reports it emits. A Recorder connected before any
 * call keeps those reports in order. Open returns before the file loads, so checks on its reports
 * follow a wait. Durations and positions are compared against 1e6 for the one-second clip, so the
 * times are in microseconds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <vector>

#include <sys/stat.h>

#include "media/media_fixtures.h"
#include "platform/player/player.h"
#include "test_dir.h"
#include "ui/qt_app.h"

namespace tessary {
namespace {

using media_test::MakeMedia;

// Owns the temporary folder the media are written into; every path below points inside it.
struct Fixtures {
    TempDir dir;
    std::filesystem::path video;      // 320x240, 1 s, 25 fps, with sound
    std::filesystem::path longVideo;  // 160x120, 3 s
    std::filesystem::path audio;      // 1 s sine
    std::filesystem::path text;       // not media
    std::filesystem::path playlist;   // a playlist naming the video
};

// The lambda runs on the first call only, and the object is never deleted. The files therefore
// last the whole run, and later calls return the same object without making anything again.
const Fixtures& Media() {
    static Fixtures* fixtures = [] {
        auto* f = new Fixtures;
        f->video = f->dir / "clip one.mp4";
        f->longVideo = f->dir / "long.mkv";
        f->audio = f->dir / "tone.mp3";
        f->text = f->dir / "notes.flv";
        f->playlist = f->dir / "list.m3u";
        // -shortest ends the output with its shorter stream, so the picture and the sound both
        // last about one second.
        MakeMedia(f->video, media_test::VideoSource(320, 240, 1) + " " + media_test::AudioSource(1) +
                                " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest");
        MakeMedia(f->longVideo, media_test::VideoSource(160, 120, 3) + " -c:v mpeg4");
        MakeMedia(f->audio, media_test::AudioSource(1) + " -c:a libmp3lame");
        // Text under a media extension: the open must fail because of the content, not the name.
        f->dir.Write("notes.flv", "this is not a video file\n");
        // The list names the playable clip by its full path, yet FilesMpvCannotPlayFailTheOpen
        // expects it to fail as unplayable.
        f->dir.Write("list.m3u", "#EXTM3U\n" + f->video.string() + "\n");
        return f;
    }();
    return *fixtures;
}

// Every report the player made, in order.
struct Recorder {
    // One kind per signal that Attach connects.
    enum class Kind { FileOpen, OpenFailed, Position, State, SeekFinished };
    struct Entry {
        Kind kind;
        // The signal's number: a duration or a position, or the OpenFailure cast to int; State
        // entries store 0.
        std::int64_t value;
        // Only meaningful for State entries; the others get a value-initialised state from {}.
        TPlayState state;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Entry> entries;

    // Every connection holds its own copy of add, which captures this, so the reports of any
    // player attached here land in this Recorder's entries.
    void Attach(Player& player) {
        const auto add = [this](Kind kind, std::int64_t value, TPlayState state) {
            entries.push_back({kind, value, state, std::chrono::steady_clock::now()});
        };
        QObject::connect(&player, &Player::fileOpened, [add](std::int64_t d) { add(Kind::FileOpen, d, {}); });
        QObject::connect(&player, &Player::openFailed,
                         [add](OpenFailure why) { add(Kind::OpenFailed, static_cast<int>(why), {}); });
        QObject::connect(&player, &Player::positionChanged, [add](std::int64_t p) { add(Kind::Position, p, {}); });
        QObject::connect(&player, &Player::stateChanged, [add](TPlayState s) { add(Kind::State, 0, s); });
        QObject::connect(&player, &Player::seekFinished, [add](std::int64_t p) { add(Kind::SeekFinished, p, {}); });
    }
    // Tests compare this count before and after a wait to tell a new report from an old one.
    int Count(Kind kind) const {
        return static_cast<int>(std::count_if(entries.begin(), entries.end(), [kind](const Entry& e) { return e.kind == kind; }));
    }
    // Only the states, in the order they were reported; Saw searches this list.
    std::vector<TPlayState> States() const {
        std::vector<TPlayState> states;
        for (const Entry& e : entries)
            if (e.kind == Kind::State) states.push_back(e.state);
        return states;
    }
    bool Saw(TPlayState state) const {
        const auto s = States();
        return std::find(s.begin(), s.end(), state) != s.end();
    }
    // The numbers of one kind, in order; Positions is this for Position entries.
    std::vector<std::int64_t> Values(Kind kind) const {
        std::vector<std::int64_t> values;
        for (const Entry& e : entries)
            if (e.kind == kind) values.push_back(e.value);
        return values;
    }
    std::vector<std::int64_t> Positions() const { return Values(Kind::Position); }
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before the widget below is made.
        TestApp();
        // An ASSERT in SetUp stops the test before its body when the media could not be made.
        ASSERT_TRUE(std::filesystem::exists(Media().video));
        targetWidget = std::make_unique<QWidget>();
        // The panel size that turned_pictures_test also uses for the main window.
        targetWidget->resize(280, 209);
        targetWidget->show();
        // Null output keeps the tests independent of any sound device.
        player = std::make_unique<Player>(AudioOutput::Null);
        ASSERT_TRUE(player->Ready());
        // Attached before any Open, so the first report is already recorded.
        events.Attach(*player);
    }
    // Opens a file and waits for the player's report of it.
    bool OpenAndWait(const std::filesystem::path& path, StartMode mode) {
        // The count is taken before the call, so a report left over from an earlier open is not
        // taken for this one.
        const int opened = events.Count(Recorder::Kind::FileOpen);
        // Returns false when Open refuses, when no new report comes within 5 s, or when the file
        // is not open once it does.
        if (!player->Open(path.string(), target(), mode)) return false;
        return QTest::qWaitFor([&] { return events.Count(Recorder::Kind::FileOpen) > opened; }, 5000) &&
               player->IsFileOpen();
    }
    std::unique_ptr<QWidget> targetWidget;
    QWidget* target() const { return targetWidget.get(); }
    std::unique_ptr<Player> player;
    Recorder events;
};

TEST_F(PlayerTest, OpenReturnsAtOnceThenReportsTheFileAndShowsThePicture) {
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
    // Nothing is loaded inside the call.
    EXPECT_TRUE(player->IsOpening());
    EXPECT_FALSE(player->IsFileOpen());
    // Open emits nothing synchronously; every report comes later through the event loop.
    EXPECT_TRUE(events.entries.empty());
    EXPECT_EQ(player->Target(), target());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::FileOpen) == 1; }, 5000));
    EXPECT_FALSE(player->IsOpening());
    ASSERT_EQ(events.entries.front().kind, Recorder::Kind::FileOpen);
    // The one-second clip, in microseconds, within 60 ms.
    EXPECT_NEAR(static_cast<double>(events.entries.front().value), 1e6, 60000);
    EXPECT_EQ(player->Duration(), events.entries.front().value);
    EXPECT_TRUE(player->IsPaused());
    // The video stream comes first and the sound second, as MakeMedia wrote them.
    EXPECT_EQ(player->VideoStreamIndex(), 0);
    EXPECT_EQ(player->AudioStreamIndex(), 1);
    EXPECT_EQ(player->FileName(), Media().video.string());
    // Opened paused: the first picture shows, nothing plays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->FramesRendered() > 0; }, 3000));
    EXPECT_FALSE(events.Saw(TPlayState::psPlay));
    EXPECT_EQ(events.Count(Recorder::Kind::OpenFailed), 0);
    ASSERT_NE(player->View(), nullptr);
    EXPECT_EQ(player->View()->parentWidget(), target());
    EXPECT_EQ(player->View()->size(), target()->size());
}

TEST_F(PlayerTest, PlayPauseResumeAndPositionsWhilePlaying) {
    ASSERT_TRUE(OpenAndWait(Media().longVideo, StartMode::Playing));
    EXPECT_FALSE(player->IsPaused());
    // Opening in Playing mode reports psPlay and nothing else.
    EXPECT_EQ(events.States(), std::vector<TPlayState>{TPlayState::psPlay});
    QTest::qWait(600);
    // A copy made now, so the positions checked at the end are those from the 600 ms of play, not
    // those after the pause.
    const auto playing = events.entries;
    player->Pause();
    EXPECT_TRUE(player->IsPaused());
    // The pause reaches mpv a moment after the call.
    QTest::qWait(100);
    const std::int64_t pausedAt = player->CurrentPosition();
    QTest::qWait(300);
    // Within 1000 µs: the position stays put while paused.
    EXPECT_NEAR(static_cast<double>(player->CurrentPosition()), static_cast<double>(pausedAt), 1000);
    player->Resume();
    EXPECT_FALSE(player->IsPaused());
    QTest::qWait(300);
    // At least 0.1 s gained in 0.3 s of play.
    EXPECT_GT(player->CurrentPosition(), pausedAt + 100000);
    // Resuming reports psResume, not a second psPlay.
    EXPECT_EQ(events.States(), (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psPause, TPlayState::psResume}));

    // While playing, positions keep coming, rising. (How often is the
    // timer's business; a loaded machine stretches any gap.)
    std::vector<Recorder::Entry> positions;
    for (const auto& e : playing)
        if (e.kind == Recorder::Kind::Position) positions.push_back(e);
    ASSERT_GE(positions.size(), 4u);
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i].value, positions[i - 1].value);
    EXPECT_GT(positions.back().value, positions.front().value);
}

TEST_F(PlayerTest, TheEndIsReportedAndTheFileStaysOpen) {
    ASSERT_TRUE(OpenAndWait(Media().video, StartMode::Playing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Saw(TPlayState::psEnd); }, 5000));
    EXPECT_TRUE(player->IsFileOpen());
    EXPECT_FALSE(events.Saw(TPlayState::psStop));
    // What the panel does at the end: back to the start, paused; Play then
    // resumes the same file.
    player->Seek(0);
    player->Pause();
    EXPECT_TRUE(player->IsPaused());
    // Below 0.1 s means the seek back to the start has landed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->CurrentPosition() < 100000; }, 3000));
    player->Resume();
    EXPECT_FALSE(player->IsPaused());
    QTest::qWait(300);
    EXPECT_GT(player->CurrentPosition(), 100000);
}

TEST_F(PlayerTest, StopClosesTheFileInsideTheCall) {
    ASSERT_TRUE(OpenAndWait(Media().video, StartMode::Playing));
    player->Stop();
    EXPECT_EQ(events.States().back(), TPlayState::psStop);
    EXPECT_EQ(player->VideoStreamIndex(), -1);
    EXPECT_EQ(player->AudioStreamIndex(), -1);
    // A stopped player counts as paused at position 0 and keeps the file's name.
    EXPECT_TRUE(player->IsPaused());
    EXPECT_EQ(player->CurrentPosition(), 0);
    EXPECT_EQ(player->FileName(), Media().video.string());
    // Nothing open: a second stop reports nothing more, and what mpv still
    // says of the stopped file reports nothing either.
    const std::size_t count = events.entries.size();
    player->Stop();
    QTest::qWait(300);
    EXPECT_EQ(events.entries.size(), count);
    EXPECT_EQ(events.Count(Recorder::Kind::OpenFailed), 0);
}

TEST_F(PlayerTest, OpensGivenUpBeforeTheFileLoadedReportCancelledAndOnlyTheLastFileOpens) {
    // Stop before the file has loaded.
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Playing));
    player->Stop();
    // Checked right after the call, with no wait: Stop reports the cancelled open inside the call.
    EXPECT_EQ(events.Values(Recorder::Kind::OpenFailed),
              std::vector<std::int64_t>{static_cast<int>(OpenFailure::Cancelled)});
    EXPECT_EQ(events.States(), std::vector<TPlayState>{TPlayState::psStop});
    EXPECT_FALSE(player->IsOpening());
    // Three opens in a row: the first two are given up for the last.
    events.entries.clear();
    ASSERT_TRUE(player->Open(Media().longVideo.string(), target(), StartMode::Paused));
    ASSERT_TRUE(player->Open(Media().audio.string(), target(), StartMode::Paused));
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::FileOpen) > 0; }, 5000));
    // The extra wait gives a late report for a given-up file time to arrive and be counted.
    QTest::qWait(300);
    EXPECT_EQ(events.Count(Recorder::Kind::FileOpen), 1);
    // Each of the two given-up opens reports exactly once.
    EXPECT_EQ(events.Count(Recorder::Kind::OpenFailed), 2);
    EXPECT_NEAR(static_cast<double>(player->Duration()), 1e6, 60000);
    EXPECT_EQ(player->FileName(), Media().video.string());
    EXPECT_EQ(player->VideoStreamIndex(), 0);
}

TEST_F(PlayerTest, PauseResumeAndSeekWhileOpeningDecideHowTheFileStarts) {
    ASSERT_TRUE(player->Open(Media().longVideo.string(), target(), StartMode::Paused));
    // Given while the file is still opening: Resume overrides the Paused start, and the seek is
    // kept until the file has loaded.
    player->Resume();
    player->Seek(1500000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Saw(TPlayState::psPlay); }, 5000));
    EXPECT_FALSE(player->IsPaused());
    // The seek waited for the file and landed on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::SeekFinished) > 0; }, 3000));
    // 1.5 s, within 0.15 s.
    EXPECT_NEAR(static_cast<double>(events.Values(Recorder::Kind::SeekFinished).back()), 1.5e6, 150000);
    EXPECT_GE(player->CurrentPosition(), 1450000);
}

// A source that never delivers a byte: a named pipe nobody writes to, as a
// stalled network share or a device would be.
TEST_F(PlayerTest, AStalledSourceNeverBlocksTheEventLoopAndStopGivesItUp) {
    const auto fifo = Media().dir / "stalled.flv";
    // Named like a media file; opening it waits for a writer that never comes.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::chrono::steady_clock::time_point> ticks;
    QTimer timer;
    // Ticks every 20 ms. The 1.5 s wait should give about 75, but only 5 are required, with no gap
    // of a second or more.
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(std::chrono::steady_clock::now()); });
    timer.start();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(player->Open(fifo.string(), target(), StartMode::Playing));
    // A waiting open would hold the call (and the loop) for its whole
    // timeout of seconds; the bounds leave room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    QTest::qWait(1500);
    // The timer kept ticking while the open waited on the source.
    ASSERT_GE(ticks.size(), 5u);
    std::chrono::steady_clock::duration longest{};
    for (std::size_t i = 1; i < ticks.size(); ++i) longest = std::max(longest, ticks[i] - ticks[i - 1]);
    EXPECT_LT(longest, std::chrono::milliseconds(1000));
    // Still opening after 1.5 s: no report of any kind yet.
    EXPECT_TRUE(player->IsOpening());
    EXPECT_EQ(events.Count(Recorder::Kind::FileOpen), 0);
    EXPECT_EQ(events.Count(Recorder::Kind::OpenFailed), 0);

    player->Stop();
    EXPECT_EQ(events.Values(Recorder::Kind::OpenFailed),
              std::vector<std::int64_t>{static_cast<int>(OpenFailure::Cancelled)});
    EXPECT_FALSE(player->IsOpening());
    // The player is still good for a file it can play.
    EXPECT_TRUE(OpenAndWait(Media().video, StartMode::Paused));
    std::filesystem::remove(fifo);
}

TEST_F(PlayerTest, FilesMpvCannotPlayFailTheOpen) {
    // Three sources: text under a video extension, a playlist, and a path with no file. Each must
    // fail as Unplayable.
    for (const auto& path : {Media().text, Media().playlist, Media().dir / "missing.flv"}) {
        SCOPED_TRACE(path.string());
        events.entries.clear();
        EXPECT_TRUE(player->Open(path.string(), target(), StartMode::Playing));
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::OpenFailed) > 0; }, 5000));
        EXPECT_EQ(events.Values(Recorder::Kind::OpenFailed),
                  std::vector<std::int64_t>{static_cast<int>(OpenFailure::Unplayable)});
        EXPECT_FALSE(player->IsFileOpen());
        EXPECT_FALSE(player->IsOpening());
        // The short wait checks that no second report follows the failure.
        QTest::qWait(100);
        EXPECT_EQ(events.Count(Recorder::Kind::FileOpen), 0);
        EXPECT_EQ(events.Count(Recorder::Kind::OpenFailed), 1);
    }
    // The player is still good for a file it can play.
    EXPECT_TRUE(OpenAndWait(Media().video, StartMode::Paused));
}

TEST_F(PlayerTest, SeekIsLimitedToTheDurationAndReportsWhilePaused) {
    ASSERT_TRUE(OpenAndWait(Media().longVideo, StartMode::Paused));
    events.entries.clear();
    player->Seek(1500000);
    // The seek's own report: where it landed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::SeekFinished) > 0; }, 3000));
    // 41 ms of tolerance either way.
    EXPECT_NEAR(static_cast<double>(events.Values(Recorder::Kind::SeekFinished).back()), 1.5e6, 41000);
    EXPECT_NEAR(static_cast<double>(events.Positions().back()), 1.5e6, 41000);
    // 60 s, well past the 3 s clip; the position must stay within the duration.
    player->Seek(60000000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::SeekFinished) > 1; }, 3000));
    EXPECT_LE(player->CurrentPosition(), player->Duration());
    // A negative seek must end near the start.
    player->Seek(-5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->CurrentPosition() < 41000; }, 3000));
}

TEST_F(PlayerTest, WhilePlayingASeekReportsNoPositionOfThePlaceItLeaves) {
    // Playing the selection pauses at the first position at or after its
    // end: a report of the old place after the seek would end it at once.
    ASSERT_TRUE(OpenAndWait(Media().longVideo, StartMode::Playing));
    QTest::qWait(300);
    events.entries.clear();
    player->Seek(2000000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Count(Recorder::Kind::SeekFinished) > 0; }, 3000));
    QTest::qWait(200);
    const auto positions = events.Positions();
    ASSERT_FALSE(positions.empty());
    // 1950000 is the 2 s target less 50 ms, so any report from before 1.95 s fails here.
    for (const std::int64_t p : positions) EXPECT_GE(p, 1950000);
}

TEST_F(PlayerTest, CurrentFrameHasTheVideosOwnSize) {
    // With nothing open, the frame is empty.
    EXPECT_EQ(player->CurrentFrame().width(), 0);  // nothing open
    ASSERT_TRUE(OpenAndWait(Media().video, StartMode::Paused));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->FramesRendered() > 0; }, 3000));
    const BgrBitmap frame = player->CurrentFrame();
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 240);
    // testsrc is colourful: the picture is not black.
    int bright = 0;
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8) bright += frame.Line(y)[3 * x + 1] > 100;
    EXPECT_GT(bright, 100);
    player->Stop();
    // Stop empties the frame too.
    EXPECT_EQ(player->CurrentFrame().width(), 0);
}

TEST_F(PlayerTest, SoundOnlyFilePlaysToItsEnd) {
    ASSERT_TRUE(OpenAndWait(Media().audio, StartMode::Playing));
    // With no video stream, the sound stream is index 0.
    EXPECT_EQ(player->VideoStreamIndex(), -1);
    EXPECT_EQ(player->AudioStreamIndex(), 0);
    EXPECT_TRUE(player->IsFileOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.Saw(TPlayState::psEnd); }, 5000));
    // More than three positions over the second of sound.
    EXPECT_GT(events.Positions().size(), 3u);
    EXPECT_EQ(player->CurrentFrame().width(), 0);
}

TEST_F(PlayerTest, SystemAudioOutputFallsBackToSilence) {
    // Whatever device the machine has (or none), playing goes on.
    Player system(AudioOutput::System);
    ASSERT_TRUE(system.Ready());
    Recorder recorder;
    recorder.Attach(system);
    system.SetAudioVolume(64);
    EXPECT_EQ(system.AudioVolume(), 64);
    // 500 is clamped to 128.
    system.SetAudioVolume(500);
    EXPECT_EQ(system.AudioVolume(), 128);
    system.SetMute(true);
    EXPECT_TRUE(system.Mute());
    ASSERT_TRUE(system.Open(Media().video.string(), target(), StartMode::Playing));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.Saw(TPlayState::psEnd); }, 5000));
}

}  // namespace
}  // namespace tessary
