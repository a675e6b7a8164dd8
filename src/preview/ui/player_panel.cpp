/*
 * Builds a player panel's widgets inside one rectangle that covers the layout's places, and drives
 * them from the shared Player. Each player signal passes through OwnsPlayer, so only the panel
 * whose display the player draws into reacts, and it then re-emits its own signal. A seek runs
 * from SliderChange (pause and seek while the mouse holds the slider) through SliderMouseUp (a
 * last seek and the settle_ timer) to FinishSeek, reached by seekFinished or by the timer, which
 * resumes playback the drag paused. openForPlay_ carries Play's request across the open to
 * PlayerFileOpened or PlayerOpenFailed.
 */
#include "preview/ui/player_panel.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "core/time_text.h"
#include "platform/ui/seek_slider.h"
#include "preview/seek_arithmetic.h"

namespace tessary {
namespace {

// Shown by both time labels before a file opens, and by the position label again after a stop.
constexpr const char* kZeroTime = "00:00:00.000";

QString TimeText(std::int64_t microseconds) { return QString::fromStdString(FormatMicroseconds(microseconds)); }

QLabel* PanelLabel(QWidget* owner, const char* text, const char* name, const QRect& geometry) {
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

// The pixmap is drawn at the rectangle's size; the two speaker labels share one rectangle, and
// which one is visible shows the mute state.
QLabel* Speaker(QWidget* owner, QStyle::StandardPixmap icon, const char* name, const QRect& geometry) {
    auto* label = new QLabel(owner);
    label->setObjectName(QString::fromLatin1(name));
    label->setPixmap(owner->style()->standardIcon(icon).pixmap(geometry.size()));
    label->setGeometry(geometry);
    return label;
}

}  // namespace

// Every button starts disabled; ShowOpening, ShowPlaying, FileOpen and State enable and disable
// them as the player reports.
QToolButton* PlayerButton(QWidget* owner, QStyle::StandardPixmap icon, const char* name, const char* tip,
                          const QRect& geometry) {
    auto* button = new QToolButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(owner->style()->standardIcon(icon));
    button->setToolTip(QString::fromLatin1(tip));
    button->setGeometry(geometry);
    button->setEnabled(false);
    return button;
}

PlayerPanel::PlayerPanel(Player& player, const PlayerPanelLayout& layout, QWidget* parent)
    : QWidget(parent), player_(player), playedBarFactor_(layout.playedBarFactor) {
    setObjectName(QStringLiteral("PlayerPanel"));
    // The panel covers its controls' places; they are given in the window's
    // coordinates.
    QRect area = layout.display | layout.position | layout.slash | layout.duration | layout.slider | layout.play |
                 layout.pause | layout.stop | layout.speaker | layout.volume;
    // Only a panel with a snapshot place widens the area by it.
    if (!layout.snapshot.isEmpty()) area |= layout.snapshot;
    setGeometry(area);
    // at() shifts window coordinates to the panel's own: with the area's corner at (10,300), a
    // play place at (40,320) becomes (30,20).
    const QPoint origin = area.topLeft();
    const auto at = [origin](const QRect& place) { return place.translated(-origin); };

    display = new QFrame(this);
    display->setObjectName(QString::fromLatin1(layout.displayName));
    display->setGeometry(at(layout.display));
    // The selector names this frame, so the black background is not passed on to widgets inside
    // it.
    display->setStyleSheet(QStringLiteral("QFrame#%1 { background: black; }").arg(display->objectName()));
    display->setAutoFillBackground(true);

    positionLabel = PanelLabel(this, kZeroTime, "positionLabel", at(layout.position));
    slashLabel = PanelLabel(this, "/", "slashLabel", at(layout.slash));
    durationLabel = PanelLabel(this, kZeroTime, "durationLabel", at(layout.duration));

    seekSlider = new SeekSlider(Qt::Horizontal, this);
    seekSlider->setObjectName(QStringLiteral("seekSlider"));
    seekSlider->setGeometry(at(layout.slider));
    seekSlider->setRange(0, layout.sliderMaximum);
    seekSlider->setSingleStep(1);
    seekSlider->setEnabled(false);
    // The played part: a bar inside the slider, under the pointer's clicks.
    PLAY_BAR = new QFrame(seekSlider);
    PLAY_BAR->setObjectName(QStringLiteral("PLAY_BAR"));
    // Clicks on the bar go through to the slider under it, so pressing over the played part still
    // drags.
    PLAY_BAR->setAttribute(Qt::WA_TransparentForMouseEvents);
    PLAY_BAR->setStyleSheet(QStringLiteral("QFrame#PLAY_BAR { background: #3a8ee6; border-radius: 2px; }"));
    // Five pixels high and centred: a 21-pixel slider puts it at y = 8; it stays one pixel wide
    // until SetPlayedBar sizes it.
    PLAY_BAR->setGeometry(0, (layout.slider.height() - 5) / 2, 1, 5);

    playButton = PlayerButton(this, QStyle::SP_MediaPlay, "playButton", "Play", at(layout.play));
    pauseButton = PlayerButton(this, QStyle::SP_MediaPause, "pauseButton", "Pause", at(layout.pause));
    stopButton = PlayerButton(this, QStyle::SP_MediaStop, "stopButton", "Stop", at(layout.stop));
    if (!layout.snapshot.isEmpty()) {
        snapshotButton =
            PlayerButton(this, QStyle::SP_DialogSaveButton, "snapshotButton", "Snapshot", at(layout.snapshot));
    }

    SOUND_ON = Speaker(this, QStyle::SP_MediaVolume, "SOUND_ON", at(layout.speaker));
    SOUND_OFF = Speaker(this, QStyle::SP_MediaVolumeMuted, "SOUND_OFF", at(layout.speaker));
    SOUND_OFF->hide();
    SOUND_ON->installEventFilter(this);
    SOUND_OFF->installEventFilter(this);
    SOUND_VOL = new QSlider(Qt::Horizontal, this);
    SOUND_VOL->setObjectName(QStringLiteral("SOUND_VOL"));
    SOUND_VOL->setGeometry(at(layout.volume));
    // Full volume until FileOpen reads the player's own volume.
    SOUND_VOL->setRange(0, 128);
    SOUND_VOL->setValue(128);
    SOUND_VOL->setEnabled(false);

    // Bounds how long a release waits for seekFinished: kSeekSettleLimitMs, 1000 ms, then
    // FinishSeek runs anyway.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSeekSettleLimitMs);
    connect(settle_, &QTimer::timeout, this, &PlayerPanel::FinishSeek);

    connect(seekSlider, &QSlider::valueChanged, this, &PlayerPanel::SliderChange);
    connect(seekSlider, &SeekSlider::mouseReleased, this, &PlayerPanel::SliderMouseUp);
    // Any unblocked change reaches the player; FileOpen sets the value under a QSignalBlocker, so
    // the player's volume is not sent back to it.
    connect(SOUND_VOL, &QSlider::valueChanged, this, [this](int value) { player_.SetAudioVolume(value); });

    // The player's reports, when they are this panel's.
    connect(&player_, &Player::fileOpened, this, [this](std::int64_t d) {
        if (OwnsPlayer()) PlayerFileOpened(d);
    });
    connect(&player_, &Player::openFailed, this, [this](OpenFailure why) {
        if (OwnsPlayer()) PlayerOpenFailed(why);
    });
    connect(&player_, &Player::positionChanged, this, [this](std::int64_t p) {
        if (OwnsPlayer()) Position(p);
    });
    connect(&player_, &Player::stateChanged, this, [this](TPlayState s) {
        if (OwnsPlayer()) State(s);
    });
    connect(&player_, &Player::seekFinished, this, [this](std::int64_t) {
        // The running timer marks the one seek a release waits for; seekFinished reports from the
        // drag's own seeks come while it is stopped and are ignored.
        if (OwnsPlayer() && settle_->isActive()) FinishSeek();
    });
}

// Both panels share one player; ownership follows the draw target the last Open was given.
bool PlayerPanel::OwnsPlayer() const { return player_.Target() == display; }

// Negative widths clamp to 0.
void PlayerPanel::SetPlayedBar(int width) { PLAY_BAR->resize(std::max(width, 0), PLAY_BAR->height()); }

void PlayerPanel::ShowOpening() {
    // Until the file plays, Stop gives the open up.
    display->show();
    playButton->setEnabled(false);
    pauseButton->setEnabled(false);
    stopButton->setEnabled(true);
}

void PlayerPanel::ShowPlaying() {
    seekSlider->setEnabled(true);
    display->show();
    playButton->setEnabled(false);
    pauseButton->setEnabled(true);
    stopButton->setEnabled(true);
    if (snapshotButton) snapshotButton->setEnabled(true);
}

void PlayerPanel::Play(std::string path) {
    if (path.empty()) return;
    const bool sameFile = OwnsPlayer() && player_.FileName() == path;
    if (sameFile && player_.IsOpening()) {
        // The file being opened starts playing.
        player_.Resume();
        // Makes PlayerFileOpened show the panel playing once the open completes.
        openForPlay_ = true;
        ShowOpening();
        return;
    }
    if (sameFile && player_.IsFileOpen()) {
        player_.Resume();
        ShowPlaying();
        return;
    }
    // A different file, or one this display does not own: the current playback stops and the
    // screen size and video filter start from zero before the new open.
    player_.Stop();
    player_.ScreenWidth = 0;
    player_.ScreenHeight = 0;
    player_.VideoFilter.clear();
    // When the open cannot even start, the beep is the only sign; the buttons keep their state.
    if (!player_.Open(path, display, StartMode::Playing)) {
        QApplication::beep();
        return;
    }
    openForPlay_ = true;
    ShowOpening();
}

// openForPlay_ is cleared, so this open's completion leaves the buttons as FileOpen sets them,
// with Play enabled.
bool PlayerPanel::OpenPaused(std::string path) {
    player_.Stop();
    player_.ScreenWidth = 0;
    player_.ScreenHeight = 0;
    openForPlay_ = false;
    return player_.Open(path, display, StartMode::Paused);
}

void PlayerPanel::Pause() { player_.Pause(); }

void PlayerPanel::Stop() { player_.Stop(); }

// FileOpen first resets the controls to their opened, not-playing state; ShowPlaying then
// overrides that only for an open Play asked for that is open and not paused.
void PlayerPanel::PlayerFileOpened(std::int64_t durationUs) {
    FileOpen(durationUs);
    emit fileOpened(durationUs);
    // Opened for Play: the panel shows it playing, as once the open is done.
    if (openForPlay_ && OwnsPlayer() && player_.IsFileOpen() && !player_.IsPaused()) ShowPlaying();
    openForPlay_ = false;
}

void PlayerPanel::PlayerOpenFailed(OpenFailure why) {
    // The flag is copied and cleared before the signal, so a handler that starts a new Play keeps
    // the flag that Play sets.
    const bool forPlay = openForPlay_;
    openForPlay_ = false;
    // An open Play asked for that cannot play makes a beep; one given up is
    // no fault.
    if (forPlay && why == OpenFailure::Unplayable) QApplication::beep();
    emit openFailed(why);
}

void PlayerPanel::FileOpen(std::int64_t durationUs) {
    durationLabel->setText(TimeText(durationUs));
    durationUs_ = durationUs;
    {
        // Blocked so that reading the player's volume does not call SetAudioVolume with it again.
        const QSignalBlocker quiet(SOUND_VOL);
        SOUND_VOL->setValue(player_.AudioVolume());
    }
    SOUND_VOL->setEnabled(true);
    // Set by hand because the blocked setValue below does not reach SliderChange, which would size
    // the bar.
    SetPlayedBar(0);
    {
        const QSignalBlocker quiet(seekSlider);
        seekSlider->setValue(0);
    }
    seekSlider->setEnabled(true);
    playButton->setEnabled(true);
    pauseButton->setEnabled(false);
    stopButton->setEnabled(false);
    if (snapshotButton) snapshotButton->setEnabled(false);
}

void PlayerPanel::Position(std::int64_t positionUs) {
    // Skipped while no duration is known, so SliderValueForPosition never divides by 0 here.
    if (durationUs_ <= 0) return;
    // A held or settling slider keeps its dragged value; only the label follows the player.
    // Otherwise, 2,500,000 of 10,000,000 µs on a 270 slider gives 67 (67.5 truncated), and
    // SliderChange sizes the bar without seeking.
    if (!seekSlider->MouseHeld() && !seeking_) {
        seekSlider->setValue(SliderValueForPosition(positionUs, durationUs_, seekSlider->maximum()));
    }
    positionLabel->setText(TimeText(positionUs));
    emit positionShown(positionUs);
}

void PlayerPanel::State(TPlayState state) {
    switch (state) {
        case TPlayState::psPause:
            playButton->setEnabled(true);
            pauseButton->setEnabled(false);
            stopButton->setEnabled(true);
            if (snapshotButton) snapshotButton->setEnabled(true);
            break;
        case TPlayState::psStop:
            // Repaints the display, so the stopped player's last picture does not stay on it.
            display->update();
            display->repaint();
            // A seek waiting to land has nothing left to land on.
            settle_->stop();
            seeking_ = false;
            resumeAfterSeek_ = false;
            playButton->setEnabled(true);
            pauseButton->setEnabled(false);
            stopButton->setEnabled(false);
            if (snapshotButton) snapshotButton->setEnabled(false);
            positionLabel->setText(QString::fromLatin1(kZeroTime));
            seekSlider->setEnabled(false);
            // Back to the one-pixel bar it was built with, since the blocked setValue below does
            // not resize it.
            SetPlayedBar(1);
            {
                const QSignalBlocker quiet(seekSlider);
                seekSlider->setValue(0);
            }
            break;
        case TPlayState::psEnd:
            // The end of the file rewinds to 0 and pauses, so the file stays open and a later
            // psPause report enables Play.
            player_.Seek(0);
            player_.Pause();
            break;
        case TPlayState::psPlay:
        case TPlayState::psResume:
            break;
    }
    emit stateShown(state);
}

void PlayerPanel::SliderChange(int value) {
    // Runs on every value change, the player's position updates included; only the mouse-held
    // branch seeks.
    SetPlayedBar(PlayedBarWidth(value, playedBarFactor_));
    if (seekSlider->MouseHeld() && OwnsPlayer()) {
        // A new drag takes over from a release still waiting for its seek.
        settle_->stop();
        // Only the drag's first change finds the player playing; it pauses once and marks the
        // playback for resuming. A value of 135 on a 270 slider over 10,000,000 µs seeks to
        // 5,000,000.
        if (!player_.IsPaused()) {
            player_.Pause();
            resumeAfterSeek_ = true;
        }
        seeking_ = true;
        player_.Seek(SeekTargetForSlider(durationUs_, value, seekSlider->maximum()));
    }
    seekSlider->update();
}

void PlayerPanel::SliderMouseUp() {
    // A release that no drag turned into a seek does nothing.
    if (!seeking_) return;
    // Seeks again to the final value, which covers a release whose last change was never seeked.
    player_.Seek(SeekTargetForSlider(durationUs_, seekSlider->value(), seekSlider->maximum()));
    // The rest follows when the seek has landed, or after the time limit.
    settle_->start();
}

void PlayerPanel::FinishSeek() {
    // Stopped first, so the timeout and seekFinished, whichever comes second, find it inactive and
    // do not finish the seek twice.
    settle_->stop();
    if (resumeAfterSeek_) {
        resumeAfterSeek_ = false;
        player_.Resume();
        ShowPlaying();
        emit resumedAfterSeek();
    }
    seeking_ = false;
}

bool PlayerPanel::eventFilter(QObject* watched, QEvent* event) {
    // Left-button release on a speaker label toggles mute: a click on SOUND_ON shows SOUND_OFF
    // above it and mutes; a click on SOUND_OFF hides it, revealing SOUND_ON, and unmutes.
    // Returning true keeps the event from the labels.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == SOUND_ON) {
            SOUND_OFF->show();
            SOUND_OFF->raise();
            player_.SetMute(true);
            return true;
        }
        if (watched == SOUND_OFF) {
            SOUND_OFF->hide();
            player_.SetMute(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tessary
