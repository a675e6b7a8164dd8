#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/bitmap.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
class QTimer;
class QWidget;
class QEvent;

namespace tessary {

class PlayerView;

// States the player reports through OnState.
enum class TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

enum class StartMode { Paused, Playing };
enum class StopMode { NoWait, Wait };
// Where the sound goes: the system's device (falling back to silence when
// none opens), or always nowhere (tests, benchmarks).
enum class AudioOutput { System, Null };

// The media player on libmpv. It renders with mpv's software renderer into a
// view laid over the target widget given to Open, so it needs no GPU and runs
// on the offscreen platform. Everything here runs on the UI thread, and the
// three events are called there, in the order mpv reported what they stand
// for. mpv's own threads only post wake-ups to this object.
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

    // Stops what plays (waiting), then opens path into target. OnFileOpen is
    // called inside this call once mpv has loaded the file. False when mpv
    // cannot play the file or does not load it within the time limit.
    bool Open(const std::string& path, QWidget* target, StartMode mode);
    // Ends playback and closes the file; OnState reports psStop (inside the
    // call when waiting, from the event loop otherwise).
    void Stop(StopMode mode);
    void Pause();   // when playing; psPause
    void Resume();  // when paused; psResume
    // Seeks to a time, limited to 0 .. the file's duration.
    void Seek(std::int64_t microseconds);

    // True when paused, or when nothing is open.
    bool IsPaused() const;
    // FFmpeg stream indexes of the playing streams; both -1 when no file is
    // open.
    int VideoStreamIndex() const { return videoIndex_; }
    int AudioStreamIndex() const { return audioIndex_; }
    bool IsFileOpen() const { return videoIndex_ != -1 || audioIndex_ != -1; }
    // Microseconds of the picture on screen (the playing position).
    std::int64_t CurrentPosition() const;
    // The picture on screen at the video's own display size; empty when
    // nothing shows.
    BgrBitmap CurrentFrame();
    // The path given to the last Open.
    const std::string& FileName() const { return fileName_; }
    std::int64_t Duration() const { return durationUs_; }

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
    // Longest wait for mpv to load a file or to stop.
    int OpenTimeoutMs = 10000;

    // Events, called on the UI thread. OnFileOpen gives the duration in
    // microseconds (0 when unknown).
    std::function<void(std::int64_t durationUs)> OnFileOpen;
    std::function<void(std::int64_t positionUs)> OnPosition;
    std::function<void(TPlayState state)> OnState;

    // Pictures drawn into the view since the player was made.
    int FramesRendered() const { return framesRendered_; }
    // Files opened since the player was made.
    int OpenCount() const { return openCount_; }
    // The widget the picture is drawn in (a child of the last target).
    QWidget* View() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase { Idle, Loading, Playing, Paused, Ended };

    void DrainEvents();
    void HandleEvent(const mpv_event& event);
    // Handles events until done() holds or the time limit passes; false on
    // time-out.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);
    void RenderFrame();
    void ReportPosition();
    void Closed();
    void Emit(TPlayState state);
    void SetPause(bool pause);
    void AttachView(QWidget* target);

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    QPointer<PlayerView> view_;
    QTimer* positionTimer_ = nullptr;
    Phase phase_ = Phase::Idle;
    bool loaded_ = false;
    bool loadFailed_ = false;
    bool stopSent_ = false;
    std::string fileName_;
    std::int64_t durationUs_ = 0;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    int videoWidth_ = 0;
    int videoHeight_ = 0;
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
