#include <gtest/gtest.h>

#include <cmath>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <vector>

#include "media/media_fixtures.h"
#include "platform/player/player.h"
#include "test_dir.h"
#include "ui/qt_app.h"

namespace tessary {
namespace {

using media_test::MakeMedia;

struct Fixtures {
    TempDir dir;
    std::filesystem::path video;      // 320x240, 1 s, 25 fps, with sound
    std::filesystem::path longVideo;  // 160x120, 3 s
    std::filesystem::path audio;      // 1 s sine
    std::filesystem::path text;       // not media
    std::filesystem::path playlist;   // a playlist naming the video
};

const Fixtures& Media() {
    static Fixtures* fixtures = [] {
        auto* f = new Fixtures;
        f->video = f->dir / "clip one.mp4";
        f->longVideo = f->dir / "long.mkv";
        f->audio = f->dir / "tone.mp3";
        f->text = f->dir / "notes.flv";
        f->playlist = f->dir / "list.m3u";
        MakeMedia(f->video, media_test::VideoSource(320, 240, 1) + " " + media_test::AudioSource(1) +
                                " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest");
        MakeMedia(f->longVideo, media_test::VideoSource(160, 120, 3) + " -c:v mpeg4");
        MakeMedia(f->audio, media_test::AudioSource(1) + " -c:a libmp3lame");
        f->dir.Write("notes.flv", "this is not a video file\n");
        f->dir.Write("list.m3u", "#EXTM3U\n" + f->video.string() + "\n");
        return f;
    }();
    return *fixtures;
}

// Every event the player reported, in order.
struct Recorder {
    enum class Kind { FileOpen, Position, State };
    struct Entry {
        Kind kind;
        std::int64_t value;
        TPlayState state;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Entry> entries;
    int depthInOpen = 0;

    void Attach(Player& player) {
        player.OnFileOpen = [this](std::int64_t d) {
            entries.push_back({Kind::FileOpen, d, TPlayState::psStop, std::chrono::steady_clock::now()});
        };
        player.OnPosition = [this](std::int64_t p) {
            entries.push_back({Kind::Position, p, TPlayState::psStop, std::chrono::steady_clock::now()});
        };
        player.OnState = [this](TPlayState s) {
            entries.push_back({Kind::State, 0, s, std::chrono::steady_clock::now()});
        };
    }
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
    std::vector<std::int64_t> Positions() const {
        std::vector<std::int64_t> values;
        for (const Entry& e : entries)
            if (e.kind == Kind::Position) values.push_back(e.value);
        return values;
    }
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(std::filesystem::exists(Media().video));
        targetWidget = std::make_unique<QWidget>();
        targetWidget->resize(280, 209);
        targetWidget->show();
        player = std::make_unique<Player>(AudioOutput::Null);
        ASSERT_TRUE(player->Ready());
        events.Attach(*player);
    }
    std::unique_ptr<QWidget> targetWidget;
    QWidget* target() const { return targetWidget.get(); }
    std::unique_ptr<Player> player;
    Recorder events;
};

TEST_F(PlayerTest, OpenReportsTheFileInsideTheCallAndShowsThePicture) {
    bool openedInside = false;
    player->OnFileOpen = [&](std::int64_t d) {
        openedInside = true;
        events.entries.push_back({Recorder::Kind::FileOpen, d, TPlayState::psStop, {}});
    };
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
    EXPECT_TRUE(openedInside);
    ASSERT_EQ(events.entries.front().kind, Recorder::Kind::FileOpen);
    EXPECT_NEAR(static_cast<double>(events.entries.front().value), 1e6, 60000);
    EXPECT_EQ(player->Duration(), events.entries.front().value);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_EQ(player->VideoStreamIndex(), 0);
    EXPECT_EQ(player->AudioStreamIndex(), 1);
    EXPECT_EQ(player->FileName(), Media().video.string());
    // Opened paused: the first picture shows, nothing plays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->FramesRendered() > 0; }, 3000));
    EXPECT_FALSE(events.Saw(TPlayState::psPlay));
    ASSERT_NE(player->View(), nullptr);
    EXPECT_EQ(player->View()->parentWidget(), target());
    EXPECT_EQ(player->View()->size(), target()->size());
}

TEST_F(PlayerTest, PlayPauseResumeAndPositionsWhilePlaying) {
    ASSERT_TRUE(player->Open(Media().longVideo.string(), target(), StartMode::Playing));
    EXPECT_FALSE(player->IsPaused());
    EXPECT_EQ(events.States(), std::vector<TPlayState>{TPlayState::psPlay});
    QTest::qWait(600);
    const auto playing = events.entries;
    player->Pause();
    EXPECT_TRUE(player->IsPaused());
    const std::int64_t pausedAt = player->CurrentPosition();
    QTest::qWait(300);
    EXPECT_NEAR(static_cast<double>(player->CurrentPosition()), static_cast<double>(pausedAt), 1000);
    player->Resume();
    EXPECT_FALSE(player->IsPaused());
    QTest::qWait(300);
    EXPECT_GT(player->CurrentPosition(), pausedAt + 100000);
    EXPECT_EQ(events.States(), (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psPause, TPlayState::psResume}));

    // While playing, positions keep coming (the usual gap well within 100 ms;
    // a loaded machine may delay a single one), rising.
    std::vector<Recorder::Entry> positions;
    for (const auto& e : playing)
        if (e.kind == Recorder::Kind::Position) positions.push_back(e);
    ASSERT_GE(positions.size(), 4u);
    std::vector<std::chrono::steady_clock::duration> gaps;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        gaps.push_back(positions[i].at - positions[i - 1].at);
        EXPECT_GE(positions[i].value, positions[i - 1].value);
    }
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LE(gaps[gaps.size() / 2], std::chrono::milliseconds(100));
    EXPECT_LE(gaps.back(), std::chrono::milliseconds(500));
}

TEST_F(PlayerTest, TheEndIsReportedAndTheFileStaysOpen) {
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Playing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.Saw(TPlayState::psEnd); }, 5000));
    EXPECT_TRUE(player->IsFileOpen());
    EXPECT_FALSE(events.Saw(TPlayState::psStop));
    // What the panel does at the end: back to the start, paused; Play then
    // resumes the same file.
    player->Seek(0);
    player->Pause();
    EXPECT_TRUE(player->IsPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->CurrentPosition() < 100000; }, 3000));
    player->Resume();
    EXPECT_FALSE(player->IsPaused());
    QTest::qWait(300);
    EXPECT_GT(player->CurrentPosition(), 100000);
}

TEST_F(PlayerTest, StopWithWaitingReportsInsideTheCall) {
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Playing));
    player->Stop(StopMode::Wait);
    EXPECT_EQ(events.States().back(), TPlayState::psStop);
    EXPECT_EQ(player->VideoStreamIndex(), -1);
    EXPECT_EQ(player->AudioStreamIndex(), -1);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_EQ(player->FileName(), Media().video.string());
    // Nothing open: a second stop reports nothing more.
    const std::size_t count = events.States().size();
    player->Stop(StopMode::Wait);
    EXPECT_EQ(events.States().size(), count);
}

TEST_F(PlayerTest, StopWithoutWaitingReportsFromTheEventLoop) {
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
    player->Stop(StopMode::NoWait);
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.Saw(TPlayState::psStop); }, 3000));
    EXPECT_FALSE(player->IsFileOpen());
    // Opening the next file right after a stop that did not wait.
    ASSERT_TRUE(player->Open(Media().longVideo.string(), target(), StartMode::Paused));
    player->Stop(StopMode::NoWait);
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
    EXPECT_TRUE(player->IsFileOpen());
}

TEST_F(PlayerTest, FilesMpvCannotPlayFailTheOpen) {
    for (const auto& path : {Media().text, Media().playlist, Media().dir / "missing.flv"}) {
        SCOPED_TRACE(path.string());
        events.entries.clear();
        EXPECT_FALSE(player->Open(path.string(), target(), StartMode::Playing));
        EXPECT_FALSE(player->IsFileOpen());
        QTest::qWait(100);
        for (const auto& e : events.entries) EXPECT_NE(e.kind, Recorder::Kind::FileOpen);
    }
    // The player is still good for a file it can play.
    EXPECT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
}

TEST_F(PlayerTest, SeekIsLimitedToTheDurationAndReportsWhilePaused) {
    ASSERT_TRUE(player->Open(Media().longVideo.string(), target(), StartMode::Paused));
    events.entries.clear();
    player->Seek(1500000);
    // A report of the opening's position may still come first on a loaded
    // machine: the seek's own report follows it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto positions = events.Positions();
            return !positions.empty() && std::abs(static_cast<double>(positions.back()) - 1.5e6) <= 41000;
        },
        3000));
    player->Seek(60000000);
    QTest::qWait(300);
    EXPECT_LE(player->CurrentPosition(), player->Duration());
    player->Seek(-5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->CurrentPosition() < 41000; }, 3000));
}

TEST_F(PlayerTest, CurrentFrameHasTheVideosOwnSize) {
    EXPECT_EQ(player->CurrentFrame().width(), 0);  // nothing open
    ASSERT_TRUE(player->Open(Media().video.string(), target(), StartMode::Paused));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->FramesRendered() > 0; }, 3000));
    const BgrBitmap frame = player->CurrentFrame();
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 240);
    // testsrc is colourful: the picture is not black.
    int bright = 0;
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8) bright += frame.Line(y)[3 * x + 1] > 100;
    EXPECT_GT(bright, 100);
    player->Stop(StopMode::Wait);
    EXPECT_EQ(player->CurrentFrame().width(), 0);
}

TEST_F(PlayerTest, SoundOnlyFilePlaysToItsEnd) {
    ASSERT_TRUE(player->Open(Media().audio.string(), target(), StartMode::Playing));
    EXPECT_EQ(player->VideoStreamIndex(), -1);
    EXPECT_EQ(player->AudioStreamIndex(), 0);
    EXPECT_TRUE(player->IsFileOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.Saw(TPlayState::psEnd); }, 5000));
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
    system.SetAudioVolume(500);
    EXPECT_EQ(system.AudioVolume(), 128);
    system.SetMute(true);
    EXPECT_TRUE(system.Mute());
    ASSERT_TRUE(system.Open(Media().video.string(), target(), StartMode::Playing));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.Saw(TPlayState::psEnd); }, 5000));
}

}  // namespace
}  // namespace tessary
