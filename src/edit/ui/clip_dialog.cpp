/*
 * Lets the user pick a start and end time for one file while a player panel plays it. Edit stores
 * the request and runs the modal loop. showEvent schedules FormActivate, which opens the file
 * paused and waits for the player's report. PlayerFileOpen, or openFailed, ends that wait, and
 * FinishActivation loads the stored clip or resets the track. All times live in track_ in
 * microseconds. Every change (set buttons, typed times, marker drags, Reset) goes through track_,
 * and then ShowTrack redraws the markers, the bar and the fields from it. The player-position and
 * state reports keep the play-selection and set buttons enabled or disabled.
 */
#include "edit/ui/clip_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "core/time_text.h"
#include "platform/ui/seek_slider.h"
#include "preview/ui/player_panel.h"

namespace tessary {
namespace {

// This is the text the time fields and the length label hold before a file is loaded.
constexpr const char* kZeroTime = "00:00:00.000";

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString TimeText(std::int64_t microseconds) { return Text(FormatMicroseconds(microseconds)); }

QPushButton* PushButton(QWidget* owner, const char* caption, const char* name, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QLabel* TextLabel(QWidget* owner, const char* text, const char* name, const QRect& geometry) {
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    if (name) label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

}  // namespace

ClipDialog::ClipDialog(Player& player, QWidget* parent) : QDialog(parent), player_(player) {
    setObjectName(QStringLiteral("clipDialog"));
    setWindowTitle(QStringLiteral("Clip"));
    // No border icons: no help, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(440, 567);
    setModal(true);
    BuildControls();
}

// The rectangles are handed to PlayerPanel, which builds the player controls. The dialog keeps
// pointers to those widgets under its own member names.
void ClipDialog::BuildControls() {
    PlayerPanelLayout layout;
    layout.displayName = "display";
    layout.display = QRect(20, 12, 400, 300);
    layout.position = QRect(20, 318, 84, 18);
    layout.slash = QRect(104, 318, 8, 18);
    layout.duration = QRect(114, 318, 84, 18);
    layout.slider = QRect(17, 340, 406, 18);
    layout.sliderMaximum = kClipSliderMaximum;
    layout.playedBarFactor = kClipPlayedBarFactor;
    layout.play = QRect(20, 366, 28, 28);
    layout.pause = QRect(52, 366, 28, 28);
    layout.stop = QRect(84, 366, 28, 28);
    layout.speaker = QRect(328, 321, 15, 12);
    layout.volume = QRect(348, 318, 74, 18);
    panel = new PlayerPanel(player_, layout, this);
    display = panel->display;
    positionLabel = panel->positionLabel;
    durationLabel = panel->durationLabel;
    seekSlider = panel->seekSlider;
    PLAY_BAR = panel->PLAY_BAR;
    SOUND_VOL = panel->SOUND_VOL;
    playButton = panel->playButton;
    pauseButton = panel->pauseButton;
    stopButton = panel->stopButton;

    playSelectionButton = PlayerButton(this, QStyle::SP_MediaSeekForward, "playSelectionButton", "Play the selection",
                                 QRect(124, 366, 28, 28));
    setStartButton = PlayerButton(this, QStyle::SP_ArrowDown, "setStartButton", "Start at the playing position",
                            QRect(352, 366, 32, 28));
    // The set buttons are text-only, so they show a bracket instead of their icon.
    setStartButton->setText(QStringLiteral("["));
    setStartButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setEndButton = PlayerButton(this, QStyle::SP_ArrowDown, "setEndButton", "End at the playing position",
                            QRect(388, 366, 32, 28));
    setEndButton->setText(QStringLiteral("]"));
    setEndButton->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // The marker track: 399 positions between the two markers' home places.
    auto* trackLine = new QFrame(this);
    trackLine->setObjectName(QStringLiteral("Track"));
    // The track runs from the start marker's home left edge to the right edge of the end marker at
    // its home place; each marker is 9 wide.
    trackLine->setGeometry(kTrackFirstLeft, 412, kTrackLastLeft + 9 - kTrackFirstLeft, 9);
    trackLine->setStyleSheet(QStringLiteral("QFrame#Track { background: #c9d3de; border-radius: 3px; }"));
    Image_clip = new QFrame(this);
    Image_clip->setObjectName(QStringLiteral("Image_clip"));
    Image_clip->setStyleSheet(QStringLiteral("QFrame#Image_clip { background: #2876d4; }"));
    // This geometry is replaced by ShowTrack from the track's bar left and width.
    Image_clip->setGeometry(28, 414, 395, 5);
    startMarker = PushButton(this, "", "startMarker", QRect(kTrackFirstLeft, 410, 9, 13));
    endMarker = PushButton(this, "", "endMarker", QRect(kTrackLastLeft, 410, 9, 13));
    for (QPushButton* marker : {startMarker, endMarker}) {
        marker->setFocusPolicy(Qt::NoFocus);
        marker->setCursor(Qt::SizeHorCursor);
        marker->setStyleSheet(QStringLiteral("QPushButton { background: #14365a; border: 1px solid #0b223a; "
                                             "border-radius: 2px; padding: 0; }"));
        // The dialog filters the markers' mouse events to drive dragging.
        marker->installEventFilter(this);
    }

    TextLabel(this, "Start:", nullptr, QRect(20, 442, 60, 22));
    clipStartEdit = new QLineEdit(Text(kZeroTime), this);
    clipStartEdit->setObjectName(QStringLiteral("clipStartEdit"));
    clipStartEdit->setGeometry(80, 442, 110, 22);
    applyStartButton = PushButton(this, "OK", "applyStartButton", QRect(194, 442, 40, 22));
    TextLabel(this, "End:", nullptr, QRect(20, 470, 60, 22));
    clipEndEdit = new QLineEdit(Text(kZeroTime), this);
    clipEndEdit->setObjectName(QStringLiteral("clipEndEdit"));
    clipEndEdit->setGeometry(80, 470, 110, 22);
    applyEndButton = PushButton(this, "OK", "applyEndButton", QRect(194, 470, 40, 22));
    TextLabel(this, "Length:", nullptr, QRect(250, 442, 56, 22));
    lengthLabel = TextLabel(this, kZeroTime, "lengthLabel", QRect(306, 442, 100, 22));
    resetButton = PushButton(this, "Reset", "resetButton", QRect(340, 470, 80, 22));

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(20, 510, 400, 4);
    Button_OK = PushButton(this, "OK", "Button_OK", QRect(240, 527, 85, 28));
    button_cancel = PushButton(this, "Cancel", "button_cancel", QRect(335, 527, 85, 28));
    // OK is the default button, so Enter in a time field is caught by the filter before it can
    // press OK.
    Button_OK->setDefault(true);

    connect(playButton, &QToolButton::clicked, this, &ClipDialog::OnPlayClicked);
    connect(pauseButton, &QToolButton::clicked, this, &ClipDialog::OnPauseClicked);
    connect(stopButton, &QToolButton::clicked, this, &ClipDialog::OnStopClicked);
    connect(playSelectionButton, &QToolButton::clicked, this, &ClipDialog::OnPlaySelectionClicked);
    connect(setStartButton, &QToolButton::clicked, this, &ClipDialog::OnSetStartClicked);
    connect(setEndButton, &QToolButton::clicked, this, &ClipDialog::OnSetEndClicked);
    connect(applyStartButton, &QPushButton::clicked, this, &ClipDialog::OnApplyStartClicked);
    connect(applyEndButton, &QPushButton::clicked, this, &ClipDialog::OnApplyEndClicked);
    connect(resetButton, &QPushButton::clicked, this, &ClipDialog::OnResetClicked);
    connect(panel, &PlayerPanel::fileOpened, this, &ClipDialog::PlayerFileOpen);
    connect(panel, &PlayerPanel::positionShown, this, &ClipDialog::PlayerPosition);
    connect(panel, &PlayerPanel::stateShown, this, &ClipDialog::PlayerState);
    connect(panel, &PlayerPanel::openFailed, this, [this] {
        // A failed open matters only while the dialog is being activated; later failures are left
        // to the panel.
        if (!activating_) return;
        EndActivation();
        reject();
    });
    // The release of a drag that paused playback resumes it.
    connect(panel, &PlayerPanel::resumedAfterSeek, this, [this] { playSelectionButton->setEnabled(false); });
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a time field applies the time as the field's button does; it
    // must not reach the dialog's default button (OK).
    clipStartEdit->installEventFilter(this);
    clipEndEdit->installEventFilter(this);
}

std::optional<ClipEdit> ClipDialog::Edit(const ClipRequest& request) {
    request_ = request;
    if (exec() != QDialog::Accepted) return std::nullopt;
    // The track's times are returned only when the dialog was accepted.
    return ClipEdit{track_.startUs, track_.endUs};
}

void ClipDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The activation runs once the dialog is on screen, so that it can close
    // the dialog again when the file does not play.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) FormActivate();
    });
}

void ClipDialog::FormActivate() {
    // A pending earlier activation is ended first, so each setOverrideCursor is matched by exactly
    // one restore.
    EndActivation();
    // Zeroed so that FinishActivation rejects unless the player reports a duration for this file.
    track_.durationUs = 0;
    // Stopping what plays gives up an open under way before this one starts.
    if (!panel->OpenPaused(request_.path)) {
        reject();
        return;
    }
    // The rest follows the player's report of the file (or of its failure).
    activating_ = true;
    // The wait cursor stays until EndActivation.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void ClipDialog::EndActivation() {
    // This guard keeps the cursor restore from running twice for one override.
    if (!activating_) return;
    activating_ = false;
    QApplication::restoreOverrideCursor();
}

void ClipDialog::FinishActivation() {
    EndActivation();
    // Without a duration the track has no scale: nothing can be clipped.
    if (track_.durationUs <= 0) {
        reject();
        return;
    }
    // A stored clip is loaded. Without one the track is reset.
    if (request_.hasClip) track_.Load(request_.clipStartUs, request_.clipEndUs);
    else track_.Reset();
    ShowTrack();
    // These buttons stay off until player position or pause reports enable them.
    playSelectionButton->setEnabled(false);
    setStartButton->setEnabled(false);
    setEndButton->setEnabled(false);
}

