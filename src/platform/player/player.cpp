#include "platform/player/player.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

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

std::int64_t Microseconds(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1e6)); }

// What an answer from mpv is for: the low byte of its reply tag; the rest is
// the number of the open it belongs to.
enum ReplyKind : int {
    kLoad = 1,
    kRotation,
    kRotationFilter,
    kDuration,
    kVideoIndex,
    kAudioIndex,
    kSeek,
    kPosition,
    kSeekPosition,
};
// Observed properties are told apart by these numbers, below every tag.
enum ObservedProperty : std::uint64_t { kEofReached = 1, kTimePos };
// The hook mpv runs once a file's tracks are chosen, before anything is
// decoded.
constexpr std::uint64_t kPreloadedHook = 1;

// The filters that show a picture upright, for mpv's clockwise rotation of
// the track.
std::string UprightFilter(std::int64_t clockwiseDegrees) {
    switch (((clockwiseDegrees % 360) + 360) % 360) {
        case 90: return "transpose=clock";
        case 180: return "hflip,vflip";
        case 270: return "transpose=cclock";
        default: return {};
    }
}

// The video track mpv plays when left to choose: the first one marked as
// default, else the first that is not a cover picture, else the first.
struct VideoTrack {
    std::int64_t id = 0;
    std::int64_t rotation = 0;  // clockwise degrees
};

const mpv_node* Field(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::strcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
    return nullptr;
}

VideoTrack ChooseVideoTrack(const mpv_node& tracks) {
    if (tracks.format != MPV_FORMAT_NODE_ARRAY) return {};
    const auto flag = [](const mpv_node* node) { return node && node->format == MPV_FORMAT_FLAG && node->u.flag; };
    const auto integer = [](const mpv_node* node) { return node && node->format == MPV_FORMAT_INT64 ? node->u.int64 : 0; };
    const mpv_node* chosen[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < tracks.u.list->num; ++i) {
        const mpv_node& track = tracks.u.list->values[i];
        const mpv_node* type = Field(track, "type");
        if (!type || type->format != MPV_FORMAT_STRING || std::strcmp(type->u.string, "video") != 0) continue;
        const bool cover = flag(Field(track, "albumart"));
        if (!chosen[0] && flag(Field(track, "default")) && !cover) chosen[0] = &track;
        if (!chosen[1] && !cover) chosen[1] = &track;
        if (!chosen[2]) chosen[2] = &track;
    }
    for (const mpv_node* track : chosen) {
        if (track) return {integer(Field(*track, "id")), integer(Field(*track, "demux-rotation"))};
    }
    return {};
}

// mpv's "vf" value for a libavfilter graph; empty for none.
std::string MpvFilter(const std::string& graph) { return graph.empty() ? std::string() : "lavfi=[" + graph + "]"; }

int KindOf(std::uint64_t tag) { return static_cast<int>(tag & 0xFF); }
std::uint64_t SerialOf(std::uint64_t tag) { return tag >> 8; }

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
        // The software renderer draws the picture as decoded and cannot turn
        // it: a file's rotation is applied by a filter of our own instead
        // (see the preloaded hook), so the renderer only ever sees upright
        // pictures.
        {"video-rotate", "no"},
        // Nobody reads mpv's messages (no terminal, no log file, no log
        // request), yet libmpv 0.40 keeps them in memory all the same: some
        // 7 kB for every file opened, for as long as the player lives.
        {"msg-level", "all=no"},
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
    mpv_observe_property(mpv_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_hook_add(mpv_, kPreloadedHook, "on_preloaded", 0);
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
    target_ = target;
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

std::uint64_t Player::Tag(int kind) const { return (openSerial_ << 8) | static_cast<std::uint64_t>(kind); }

bool Player::Open(const std::string& path, QWidget* target, StartMode mode) {
    if (!mpv_) return false;
    Stop();
    AttachView(target);
    ++openSerial_;
    fileName_ = path;
    durationUs_ = 0;
    positionUs_ = 0;
    entryId_ = 0;
    pendingSeekUs_ = -1;
    seeksUnanswered_ = 0;
    seekLanding_ = false;
    startMode_ = mode;
    phase_ = Phase::Loading;
    // mpv runs its commands in the order given: the filter and the pause
    // flag are in place before the file loads.
    SetPause(mode == StartMode::Paused);
    openFilter_ = VideoFilter;
    std::string filter = MpvFilter(openFilter_);
    char* filterText = filter.data();
    mpv_set_property_async(mpv_, 0, "vf", MPV_FORMAT_STRING, &filterText);
    const char* command[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command_async(mpv_, Tag(kLoad), command) < 0) {
        // Reported from the event loop, as every other outcome of an open.
        const std::uint64_t serial = openSerial_;
        QMetaObject::invokeMethod(
            this, [this, serial] {
                if (serial == openSerial_ && phase_ == Phase::Loading) FailOpen(OpenFailure::Unplayable);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void Player::Stop() {
    if (!mpv_ || phase_ == Phase::Idle) return;
    const bool wasLoading = phase_ == Phase::Loading;
    const char* command[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, command);
    // What mpv still reports of this file is no longer ours.
    ++openSerial_;
    entryId_ = 0;
    Closed();
    if (wasLoading) emit openFailed(OpenFailure::Cancelled);
}

void Player::FailOpen(OpenFailure why) {
    const char* command[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, command);
    ++openSerial_;
    entryId_ = 0;
    Closed();
    emit openFailed(why);
}

void Player::SetPause(bool pause) {
    int flag = pause ? 1 : 0;
    mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void Player::Pause() {
    if (!mpv_) return;
    if (phase_ == Phase::Loading) {
        startMode_ = StartMode::Paused;
        SetPause(true);
        return;
    }
    if (phase_ != Phase::Playing && phase_ != Phase::Ended) return;
    SetPause(true);
    // Where the pause landed, asked after it: the position shown then
    // matches the picture that stays.
    mpv_get_property_async(mpv_, Tag(kPosition), "time-pos", MPV_FORMAT_DOUBLE);
    phase_ = Phase::Paused;
    positionTimer_->stop();
    emit stateChanged(TPlayState::psPause);
}

void Player::Resume() {
    if (!mpv_) return;
    if (phase_ == Phase::Loading) {
        startMode_ = StartMode::Playing;
        SetPause(false);
        return;
    }
    if (phase_ != Phase::Paused) return;
    SetPause(false);
    phase_ = Phase::Playing;
    positionTimer_->start();
    emit stateChanged(TPlayState::psResume);
}

void Player::Seek(std::int64_t microseconds) {
    if (!mpv_) return;
    if (phase_ == Phase::Loading) {
        pendingSeekUs_ = std::max<std::int64_t>(microseconds, 0);
        return;
    }
    if (!IsFileOpen()) return;
    SendSeek(microseconds);
}

void Player::SendSeek(std::int64_t microseconds) {
    const std::int64_t target = std::clamp<std::int64_t>(microseconds, 0, std::max<std::int64_t>(durationUs_, 0));
    const std::string seconds = SecondsText(target);
    const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
    if (mpv_command_async(mpv_, Tag(kSeek), command) < 0) return;
    ++seeksUnanswered_;
    seekLanding_ = true;
}

bool Player::IsPaused() const { return phase_ != Phase::Playing; }

std::int64_t Player::CurrentPosition() const { return IsFileOpen() ? positionUs_ : 0; }

BgrBitmap Player::CurrentFrame() {
    BgrBitmap bitmap;
    if (!mpv_ || !render_ || videoIndex_ == -1 || !view_ || !view_->showing) return bitmap;
    // Synchronous, but bounded: mpv answers property reads from the state
    // its core holds; the file is read by its demuxer thread, never here.
    const int width = static_cast<int>(GetInt(mpv_, "dwidth", 0));
    const int height = static_cast<int>(GetInt(mpv_, "dheight", 0));
    if (width <= 0 || height <= 0) return bitmap;
    // The picture on screen drawn once more, at the video's own size.
    AlignedPicture picture;
    if (!picture.Resize(width, height) || !picture.Render(render_)) return bitmap;
    // A render takes a new picture from mpv, which then reports no update
    // for it: the view draws it too, so it never keeps an older one.
    DrawView();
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
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void Player::SetMute(bool mute) {
    mute_ = mute;
    if (!mpv_) return;
    int flag = mute ? 1 : 0;
    mpv_set_property_async(mpv_, 0, "mute", MPV_FORMAT_FLAG, &flag);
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
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_GET_PROPERTY_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY:
            HandleReply(event);
            break;
        case MPV_EVENT_HOOK:
            PreloadedHook(static_cast<const mpv_event_hook*>(event.data)->id);
            break;
        case MPV_EVENT_START_FILE:
            startedEntryId_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED:
            // FILE_LOADED names no entry: it follows the START_FILE of its own.
            if (phase_ == Phase::Loading && entryId_ != 0 && startedEntryId_ == entryId_) FileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (entryId_ == 0 || end->playlist_entry_id != entryId_) break;  // an earlier file's
            // Before loading: a file mpv cannot read, or a playlist, which the
            // player never follows.
            if (phase_ == Phase::Loading) FailOpen(OpenFailure::Unplayable);
            else Closed();
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            // A seek has landed (or the file started): the new position is
            // reported even while paused.
            if (phase_ == Phase::Idle || phase_ == Phase::Loading) break;
            if (seekLanding_ && seeksUnanswered_ == 0) {
                seekLanding_ = false;
                mpv_get_property_async(mpv_, Tag(kSeekPosition), "time-pos", MPV_FORMAT_DOUBLE);
            } else {
                mpv_get_property_async(mpv_, Tag(kPosition), "time-pos", MPV_FORMAT_DOUBLE);
            }
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (event.reply_userdata == kTimePos && property->format == MPV_FORMAT_DOUBLE && IsFileOpen()) {
                positionUs_ = std::max<std::int64_t>(0, Microseconds(*static_cast<double*>(property->data)));
            }
            if (event.reply_userdata == kEofReached && property->format == MPV_FORMAT_FLAG &&
                *static_cast<int*>(property->data) != 0 && phase_ == Phase::Playing) {
                phase_ = Phase::Ended;
                positionTimer_->stop();
                ReportPosition();
                emit stateChanged(TPlayState::psEnd);
            }
            break;
        }
        default:
            break;
    }
}

void Player::PreloadedHook(std::uint64_t id) {
    // mpv waits for every hook to be continued: one that came before (it
    // should not happen) is let go first.
    if (hookId_ != 0) mpv_hook_continue(mpv_, hookId_);
    hookId_ = id;
    if (phase_ != Phase::Loading) {
        ContinueHook();
        return;
    }
    // The video track's rotation decides the filters before the first
    // picture is decoded; the hook is continued when the answers are in
    // (at once when the question cannot be asked: mpv would wait for good).
    if (mpv_get_property_async(mpv_, Tag(kRotation), "track-list", MPV_FORMAT_NODE) < 0) ContinueHook();
}

void Player::ContinueHook() {
    if (hookId_ == 0) return;
    mpv_hook_continue(mpv_, hookId_);
    hookId_ = 0;
}

void Player::HandleReply(const mpv_event& event) {
    // The answers the preloaded hook waits for always continue it, also
    // when their open has been given up meanwhile.
    if (event.reply_userdata != 0 && KindOf(event.reply_userdata) == kRotation) {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const VideoTrack track = event.error >= 0 && property && property->format == MPV_FORMAT_NODE
                                     ? ChooseVideoTrack(*static_cast<const mpv_node*>(property->data))
                                     : VideoTrack{};
        const std::string upright = UprightFilter(track.rotation);
        if (SerialOf(event.reply_userdata) != openSerial_ || upright.empty()) {
            ContinueHook();
            return;
        }
        // The track is chosen here, so the picture played is the one whose
        // rotation the filter undoes.
        std::int64_t id = track.id;
        mpv_set_property_async(mpv_, 0, "vid", MPV_FORMAT_INT64, &id);
        std::string filter = MpvFilter(openFilter_.empty() ? upright : upright + "," + openFilter_);
        char* filterText = filter.data();
        if (mpv_set_property_async(mpv_, Tag(kRotationFilter), "vf", MPV_FORMAT_STRING, &filterText) < 0) {
            ContinueHook();
        }
        return;
    }
    if (event.reply_userdata != 0 && KindOf(event.reply_userdata) == kRotationFilter) {
        ContinueHook();
        return;
    }
    if (event.reply_userdata == 0 || SerialOf(event.reply_userdata) != openSerial_) return;
    const bool ok = event.error >= 0;
    const auto* property =
        event.event_id == MPV_EVENT_GET_PROPERTY_REPLY ? static_cast<const mpv_event_property*>(event.data) : nullptr;
    const auto int64Value = [&](std::int64_t fallback) {
        return ok && property && property->format == MPV_FORMAT_INT64 ? *static_cast<std::int64_t*>(property->data)
                                                                      : fallback;
    };
    const auto secondsValue = [&]() -> std::optional<double> {
        if (!ok || !property || property->format != MPV_FORMAT_DOUBLE) return std::nullopt;
        return *static_cast<double*>(property->data);
    };
    switch (KindOf(event.reply_userdata)) {
        case kLoad: {
            if (phase_ != Phase::Loading) break;
            if (!ok) {
                FailOpen(OpenFailure::Unplayable);
                break;
            }
            const auto* reply = static_cast<const mpv_event_command*>(event.data);
            if (reply->result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list* map = reply->result.u.list;
                for (int i = 0; i < map->num; ++i) {
                    if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
                        entryId_ = map->values[i].u.int64;
                }
            }
            if (entryId_ == 0) FailOpen(OpenFailure::Unplayable);
            break;
        }
        case kDuration:
            if (const auto seconds = secondsValue(); seconds && *seconds > 0) durationUs_ = Microseconds(*seconds);
            break;
        case kVideoIndex:
            pendingVideoIndex_ = static_cast<int>(int64Value(-1));
            break;
        case kAudioIndex:
            if (phase_ != Phase::Loading) break;
            videoIndex_ = pendingVideoIndex_;
            audioIndex_ = static_cast<int>(int64Value(-1));
            FinishOpen();
            break;
        case kSeek:
            seeksUnanswered_ = std::max(seeksUnanswered_ - 1, 0);
            if (!ok && seeksUnanswered_ == 0 && seekLanding_) {
                // No landing follows a refused seek.
                seekLanding_ = false;
                emit seekFinished(CurrentPosition());
            }
            break;
        case kPosition:
        case kSeekPosition: {
            // While a seek is on its way (a later one than this answer's),
            // the position mpv gives is the one it leaves: not reported.
            if (!IsFileOpen() || seekLanding_) break;
            if (const auto seconds = secondsValue()) positionUs_ = std::max<std::int64_t>(0, Microseconds(*seconds));
            emit positionChanged(positionUs_);
            if (KindOf(event.reply_userdata) == kSeekPosition) emit seekFinished(positionUs_);
            break;
        }
        default:
            break;
    }
}

void Player::FileLoaded() {
    // The three facts come back in the order asked; the last completes the
    // open.
    pendingVideoIndex_ = -1;
    mpv_get_property_async(mpv_, Tag(kDuration), "duration", MPV_FORMAT_DOUBLE);
    mpv_get_property_async(mpv_, Tag(kVideoIndex), "current-tracks/video/ff-index", MPV_FORMAT_INT64);
    mpv_get_property_async(mpv_, Tag(kAudioIndex), "current-tracks/audio/ff-index", MPV_FORMAT_INT64);
}

void Player::FinishOpen() {
    if (!IsFileOpen()) {
        // Nothing mpv can play: a file without streams it decodes.
        FailOpen(OpenFailure::Unplayable);
        return;
    }
    phase_ = startMode_ == StartMode::Playing ? Phase::Playing : Phase::Paused;
    ++openCount_;
    if (pendingSeekUs_ >= 0) SendSeek(pendingSeekUs_);
    pendingSeekUs_ = -1;
    if (view_) view_->update();
    const std::uint64_t serial = openSerial_;
    emit fileOpened(durationUs_);
    // The receivers may have stopped, paused or opened another file.
    if (serial != openSerial_ || phase_ != Phase::Playing) return;
    positionTimer_->start();
    emit stateChanged(TPlayState::psPlay);
}

void Player::Closed() {
    const bool wasOpen = phase_ != Phase::Idle;
    phase_ = Phase::Idle;
    videoIndex_ = audioIndex_ = -1;
    positionUs_ = 0;
    pendingSeekUs_ = -1;
    seeksUnanswered_ = 0;
    seekLanding_ = false;
    positionTimer_->stop();
    if (view_) {
        view_->showing = false;
        view_->update();
    }
    if (wasOpen) emit stateChanged(TPlayState::psStop);
}

void Player::ReportPosition() {
    if (!IsFileOpen() || seekLanding_) return;
    mpv_get_property_async(mpv_, Tag(kPosition), "time-pos", MPV_FORMAT_DOUBLE);
}

void Player::RenderFrame() {
    renderQueued_ = false;
    if (!render_) return;
    const std::uint64_t flags = mpv_render_context_update(render_);
    if (!(flags & MPV_RENDER_UPDATE_FRAME)) return;
    DrawView();
}

void Player::DrawView() {
    if (!view_ || !render_) return;
    const QSize size = ScreenWidth > 0 && ScreenHeight > 0 ? QSize(ScreenWidth, ScreenHeight) : view_->RenderSize();
    if (!view_->picture.Resize(size.width(), size.height())) return;
    if (!view_->picture.Render(render_)) return;
    // Pictures of the file being opened show as soon as they come; one of a
    // file already stopped does not.
    const bool current = entryId_ != 0 && startedEntryId_ == entryId_;
    view_->showing = phase_ != Phase::Idle && current;
    ++framesRendered_;
    view_->update();
}

}  // namespace tessary
