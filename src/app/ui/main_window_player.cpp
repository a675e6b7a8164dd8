// The main window's player panel: play, pause, stop, the seek slider with its
// played bar, volume and mute, the snapshot button, and the routing of the
// player's events to the clip dialog while it shows.

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QThread>
#include <QToolButton>

#include "app/ui/main_window.h"
#include "app/ui/main_window_private.h"
#include "core/time_text.h"
#include "edit/ui/clip_dialog.h"
#include "platform/media/image_writer_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/seek_slider.h"
#include "preview/player_panel.h"
#include "preview/snapshot.h"
#include "profiles/ui/pictures.h"

namespace tessary {
namespace {

constexpr const char* kZeroTime = "00:00:00.000";

// Calls a function when the left button is released over a widget that has
// no click of its own (the speaker pictures).
class ClickFilter final : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), click_(std::move(click)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            click_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> click_;
};

bool ClipDialogShowing(TForm_clip* dialog) { return dialog && dialog->isVisible(); }

}  // namespace

void TForm1::BuildPlayer() {
    player_ = std::make_unique<Player>(AudioOutput::System, this);
    imageWriter_ = std::make_unique<FileImageWriter>();
    Panel1->setStyleSheet(QStringLiteral("QFrame#Panel1 { background: black; }"));
    Panel1->setAutoFillBackground(true);

    // The played part: a bar inside the slider, under the pointer's clicks.
    PLAY_BAR = new QFrame(bsSkinSlider2);
    PLAY_BAR->setObjectName(QStringLiteral("PLAY_BAR"));
    PLAY_BAR->setAttribute(Qt::WA_TransparentForMouseEvents);
    PLAY_BAR->setStyleSheet(QStringLiteral("QFrame#PLAY_BAR { background: #3a8ee6; border-radius: 2px; }"));
    PLAY_BAR->setGeometry(0, (bsSkinSlider2->height() - 5) / 2, 1, 5);

    SOUND_OFF = new QLabel(SOUND_ON->parentWidget());
    SOUND_OFF->setObjectName(QStringLiteral("SOUND_OFF"));
    const QPixmap muted = ProgramPicture(QStringLiteral("buttons/sound_off.png"));
    SOUND_OFF->setPixmap(muted.isNull() ? style()->standardIcon(QStyle::SP_MediaVolumeMuted).pixmap(15, 12) : muted);
    SOUND_OFF->setGeometry(SOUND_ON->geometry());
    SOUND_OFF->hide();
    SOUND_ON->installEventFilter(new ClickFilter(SOUND_ON, [this] { SOUND_ONClick(); }));
    SOUND_OFF->installEventFilter(new ClickFilter(SOUND_OFF, [this] { SOUND_OFFClick(); }));

    connect(YCLButton_play, &QToolButton::clicked, this, &TForm1::YCLButton_playClick);
    connect(YCLButton_pause, &QToolButton::clicked, this, &TForm1::YCLButton_pauseClick);
    connect(YCLButton_stop, &QToolButton::clicked, this, &TForm1::YCLButton_stopClick);
    connect(YCLButton_shot, &QToolButton::clicked, this, &TForm1::YCLButton_shotClick);
    connect(bsSkinSlider2, &QSlider::valueChanged, this, &TForm1::bsSkinSlider2Change);
    if (auto* slider = qobject_cast<SeekSlider*>(bsSkinSlider2)) {
        connect(slider, &SeekSlider::mouseReleased, this, &TForm1::bsSkinSlider2MouseUp);
    }
    connect(SOUND_VOL, &QSlider::valueChanged, this, &TForm1::SOUND_VOLChange);

    player_->OnFileOpen = [this](std::int64_t d) { FFPlayerFileOpen(d); };
    player_->OnPosition = [this](std::int64_t p) { FFPlayerPosition(p); };
    player_->OnState = [this](TPlayState s) { FFPlayerState(s); };
}

void TForm1::SetImageWriter(std::unique_ptr<ImageWriter> writer) { imageWriter_ = std::move(writer); }

void TForm1::SetPlayedBar(int width) { PLAY_BAR->resize(std::max(width, 0), PLAY_BAR->height()); }

void TForm1::YCLButton_playClick() {
    if (PreviewPath.empty()) return;
    if (!player_->IsFileOpen() || player_->FileName() != PreviewPath) {
        player_->Stop(StopMode::Wait);
        player_->ScreenWidth = 0;
        player_->ScreenHeight = 0;
        player_->VideoFilter.clear();
        if (!player_->Open(PreviewPath, Panel1, StartMode::Playing)) {
            // Nothing plays: the panel stays as it was, ready for another try.
            QApplication::beep();
            return;
        }
    } else {
        player_->Resume();
    }
    bsSkinSlider2->setEnabled(true);
    Panel1->show();
    YCLButton_play->setEnabled(false);
    YCLButton_pause->setEnabled(true);
    YCLButton_stop->setEnabled(true);
    YCLButton_shot->setEnabled(true);
}

void TForm1::YCLButton_pauseClick() { player_->Pause(); }

void TForm1::YCLButton_stopClick() { player_->Stop(StopMode::Wait); }

void TForm1::YCLButton_shotClick() {
    const SnapshotResult result =
        TakeSnapshot(player_->CurrentFrame(), player_->FileName(), snapshotSettings_, *imageWriter_);
    if (result.outcome == SnapshotResult::Outcome::Failed) {
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kSnapshotNotSaved));
    }
}

void TForm1::bsSkinSlider2Change(int value) {
    SetPlayedBar(PlayedBarWidth(value, kPanelPlayedBarFactor));
    auto* slider = qobject_cast<SeekSlider*>(bsSkinSlider2);
    if (slider && slider->MouseHeld()) {
        if (!player_->IsPaused()) {
            player_->Pause();
            resumeAfterSeek_ = true;
        }
        seeking_ = true;
        player_->Seek(SeekTargetForSlider(panelDuration_, value, bsSkinSlider2->maximum()));
    }
    bsSkinSlider2->update();
}

void TForm1::bsSkinSlider2MouseUp() {
    if (!seeking_) return;
    const QString before = Label8->text();
    player_->Seek(SeekTargetForSlider(panelDuration_, bsSkinSlider2->value(), bsSkinSlider2->maximum()));
    // The position of the seek shows in the label: wait for it, about a
    // second at most, keeping the window alive meanwhile.
    for (int i = 0; i < kSeekSettleTries; ++i) {
        if (Label8->text() != before) break;
        QApplication::processEvents();
        QThread::msleep(kSeekSettleStepMs);
    }
    if (resumeAfterSeek_) {
        player_->Resume();
        YCLButton_play->setEnabled(false);
        YCLButton_pause->setEnabled(true);
        YCLButton_stop->setEnabled(true);
        YCLButton_shot->setEnabled(true);
        resumeAfterSeek_ = false;
    }
    seeking_ = false;
}

void TForm1::SOUND_VOLChange(int value) { player_->SetAudioVolume(value); }

void TForm1::SOUND_ONClick() {
    SOUND_OFF->show();
    SOUND_OFF->raise();
    player_->SetMute(true);
}

void TForm1::SOUND_OFFClick() {
    SOUND_OFF->hide();
    player_->SetMute(false);
}

void TForm1::FFPlayerFileOpen(std::int64_t durationUs) {
    if (ClipDialogShowing(Form_clip)) {
        Form_clip->PlayerFileOpen(durationUs);
        return;
    }
    Label7->setText(Q(FormatMicroseconds(durationUs)));
    panelDuration_ = durationUs;
    {
        const QSignalBlocker quiet(SOUND_VOL);
        SOUND_VOL->setValue(player_->AudioVolume());
    }
    SOUND_VOL->setEnabled(true);
    SetPlayedBar(0);
    {
        const QSignalBlocker quiet(bsSkinSlider2);
        bsSkinSlider2->setValue(0);
    }
    bsSkinSlider2->setEnabled(true);
    YCLButton_play->setEnabled(true);
    YCLButton_pause->setEnabled(false);
    YCLButton_stop->setEnabled(false);
    YCLButton_shot->setEnabled(false);
}

void TForm1::FFPlayerPosition(std::int64_t positionUs) {
    if (ClipDialogShowing(Form_clip)) {
        Form_clip->PlayerPosition(positionUs);
        return;
    }
    if (panelDuration_ <= 0) return;
    auto* slider = qobject_cast<SeekSlider*>(bsSkinSlider2);
    const bool held = slider && slider->MouseHeld();
    if (!held && !seeking_) {
        bsSkinSlider2->setValue(SliderValueForPosition(positionUs, panelDuration_, bsSkinSlider2->maximum()));
    }
    Label8->setText(Q(FormatMicroseconds(positionUs)));
}

void TForm1::FFPlayerState(TPlayState state) {
    if (ClipDialogShowing(Form_clip)) {
        Form_clip->PlayerState(state);
        return;
    }
    switch (state) {
        case TPlayState::psPause:
        case TPlayState::psStep:
            YCLButton_play->setEnabled(true);
            YCLButton_pause->setEnabled(false);
            YCLButton_stop->setEnabled(true);
            YCLButton_shot->setEnabled(true);
            break;
        case TPlayState::psStop:
            Panel1->update();
            Panel1->repaint();
            YCLButton_play->setEnabled(true);
            YCLButton_pause->setEnabled(false);
            YCLButton_stop->setEnabled(false);
            YCLButton_shot->setEnabled(false);
            Label8->setText(QString::fromLatin1(kZeroTime));
            bsSkinSlider2->setEnabled(false);
            SetPlayedBar(1);
            {
                const QSignalBlocker quiet(bsSkinSlider2);
                bsSkinSlider2->setValue(0);
            }
            break;
        case TPlayState::psEnd:
            player_->Seek(0);
            player_->Pause();
            break;
        case TPlayState::psPlay:
        case TPlayState::psResume:
            break;
    }
}

void TForm1::PreviewFileChosen() {
    player_->Stop(StopMode::NoWait);
    YCLButton_play->setEnabled(true);
    YCLButton_pause->setEnabled(false);
    YCLButton_stop->setEnabled(false);
    YCLButton_shot->setEnabled(false);
}

void TForm1::ClosePlayer() {
    player_->SetAudioVolume(0);
    player_->OnFileOpen = nullptr;
    player_->OnPosition = nullptr;
    player_->OnState = nullptr;
    player_->Stop(StopMode::Wait);
}

}  // namespace tessary