void ClipDialog::done(int result) {
    // Every way of closing passes through done. A close during the open still restores the cursor,
    // and the player is stopped.
    EndActivation();
    panel->Stop();
    playingSelection_ = false;
    dragging_ = false;
    QDialog::done(result);
}

void ClipDialog::ShowTrack() {
    startMarker->move(track_.startLeft, startMarker->y());
    endMarker->move(track_.endLeft, endMarker->y());
    // Clamped at 0 so a negative bar width never reaches setGeometry.
    Image_clip->setGeometry(track_.BarLeft(), Image_clip->y(), std::max(track_.BarWidth(), 0), Image_clip->height());
    clipStartEdit->setText(TimeText(track_.startUs));
    clipEndEdit->setText(TimeText(track_.endUs));
    lengthLabel->setText(TimeText(track_.LengthUs()));
}

// ---- player events ----

void ClipDialog::PlayerFileOpen(std::int64_t durationUs) {
    // Stored before FinishActivation checks it.
    track_.durationUs = durationUs;
    playSelectionButton->setEnabled(false);
    setEndButton->setEnabled(false);
    // Outside activation, such as a reopen from OnPlayClicked, only the duration and the buttons
    // are updated.
    if (activating_) FinishActivation();
}

void ClipDialog::PlayerPosition(std::int64_t positionUs) {
    // Selection playback pauses at the first report at or past the end. For example, with end
    // 5,000,000 a report of 5,020,000 pauses it.
    if (playingSelection_ && positionUs >= track_.endUs) player_.Pause();
    // End can be set only after the start, and start only before the end.
    setEndButton->setEnabled(positionUs > track_.startUs);
    setStartButton->setEnabled(positionUs < track_.endUs);
}

void ClipDialog::PlayerState(TPlayState state) {
    // A pause makes the selection playable again.
    if (state == TPlayState::psPause) playSelectionButton->setEnabled(true);
}

// ---- player buttons ----

void ClipDialog::OnPlayClicked() {
    // Cleared so that plain play runs past the clip's end.
    playingSelection_ = false;
    // No file open: the player's last file, opened again.
    panel->Play(player_.FileName());
}

void ClipDialog::OnPauseClicked() { panel->Pause(); }

void ClipDialog::OnStopClicked() {
    panel->Stop();
    setStartButton->setEnabled(false);
    setEndButton->setEnabled(false);
}

