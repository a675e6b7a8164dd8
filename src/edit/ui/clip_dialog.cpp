#include "edit/ui/clip_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "core/time_text.h"
#include "platform/ui/seek_slider.h"
#include "preview/player_panel.h"

namespace tessary {
namespace {

constexpr const char* kZeroTime = "00:00:00.000";

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString TimeText(std::int64_t microseconds) { return Text(FormatMicroseconds(microseconds)); }

QToolButton* ToolButton(QWidget* owner, QStyle::StandardPixmap icon, const char* name, const char* tip,
                        const QRect& geometry) {
    auto* button = new QToolButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(owner->style()->standardIcon(icon));
    button->setToolTip(QString::fromLatin1(tip));
    button->setGeometry(geometry);
    button->setEnabled(false);
    return button;
}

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
    display = new QFrame(this);
    display->setObjectName(QStringLiteral("display"));
    display->setGeometry(20, 12, 400, 300);
    display->setStyleSheet(QStringLiteral("QFrame#display { background: black; }"));
    display->setAutoFillBackground(true);

    Label8 = TextLabel(this, kZeroTime, "Label8", QRect(20, 318, 84, 18));
    TextLabel(this, "/", "Label9", QRect(104, 318, 8, 18));
    Label7 = TextLabel(this, kZeroTime, "Label7", QRect(114, 318, 84, 18));

    auto* slider = new SeekSlider(Qt::Horizontal, this);
    bsSkinSlider2 = slider;
    bsSkinSlider2->setObjectName(QStringLiteral("bsSkinSlider2"));
    bsSkinSlider2->setGeometry(17, 340, 406, 18);
    bsSkinSlider2->setRange(0, kClipSliderMaximum);
    bsSkinSlider2->setSingleStep(1);
    bsSkinSlider2->setEnabled(false);
    PLAY_BAR = new QFrame(bsSkinSlider2);
    PLAY_BAR->setObjectName(QStringLiteral("PLAY_BAR"));
    PLAY_BAR->setAttribute(Qt::WA_TransparentForMouseEvents);
    PLAY_BAR->setStyleSheet(QStringLiteral("QFrame#PLAY_BAR { background: #3a8ee6; border-radius: 2px; }"));
    PLAY_BAR->setGeometry(0, 6, 1, 5);

    SOUND_ON = new QLabel(this);
    SOUND_ON->setObjectName(QStringLiteral("SOUND_ON"));
    SOUND_ON->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(15, 12));
    SOUND_ON->setGeometry(328, 321, 15, 12);
    SOUND_OFF = new QLabel(this);
    SOUND_OFF->setObjectName(QStringLiteral("SOUND_OFF"));
    SOUND_OFF->setPixmap(style()->standardIcon(QStyle::SP_MediaVolumeMuted).pixmap(15, 12));
    SOUND_OFF->setGeometry(328, 321, 15, 12);
    SOUND_OFF->hide();
    SOUND_ON->installEventFilter(this);
    SOUND_OFF->installEventFilter(this);
    SOUND_VOL = new QSlider(Qt::Horizontal, this);
    SOUND_VOL->setObjectName(QStringLiteral("SOUND_VOL"));
    SOUND_VOL->setGeometry(348, 318, 74, 18);
    SOUND_VOL->setRange(0, 128);
    SOUND_VOL->setValue(128);
    SOUND_VOL->setEnabled(false);

    YCLButton_play = ToolButton(this, QStyle::SP_MediaPlay, "YCLButton_play", "Play", QRect(20, 366, 28, 28));
    YCLButton_pause = ToolButton(this, QStyle::SP_MediaPause, "YCLButton_pause", "Pause", QRect(52, 366, 28, 28));
    YCLButton_stop = ToolButton(this, QStyle::SP_MediaStop, "YCLButton_stop", "Stop", QRect(84, 366, 28, 28));
    YCLButton_play1 = ToolButton(this, QStyle::SP_MediaSeekForward, "YCLButton_play1", "Play the selection",
                                 QRect(124, 366, 28, 28));
    YCLButton1 = ToolButton(this, QStyle::SP_ArrowDown, "YCLButton1", "Start at the playing position",
                            QRect(352, 366, 32, 28));
    YCLButton1->setText(QStringLiteral("["));
    YCLButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    YCLButton2 = ToolButton(this, QStyle::SP_ArrowDown, "YCLButton2", "End at the playing position",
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
    connect(bsSkinSlider2, &QSlider::valueChanged, this, &TForm_clip::bsSkinSlider2Change);
    connect(slider, &SeekSlider::mouseReleased, this, &TForm_clip::bsSkinSlider2MouseUp);
    connect(SOUND_VOL, &QSlider::valueChanged, this, [this](int value) { player_.SetAudioVolume(value); });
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
        if (isVisible() && !FormActivate()) reject();
    });
}

bool TForm_clip::FormActivate() {
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    player_.Stop(StopMode::Wait);
    player_.ScreenWidth = 0;
    player_.ScreenHeight = 0;
    track_.durationUs = 0;
    const bool opened = player_.Open(request_.path, display, StartMode::Paused);
    QApplication::restoreOverrideCursor();
    // Without a duration the track has no scale: nothing can be clipped.
    if (!opened || track_.durationUs <= 0) return false;
    if (request_.hasClip) track_.Load(request_.clipStartUs, request_.clipEndUs);
    else track_.Reset();
    ShowTrack();
    YCLButton_play1->setEnabled(false);
    YCLButton1->setEnabled(false);
    YCLButton2->setEnabled(false);
    return true;
}

void TForm_clip::done(int result) {
    player_.Stop(StopMode::Wait);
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

void TForm_clip::SetPlayedBar(int width) { PLAY_BAR->resize(std::max(width, 0), PLAY_BAR->height()); }

// ---- player events ----

void TForm_clip::PlayerFileOpen(std::int64_t durationUs) {
    Label7->setText(TimeText(durationUs));
    track_.durationUs = durationUs;
    {
        const QSignalBlocker quiet(SOUND_VOL);
        SOUND_VOL->setValue(player_.AudioVolume());
    }
    SOUND_VOL->setEnabled(true);
    SetPlayedBar(0);
    {
        const QSignalBlocker quiet(bsSkinSlider2);
        bsSkinSlider2->setValue(0);
    }
    bsSkinSlider2->setEnabled(true);
    YCLButton_play->setEnabled(true);
    YCLButton_play1->setEnabled(false);
    YCLButton_pause->setEnabled(false);
    YCLButton_stop->setEnabled(false);
    YCLButton2->setEnabled(false);
}

void TForm_clip::PlayerPosition(std::int64_t positionUs) {
    if (track_.durationUs <= 0) return;
    Label8->setText(TimeText(positionUs));
    auto* slider = static_cast<SeekSlider*>(bsSkinSlider2);
    if (!slider->MouseHeld() && !seeking_) {
        bsSkinSlider2->setValue(SliderValueForPosition(positionUs, track_.durationUs, bsSkinSlider2->maximum()));
    }
    if (playingSelection_ && positionUs >= track_.endUs) player_.Pause();
    YCLButton2->setEnabled(positionUs > track_.startUs);
    YCLButton1->setEnabled(positionUs < track_.endUs);
}

void TForm_clip::PlayerState(TPlayState state) {
    switch (state) {
        case TPlayState::psPause:
        case TPlayState::psStep:
            YCLButton_play->setEnabled(true);
            YCLButton_play1->setEnabled(true);
            YCLButton_pause->setEnabled(false);
            YCLButton_stop->setEnabled(true);
            break;
        case TPlayState::psStop:
            display->repaint();
            YCLButton_play->setEnabled(true);
            YCLButton_pause->setEnabled(false);
            YCLButton_stop->setEnabled(false);
            Label8->setText(Text(kZeroTime));
            bsSkinSlider2->setEnabled(false);
            {
                const QSignalBlocker quiet(bsSkinSlider2);
                bsSkinSlider2->setValue(0);
            }
            SetPlayedBar(1);
            break;
        case TPlayState::psEnd:
            player_.Seek(0);
            player_.Pause();
            break;
        case TPlayState::psPlay:
        case TPlayState::psResume:
            break;
    }
}

// ---- player buttons ----

void TForm_clip::YCLButton_playClick() {
    playingSelection_ = false;
    if (!player_.IsFileOpen()) {
        player_.ScreenWidth = 0;
        player_.ScreenHeight = 0;
        if (!player_.Open(player_.FileName(), display, StartMode::Playing)) {
            QApplication::beep();
            return;
        }
    } else {
        player_.Resume();
    }
    bsSkinSlider2->setEnabled(true);
    display->show();
    YCLButton_play->setEnabled(false);
    YCLButton_pause->setEnabled(true);
    YCLButton_stop->setEnabled(true);
}

void TForm_clip::YCLButton_pauseClick() { player_.Pause(); }

void TForm_clip::YCLButton_stopClick() {
    player_.Stop(StopMode::Wait);
    YCLButton1->setEnabled(false);
    YCLButton2->setEnabled(false);
}

void TForm_clip::YCLButton_play1Click() {
    if (!player_.IsFileOpen()) {
        player_.ScreenWidth = 0;
        player_.ScreenHeight = 0;
        if (!player_.Open(player_.FileName(), display, StartMode::Paused)) {
            QApplication::beep();
            return;
        }
    }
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

// ---- seek slider ----

void TForm_clip::bsSkinSlider2Change(int value) {
    SetPlayedBar(PlayedBarWidth(value, kClipPlayedBarFactor));
    auto* slider = static_cast<SeekSlider*>(bsSkinSlider2);
    if (slider->MouseHeld()) {
        if (!player_.IsPaused()) {
            player_.Pause();
            resumeAfterSeek_ = true;
        }
        seeking_ = true;
        player_.Seek(SeekTargetForSlider(track_.durationUs, value, bsSkinSlider2->maximum()));
    }
    bsSkinSlider2->update();
}

void TForm_clip::bsSkinSlider2MouseUp() {
    if (!seeking_) return;
    const QString before = Label8->text();
    player_.Seek(SeekTargetForSlider(track_.durationUs, bsSkinSlider2->value(), bsSkinSlider2->maximum()));
    for (int i = 0; i < kSeekSettleTries; ++i) {
        if (Label8->text() != before) break;
        QApplication::processEvents();
        QThread::msleep(kSeekSettleStepMs);
    }
    if (resumeAfterSeek_) {
        player_.Resume();
        YCLButton_play->setEnabled(false);
        YCLButton_play1->setEnabled(false);
        YCLButton_pause->setEnabled(true);
        YCLButton_stop->setEnabled(true);
        resumeAfterSeek_ = false;
    }
    seeking_ = false;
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
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessary
