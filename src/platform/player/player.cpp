#include "platform/player/player.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <mpv/client.h>
#include <mpv/render.h>

namespace tessary {

// Pixels handed to mpv's software renderer: 64-byte aligned rows, as the
// renderer asks for its fast path. Laid out as QImage::Format_RGB32 ("bgr0").
struct AlignedPicture {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> pixels{nullptr, &std::free};

    bool Resize(int w, int h) {
        if (w == width && h == height && pixels) return true;
        width = std::max(w, 0);
        height = std::max(h, 0);
        stride = (static_cast<std::size_t>(width) * 4 + 63) & ~static_cast<std::size_t>(63);
        const std::size_t bytes = std::max<std::size_t>(stride * static_cast<std::size_t>(height), 64);
        pixels.reset(static_cast<unsigned char*>(std::aligned_alloc(64, (bytes + 63) & ~std::size_t{63})));
        if (pixels) std::memset(pixels.get(), 0, bytes);
        return pixels != nullptr;
    }
    bool Render(mpv_render_context* render) {
        if (!pixels || width <= 0 || height <= 0) return false;
        int size[2] = {width, height};
        char format[] = "bgr0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixels.get()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        return mpv_render_context_render(render, params) >= 0;
    }
    QImage Image() const {
        if (!pixels) return {};
        return QImage(pixels.get(), width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32);
    }
};

// The widget the picture is drawn in: it lies over the whole target and shows
// the last rendered picture, black when there is none.
class PlayerView final : public QWidget {
public:
    explicit PlayerView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("PlayerView"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    AlignedPicture picture;
    bool showing = false;

    QSize RenderSize() const {
        const qreal ratio = devicePixelRatioF();
        return QSize(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(height() * ratio))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!showing) return;
        const QImage image = picture.Image();
        if (image.isNull()) return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture already carries mpv's black bars at the view's size;
        // a fixed render size is fitted into the view keeping its shape.
        QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter.drawImage(target, image);
    }
};

namespace {

// mpv parses numbers with the C locale's decimal point and refuses to start
// under any other numeric locale.
void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

std::string SecondsText(std::int64_t microseconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(microseconds) / 1e6);
    return text;
}

std::int64_t GetInt(mpv_handle* mpv, const char* name, std::int64_t fallback) {
    std::int64_t value = 0;
    return mpv_get_property(mpv, name, MPV_FORMAT_INT64, &value) >= 0 ? value : fallback;
}

}  // namespace

Player::Player(AudioOutput audio, QObject* parent) : QObject(parent) {
    UseCNumericLocale();
    mpv_ = mpv_create();
    if (!mpv_) return;
    // A player component, not a player program: no configuration files,
    // scripts, key bindings, on-screen controls, resume files or network
    // helpers; the file stays open at its end so that the program decides
    // what happens there.
    const char* const options[][2] = {
        {"config", "no"},
        {"terminal", "no"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
        {"audio-fallback-to-null", "yes"},
        {"audio-display", "no"},
    };
    for (const auto& option : options) mpv_set_option_string(mpv_, option[0], option[1]);
    if (audio == AudioOutput::Null) mpv_set_option_string(mpv_, "ao", "null");
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_observe_property(mpv_, 0, "eof-reached", MPV_FORMAT_FLAG);
    SetAudioVolume(volume_);
    // Called on mpv's threads: only post a wake-up to the UI thread.
    mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            auto* player = static_cast<Player*>(self);
            if (player->drainQueued_.exchange(true)) return;
            QMetaObject::invokeMethod(player, [player] { player->DrainEvents(); }, Qt::QueuedConnection);
        },
        this);
    mpv_render_context_set_update_callback(
        render_,
        [](void* self) {
            auto* player = static_cast<Player*>(self);
            if (player->renderQueued_.exchange(true)) return;
            QMetaObject::invokeMethod(player, [player] { player->RenderFrame(); }, Qt::QueuedConnection);
        },
        this);
    positionTimer_ = new QTimer(this);
    positionTimer_->setInterval(50);
    connect(positionTimer_, &QTimer::timeout, this, &Player::ReportPosition);
}

Player::~Player() {
    OnFileOpen = nullptr;
    OnPosition = nullptr;
    OnState = nullptr;
    if (!mpv_) return;
    // After these two calls mpv's threads call nothing of this object; the
    // wake-ups already posted die with it.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    if (render_) mpv_render_context_free(render_);
    mpv_terminate_destroy(mpv_);
    delete view_.data();
}

QWidget* Player::View() const { return view_.data(); }

void Player::AttachView(QWidget* target) {
    if (!target) return;
    if (!view_) view_ = new PlayerView(target);
    if (view_->parentWidget() != target) {
        view_->parentWidget()->removeEventFilter(this);
        view_->setParent(target);
    }
    target->installEventFilter(this);
    view_->setGeometry(target->rect());
    view_->showing = false;
    view_->show();
    view_->raise();
}

bool Player::eventFilter(QObject* watched, QEvent* event) {
    if (view_ && watched == view_->parentWidget() && event->type() == QEvent::Resize) {
        view_->setGeometry(view_->parentWidget()->rect());
    }
    return QObject::eventFilter(watched, event);
}

void Player::Emit(TPlayState state) {
    if (OnState) OnState(state);
}

bool Player::Open(const std::string& path, QWidget* target, StartMode mode) {
    if (!mpv_) return false;
    Stop(StopMode::Wait);
    AttachView(target);
    fileName_ = path;
    durationUs_ = 0;
    videoWidth_ = videoHeight_ = 0;
    loaded_ = loadFailed_ = false;
    SetPause(mode == StartMode::Paused);
    mpv_set_property_string(mpv_, "vf", VideoFilter.empty() ? "" : ("lavfi=[" + VideoFilter + "]").c_str());
    const char* command[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command(mpv_, command) < 0) return false;
    phase_ = Phase::Loading;
    stopSent_ = false;
    const bool answered = WaitFor([this] { return loaded_ || loadFailed_; }, OpenTimeoutMs);
    if (!answered || loadFailed_) {
        Stop(StopMode::Wait);
        phase_ = Phase::Idle;
        return false;
    }
    double seconds = 0;
    if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &seconds) >= 0 && seconds > 0) {
        durationUs_ = static_cast<std::int64_t>(std::llround(seconds * 1e6));
    }
    videoIndex_ = static_cast<int>(GetInt(mpv_, "current-tracks/video/ff-index", -1));
    audioIndex_ = static_cast<int>(GetInt(mpv_, "current-tracks/audio/ff-index", -1));
    if (videoIndex_ == -1 && audioIndex_ == -1) {
        // Nothing mpv can play: a file without streams it decodes.
        Stop(StopMode::Wait);
        return false;
    }
    phase_ = mode == StartMode::Playing ? Phase::Playing : Phase::Paused;
    ++openCount_;
    if (OnFileOpen) OnFileOpen(durationUs_);
    if (phase_ == Phase::Playing) {
        positionTimer_->start();
        Emit(TPlayState::psPlay);
    }
    return true;
}

void Player::Stop(StopMode mode) {
    if (!mpv_ || phase_ == Phase::Idle) return;
    if (!stopSent_) {
        const char* command[] = {"stop", nullptr};
        mpv_command(mpv_, command);
        stopSent_ = true;
    }
    positionTimer_->stop();
    if (mode == StopMode::Wait) {
        if (!WaitFor([this] { return phase_ == Phase::Idle; }, OpenTimeoutMs)) Closed();
    }
}

void Player::SetPause(bool pause) {
    int flag = pause ? 1 : 0;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &flag);
}

void Player::Pause() {
    if (!mpv_ || (phase_ != Phase::Playing && phase_ != Phase::Ended) || stopSent_) return;
    SetPause(true);
    phase_ = Phase::Paused;
    positionTimer_->stop();
    Emit(TPlayState::psPause);
}

void Player::Resume() {
    if (!mpv_ || phase_ != Phase::Paused || stopSent_) return;
    SetPause(false);
    phase_ = Phase::Playing;
    positionTimer_->start();
    Emit(TPlayState::psResume);
}

void Player::Seek(std::int64_t microseconds) {
    if (!mpv_ || !IsFileOpen() || stopSent_) return;
    const std::int64_t target = std::clamp<std::int64_t>(microseconds, 0, std::max<std::int64_t>(durationUs_, 0));
    const std::string seconds = SecondsText(target);
    const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
    mpv_command(mpv_, command);
}

bool Player::IsPaused() const { return phase_ != Phase::Playing; }

std::int64_t Player::CurrentPosition() const {
    if (!mpv_ || !IsFileOpen()) return 0;
    double seconds = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0) return 0;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::llround(seconds * 1e6)));
}

BgrBitmap Player::CurrentFrame() {
    BgrBitmap bitmap;
    if (!mpv_ || !render_ || videoIndex_ == -1 || !view_ || !view_->showing) return bitmap;
    const int width = static_cast<int>(GetInt(mpv_, "dwidth", 0));
    const int height = static_cast<int>(GetInt(mpv_, "dheight", 0));
    if (width <= 0 || height <= 0) return bitmap;
    // The picture on screen drawn once more, at the video's own size.
    AlignedPicture picture;
    if (!picture.Resize(width, height) || !picture.Render(render_)) return bitmap;
    bitmap.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = picture.pixels.get() + picture.stride * static_cast<std::size_t>(y);
        std::uint8_t* to = bitmap.Line(y);
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[4 * x];
            to[3 * x + 1] = from[4 * x + 1];
            to[3 * x + 2] = from[4 * x + 2];
        }
    }
    return bitmap;
}

void Player::SetAudioVolume(int volume) {
    volume_ = std::clamp(volume, 0, 128);
    if (!mpv_) return;
    double percent = volume_ * 100.0 / 128.0;
    mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void Player::SetMute(bool mute) {
    mute_ = mute;
    if (!mpv_) return;
    int flag = mute ? 1 : 0;
    mpv_set_property(mpv_, "mute", MPV_FORMAT_FLAG, &flag);
}

bool Player::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        // Pictures are drawn meanwhile: mpv may wait for one before it goes on.
        if (renderQueued_.load()) RenderFrame();
        const mpv_event* event = mpv_wait_event(mpv_, std::min<double>(0.01, static_cast<double>(left) / 1000.0));
        if (event->event_id != MPV_EVENT_NONE) HandleEvent(*event);
    }
    return true;
}

void Player::DrainEvents() {
    drainQueued_ = false;
    if (!mpv_) return;
    for (;;) {
        const mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        HandleEvent(*event);
    }
}

void Player::HandleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_FILE_LOADED:
            loaded_ = true;
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (phase_ == Phase::Loading && !loaded_) {
                // A file mpv cannot read, or a playlist, which the player
                // never follows.
                loadFailed_ = true;
                if (end && end->reason == MPV_END_FILE_REASON_REDIRECT) {
                    const char* command[] = {"stop", nullptr};
                    mpv_command(mpv_, command);
                }
                phase_ = Phase::Idle;
                stopSent_ = false;
                videoIndex_ = audioIndex_ = -1;
                return;
            }
            Closed();
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            // A seek has landed: the new position is reported even while
            // paused.
            if (phase_ != Phase::Idle && phase_ != Phase::Loading) ReportPosition();
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (property && std::strcmp(property->name, "eof-reached") == 0 && property->format == MPV_FORMAT_FLAG &&
                *static_cast<int*>(property->data) != 0 && phase_ == Phase::Playing && !stopSent_) {
                phase_ = Phase::Ended;
                positionTimer_->stop();
                ReportPosition();
                Emit(TPlayState::psEnd);
            }
            break;
        }
        default:
            break;
    }
}

void Player::Closed() {
    const bool wasOpen = phase_ != Phase::Idle;
    phase_ = Phase::Idle;
    stopSent_ = false;
    loaded_ = false;
    videoIndex_ = audioIndex_ = -1;
    positionTimer_->stop();
    if (view_) {
        view_->showing = false;
        view_->update();
    }
    if (wasOpen) Emit(TPlayState::psStop);
}

void Player::ReportPosition() {
    if (!OnPosition || !IsFileOpen()) return;
    OnPosition(CurrentPosition());
}

void Player::RenderFrame() {
    renderQueued_ = false;
    if (!render_) return;
    const std::uint64_t flags = mpv_render_context_update(render_);
    if (!(flags & MPV_RENDER_UPDATE_FRAME)) return;
    if (!view_) return;
    const QSize size = ScreenWidth > 0 && ScreenHeight > 0 ? QSize(ScreenWidth, ScreenHeight) : view_->RenderSize();
    if (!view_->picture.Resize(size.width(), size.height())) return;
    if (!view_->picture.Render(render_)) return;
    view_->showing = phase_ != Phase::Idle;
    ++framesRendered_;
    view_->update();
}

}  // namespace tessary