void ClipDialog::OnPlaySelectionClicked() {
    // With no file open and none opening, the file is opened paused first, and a failure only
    // beeps.
    if (!player_.IsFileOpen() && !player_.IsOpening() && !panel->OpenPaused(player_.FileName())) {
        QApplication::beep();
        return;
    }
    // While the file opens, the seek waits for it.
    player_.Seek(track_.startUs);
    OnPlayClicked();
    // Set after OnPlayClicked, which clears it.
    playingSelection_ = true;
}

void ClipDialog::OnSetStartClicked() {
    // When TakeStart refuses the position, nothing is redrawn.
    if (!track_.TakeStart(player_.CurrentPosition())) return;
    ShowTrack();
    // The start now equals the playing position, so setting the end there is turned off, matching
    // the rule in PlayerPosition.
    setEndButton->setEnabled(false);
}

void ClipDialog::OnSetEndClicked() {
    if (!track_.TakeEnd(player_.CurrentPosition())) return;
    ShowTrack();
    // The end now equals the playing position, so setting the start there is turned off.
    setStartButton->setEnabled(false);
}

// ---- typed times, reset ----

void ClipDialog::OnApplyStartClicked() {
    // Text that TypeStart refuses is replaced by the stored start time.
    if (!track_.TypeStart(ParseTimeText(clipStartEdit->text().trimmed().toStdString()))) {
        clipStartEdit->setText(TimeText(track_.startUs));
        return;
    }
    ShowTrack();
    // Whether the selection can be played after the move is left to the track.
    playSelectionButton->setEnabled(track_.PlaySelectionAfterStartMove());
}

void ClipDialog::OnApplyEndClicked() {
    if (!track_.TypeEnd(ParseTimeText(clipEndEdit->text().trimmed().toStdString()))) {
        clipEndEdit->setText(TimeText(track_.endUs));
        return;
    }
    ShowTrack();
    playSelectionButton->setEnabled(track_.PlaySelectionAfterEndMove());
}

void ClipDialog::OnResetClicked() {
    track_.Reset();
    ShowTrack();
    playSelectionButton->setEnabled(false);
}

// ---- markers ----

void ClipDialog::MarkerMouseDown(QWidget*, int screenX) {
    dragging_ = true;
    // Drags are measured from the last screen x, not from the marker's own coordinates, because
    // the marker moves under the mouse.
    lastScreenX_ = screenX;
}

void ClipDialog::MarkerMouseMove(QWidget* marker, int screenX) {
    if (!dragging_) return;
    // For example, a press at 500, then moves to 503 and 501, give dx values of 3 and -2.
    const int dx = screenX - lastScreenX_;
    lastScreenX_ = screenX;
    if (marker == startMarker) {
        track_.DragStart(dx);
        ShowTrack();
        playSelectionButton->setEnabled(track_.PlaySelectionAfterStartMove());
    } else if (marker == endMarker) {
        track_.DragEnd(dx);
        ShowTrack();
        playSelectionButton->setEnabled(track_.PlaySelectionAfterEndMove());
    }
}

// The drag ends, but the marker's position in the track stays where the drag left it.
void ClipDialog::MarkerMouseUp() { dragging_ = false; }

bool ClipDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == clipStartEdit || watched == clipEndEdit)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == clipStartEdit) OnApplyStartClicked();
            else OnApplyEndClicked();
            // The key is consumed, so Enter never reaches OK.
            return true;
        }
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only mouse events are taken for mouse events: every other kind passes
    // through this filter too.
    const bool isMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                         event->type() == QEvent::MouseButtonRelease;
    if (isMouse && (watched == startMarker || watched == endMarker)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // Only a left press starts a drag, but every press on a marker is consumed.
                if (mouse->button() == Qt::LeftButton) MarkerMouseDown(widget, mouse->globalPosition().toPoint().x());
                return true;
            case QEvent::MouseMove:
                // Moves are consumed but ignored unless a drag is running.
                MarkerMouseMove(widget, mouse->globalPosition().toPoint().x());
                return true;
            case QEvent::MouseButtonRelease:
                if (mouse->button() == Qt::LeftButton) MarkerMouseUp();
                return true;
            default:
                break;
        }
    }
    // Every event not handled above goes to the base filter.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessary
