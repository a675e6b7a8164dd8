#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/bitmap.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
class QTimer;
class QEvent;

namespace tessary {

class PlayerView;

// States the player reports through stateChanged.
enum class TPlayState { psPlay, psPause, psResume, psStop, psEnd };

enum class StartMode { Paused, Playing };
// Why an open ended without a file: mpv cannot play it, or Stop (or the next
// Open) came first.
enum class OpenFailure { Unplayable, Cancelled };
// Where the sound goes: the system's device (falling back to silence when
// none opens), or always nowhere (tests, benchmarks).
enum class AudioOutput { System, Null };

// The media player on libmpv. It renders with mpv's software renderer into a
// view laid over the target widget given to Open, so it needs no GPU and runs
// on the offscreen platform.
//
// Nothing here waits for mpv: commands that take time (loading, stopping,
// seeking, pausing) go to mpv asynchronously and their outcome comes back as
// mpv's events, which this object turns into its signals. Everything runs on
// the UI thread; mpv's own threads only post wake-ups to this object. An open
// ends in exactly one of fileOpened and openFailed.
class Player : public QObject {
    Q_OBJECT
public:
    explicit Player(AudioOutput audio = AudioOutput::System, QObject* parent = nullptr);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // False when libmpv could not be started; every operation then does
    // nothing and Open fails.
    bool Ready() const { return mpv_ != nullptr; }

    // Stops what plays, then starts opening path into target and returns at
    // once: fileOpened follows when mpv has loaded the file (then psPlay when
    // started playing), openFailed when it cannot play it. False, with no
    // signal, only when the player is not ready.
    bool Open(const std::string& path, QWidget* target, StartMode mode);
    // Ends playback and closes the file (or gives up the open under way,
    // which reports openFailed(Cancelled)) without waiting for mpv: from the
    // call on no file is open, and psStop is reported inside the call.
    void Stop();
    // When playing: psPause. While opening: the file starts paused.
    void Pause();
    // When paused: psResume. While opening: the file starts playing.
    void Resume();
    // Seeks to a time, limited to 0 .. the file's duration; while opening,
    // the seek is made once the file is loaded. seekFinished reports where
    // the last seek landed.
    void Seek(std::int64_t microseconds);

    // True when paused, or when no file is open.
    bool IsPaused() const;
    // True from Open until fileOpened or openFailed.
    bool IsOpening() const { return phase_ == Phase::Loading; }
    // FFmpeg stream indexes of the playing streams; both -1 when no file is
    // open.
    int VideoStreamIndex() const { return videoIndex_; }
    int AudioStreamIndex() const { return audioIndex_; }
    bool IsFileOpen() const { return videoIndex_ != -1 || audioIndex_ != -1; }
    // Microseconds of the picture on screen (the playing position), as mpv
    // last reported it.
    std::int64_t CurrentPosition() const;
    // The picture on screen at the video's own display size; empty when
    // nothing shows.
    BgrBitmap CurrentFrame();
    // The path given to the last Open.
    const std::string& FileName() const { return fileName_; }
    std::int64_t Duration() const { return durationUs_; }
    // The widget given to the last Open: the one the player's signals are
    // meant for.
    QWidget* Target() const { return target_.data(); }

    // 0..128, default 128.
    int AudioVolume() const { return volume_; }
    void SetAudioVolume(int volume);
    bool Mute() const { return mute_; }
    void SetMute(bool mute);

    // The render size; 0 takes the target's size.
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    // A libavfilter graph applied to the picture of the next open; empty for
    // none.
    std::string VideoFilter;

    // Pictures drawn into the view since the player was made.
    int FramesRendered() const { return framesRendered_; }
    // Files opened since the player was made.
    int OpenCount() const { return openCount_; }
    // The widget the picture is drawn in (a child of the last target).
    QWidget* View() const;

signals:
    // The file is loaded: its duration in microseconds (0 when unknown).
    void fileOpened(std::int64_t durationUs);
    void openFailed(tessary::OpenFailure why);
    // The playing position, many times a second while playing, and after
    // every seek.
    void positionChanged(std::int64_t positionUs);
    void stateChanged(tessary::TPlayState state);
    // The last seek asked for has landed at this position (reported by
    // positionChanged too).
    void seekFinished(std::int64_t positionUs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase { Idle, Loading, Playing, Paused, Ended };

    void DrainEvents();
    void PreloadedHook(std::uint64_t id);
    void ContinueHook();
    void HandleEvent(const mpv_event& event);
    void HandleReply(const mpv_event& event);
    void FileLoaded();
    void FinishOpen();
    void FailOpen(OpenFailure why);
    void RenderFrame();
    // Draws mpv's current picture into the view.
    void DrawView();
    void ReportPosition();
    void Closed();
    void SetPause(bool pause);
    void SendSeek(std::int64_t microseconds);
    void AttachView(QWidget* target);
    // Reply tags carry the open they belong to, so that late replies of an
    // earlier file are told apart.
    std::uint64_t Tag(int kind) const;

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    QPointer<PlayerView> view_;
    QPointer<QWidget> target_;
    QTimer* positionTimer_ = nullptr;
    Phase phase_ = Phase::Idle;
    StartMode startMode_ = StartMode::Paused;
    // The open under way or done: its number, and mpv's playlist entry once
    // the load command has answered (0 before).
    std::uint64_t openSerial_ = 0;
    std::int64_t entryId_ = 0;
    std::int64_t startedEntryId_ = 0;
    // A seek asked for while the file was loading.
    std::int64_t pendingSeekUs_ = -1;
    // Seek commands mpv has not answered yet, and whether a seek waits for
    // its landing (positions are not reported meanwhile).
    int seeksUnanswered_ = 0;
    bool seekLanding_ = false;
    std::string fileName_;
    // VideoFilter as it was when the open under way began.
    std::string openFilter_;
    // The preloaded hook mpv waits on; 0 when none.
    std::uint64_t hookId_ = 0;
    std::int64_t durationUs_ = 0;
    std::int64_t positionUs_ = 0;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    int pendingVideoIndex_ = -1;
    int volume_ = 128;
    bool mute_ = false;
    int framesRendered_ = 0;
    int openCount_ = 0;
    // Set by mpv's threads, cleared on the UI thread: at most one wake-up of
    // each kind waits in the event queue.
    std::atomic<bool> drainQueued_{false};
    std::atomic<bool> renderQueued_{false};
};

}  // namespace tessary
