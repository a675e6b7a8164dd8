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

TForm_clip::TForm_clip(Player& player, QWidget* parent) : QDialog(parent), player_(player) {
    setObjectName(QStringLiteral("Form_clip"));
    setWindowTitle(QStringLiteral("Clip"));
    // No border icons: no help, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(440, 567);
    setModal(true);
    BuildControls();
}

void TForm_clip::BuildControls() {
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
    Label8 = panel->Label8;
    Label7 = panel->Label7;
    bsSkinSlider2 = panel->bsSkinSlider2;
    PLAY_BAR = panel->PLAY_BAR;
    SOUND_VOL = panel->SOUND_VOL;
    YCLButton_play = panel->YCLButton_play;
    YCLButton_pause = panel->YCLButton_pause;
    YCLButton_stop = panel->YCLButton_stop;

    YCLButton_play1 = PlayerButton(this, QStyle::SP_MediaSeekForward, "YCLButton_play1", "Play the selection",
                                 QRect(124, 366, 28, 28));
    YCLButton1 = PlayerButton(this, QStyle::SP_ArrowDown, "YCLButton1", "Start at the playing position",
                            QRect(352, 366, 32, 28));
    YCLButton1->setText(QStringLiteral("["));
    YCLButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    YCLButton2 = PlayerButton(this, QStyle::SP_ArrowDown, "YCLButton2", "End at the playing position",
                            QRect(388, 366, 32, 28));
    YCLButton2->setText(QStringLiteral("]"));
    YCLButton2->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // The marker track: 399 positions between the two markers' home places.
    auto* trackLine = new QFrame(this);
    trackLine->setObjectName(QStringLiteral("Track"));
    trackLine->setGeometry(kTrackFirstLeft, 412, kTrackLastLeft + 9 - kTrackFirstLeft, 9);
    trackLine->setStyleSheet(QStringLiteral("QFrame#Track { background: #c9d3de; border-radius: 3px; }"));
    Image_clip = new QFrame(this);
    Image_clip->setObjectName(QStringLiteral("Image_clip"));
    Image_clip->setStyleSheet(QStringLiteral("QFrame#Image_clip { background: #2876d4; }"));
    Image_clip->setGeometry(28, 414, 395, 5);
    YCLButton_start = PushButton(this, "", "YCLButton_start", QRect(kTrackFirstLeft, 410, 9, 13));
    YCLButoon_end = PushButton(this, "", "YCLButoon_end", QRect(kTrackLastLeft, 410, 9, 13));
    for (QPushButton* marker : {YCLButton_start, YCLButoon_end}) {
        marker->setFocusPolicy(Qt::NoFocus);
        marker->setCursor(Qt::SizeHorCursor);
        marker->setStyleSheet(QStringLiteral("QPushButton { background: #14365a; border: 1px solid #0b223a; "
                                             "border-radius: 2px; padding: 0; }"));
        marker->installEventFilter(this);
    }

    TextLabel(this, "Start:", nullptr, QRect(20, 442, 60, 22));
    Edit1 = new QLineEdit(Text(kZeroTime), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(80, 442, 110, 22);
    bsSkinButton1 = PushButton(this, "OK", "bsSkinButton1", QRect(194, 442, 40, 22));
    TextLabel(this, "End:", nullptr, QRect(20, 470, 60, 22));
    Edit2 = new QLineEdit(Text(kZeroTime), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(80, 470, 110, 22);
    bsSkinButton2 = PushButton(this, "OK", "bsSkinButton2", QRect(194, 470, 40, 22));
    TextLabel(this, "Length:", nullptr, QRect(250, 442, 56, 22));
    Label3 = TextLabel(this, kZeroTime, "Label3", QRect(306, 442, 100, 22));
    bsSkinButton3 = PushButton(this, "Reset", "bsSkinButton3", QRect(340, 470, 80, 22));

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(20, 510, 400, 4);
    Button_OK = PushButton(this, "OK", "Button_OK", QRect(240, 527, 85, 28));
    button_cancel = PushButton(this, "Cancel", "button_cancel", QRect(335, 527, 85, 28));
    Button_OK->setDefault(true);

    connect(YCLButton_play, &QToolButton::clicked, this, &TForm_clip::YCLButton_playClick);
    connect(YCLButton_pause, &QToolButton::clicked, this, &TForm_clip::YCLButton_pauseClick);
    connect(YCLButton_stop, &QToolButton::clicked, this, &TForm_clip::YCLButton_stopClick);
    connect(YCLButton_play1, &QToolButton::clicked, this, &TForm_clip::YCLButton_play1Click);
    connect(YCLButton1, &QToolButton::clicked, this, &TForm_clip::YCLButton1Click);
    connect(YCLButton2, &QToolButton::clicked, this, &TForm_clip::YCLButton2Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_clip::bsSkinButton1Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_clip::bsSkinButton2Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_clip::bsSkinButton3Click);
    connect(panel, &PlayerPanel::fileOpened, this, &TForm_clip::PlayerFileOpen);
    connect(panel, &PlayerPanel::positionShown, this, &TForm_clip::PlayerPosition);
    connect(panel, &PlayerPanel::stateShown, this, &TForm_clip::PlayerState);
    connect(panel, &PlayerPanel::openFailed, this, [this] {
        if (!activating_) return;
        EndActivation();
        reject();
    });
    // The release of a drag that paused playback resumes it.
    connect(panel, &PlayerPanel::resumedAfterSeek, this, [this] { YCLButton_play1->setEnabled(false); });
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a time field applies the time as the field's button does; it
    // must not reach the dialog's default button (OK).
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
}

std::optional<ClipEdit> TForm_clip::Edit(const ClipRequest& request) {
    request_ = request;
    if (exec() != QDialog::Accepted) return std::nullopt;
    return ClipEdit{track_.startUs, track_.endUs};
}

void TForm_clip::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The activation runs once the dialog is on screen, so that it can close
    // the dialog again when the file does not play.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) FormActivate();
    });
}

void TForm_clip::FormActivate() {
    EndActivation();
    track_.durationUs = 0;
    // Stopping what plays gives up an open under way before this one starts.
    if (!panel->OpenPaused(request_.path)) {
        reject();
        return;
    }
    // The rest follows the player's report of the file (or of its failure).
    activating_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm_clip::EndActivation() {
    if (!activating_) return;
    activating_ = false;
    QApplication::restoreOverrideCursor();
}

void TForm_clip::FinishActivation() {
    EndActivation();
    // Without a duration the track has no scale: nothing can be clipped.
    if (track_.durationUs <= 0) {
        reject();
        return;
    }
    if (request_.hasClip) track_.Load(request_.clipStartUs, request_.clipEndUs);
    else track_.Reset();
    ShowTrack();
    YCLButton_play1->setEnabled(false);
    YCLButton1->setEnabled(false);
    YCLButton2->setEnabled(false);
}

void TForm_clip::done(int result) {
    EndActivation();
    panel->Stop();
    playingSelection_ = false;
    dragging_ = false;
    QDialog::done(result);
}

void TForm_clip::ShowTrack() {
    YCLButton_start->move(track_.startLeft, YCLButton_start->y());
    YCLButoon_end->move(track_.endLeft, YCLButoon_end->y());
    Image_clip->setGeometry(track_.BarLeft(), Image_clip->y(), std::max(track_.BarWidth(), 0), Image_clip->height());
    Edit1->setText(TimeText(track_.startUs));
    Edit2->setText(TimeText(track_.endUs));
    Label3->setText(TimeText(track_.LengthUs()));
}

// ---- player events ----

void TForm_clip::PlayerFileOpen(std::int64_t durationUs) {
    track_.durationUs = durationUs;
    YCLButton_play1->setEnabled(false);
    YCLButton2->setEnabled(false);
    if (activating_) FinishActivation();
}

void TForm_clip::PlayerPosition(std::int64_t positionUs) {
    if (playingSelection_ && positionUs >= track_.endUs) player_.Pause();
    YCLButton2->setEnabled(positionUs > track_.startUs);
    YCLButton1->setEnabled(positionUs < track_.endUs);
}

void TForm_clip::PlayerState(TPlayState state) {
    if (state == TPlayState::psPause || state == TPlayState::psStep) YCLButton_play1->setEnabled(true);
}

// ---- player buttons ----

void TForm_clip::YCLButton_playClick() {
    playingSelection_ = false;
    // No file open: the player's last file, opened again.
    panel->Play(player_.FileName());
}

void TForm_clip::YCLButton_pauseClick() { panel->Pause(); }

void TForm_clip::YCLButton_stopClick() {
    panel->Stop();
    YCLButton1->setEnabled(false);
    YCLButton2->setEnabled(false);
}

void TForm_clip::YCLButton_play1Click() {
    if (!player_.IsFileOpen() && !player_.IsOpening() && !panel->OpenPaused(player_.FileName())) {
        QApplication::beep();
        return;
    }
    // While the file opens, the seek waits for it.
    player_.Seek(track_.startUs);
    YCLButton_playClick();
    playingSelection_ = true;
}

void TForm_clip::YCLButton1Click() {
    if (!track_.TakeStart(player_.CurrentPosition())) return;
    ShowTrack();
    YCLButton2->setEnabled(false);
}

void TForm_clip::YCLButton2Click() {
    if (!track_.TakeEnd(player_.CurrentPosition())) return;
    ShowTrack();
    YCLButton1->setEnabled(false);
}

// ---- typed times, reset ----

void TForm_clip::bsSkinButton1Click() {
    if (!track_.TypeStart(ParseTimeText(Edit1->text().trimmed().toStdString()))) {
        Edit1->setText(TimeText(track_.startUs));
        return;
    }
    ShowTrack();
    YCLButton_play1->setEnabled(track_.PlaySelectionAfterStartMove());
}

void TForm_clip::bsSkinButton2Click() {
    if (!track_.TypeEnd(ParseTimeText(Edit2->text().trimmed().toStdString()))) {
        Edit2->setText(TimeText(track_.endUs));
        return;
    }
    ShowTrack();
    YCLButton_play1->setEnabled(track_.PlaySelectionAfterEndMove());
}

void TForm_clip::bsSkinButton3Click() {
    track_.Reset();
    ShowTrack();
    YCLButton_play1->setEnabled(false);
}

// ---- markers ----

void TForm_clip::MarkerMouseDown(QWidget*, int screenX) {
    dragging_ = true;
    lastScreenX_ = screenX;
}

void TForm_clip::MarkerMouseMove(QWidget* marker, int screenX) {
    if (!dragging_) return;
    const int dx = screenX - lastScreenX_;
    lastScreenX_ = screenX;
    if (marker == YCLButton_start) {
        track_.DragStart(dx);
        ShowTrack();
        YCLButton_play1->setEnabled(track_.PlaySelectionAfterStartMove());
    } else if (marker == YCLButoon_end) {
        track_.DragEnd(dx);
        ShowTrack();
        YCLButton_play1->setEnabled(track_.PlaySelectionAfterEndMove());
    }
}

void TForm_clip::MarkerMouseUp() { dragging_ = false; }

bool TForm_clip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit1) bsSkinButton1Click();
            else bsSkinButton2Click();
            return true;
        }
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only mouse events are taken for mouse events: every other kind passes
    // through this filter too.
    const bool isMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                         event->type() == QEvent::MouseButtonRelease;
    if (isMouse && (watched == YCLButton_start || watched == YCLButoon_end)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (mouse->button() == Qt::LeftButton) MarkerMouseDown(widget, mouse->globalPosition().toPoint().x());
                return true;
            case QEvent::MouseMove:
                MarkerMouseMove(widget, mouse->globalPosition().toPoint().x());
                return true;
            case QEvent::MouseButtonRelease:
                if (mouse->button() == Qt::LeftButton) MarkerMouseUp();
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessary
