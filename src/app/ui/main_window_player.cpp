// The main window's player panel: play, pause, stop and the snapshot button
// on the program's one player, the panel's looks, and what the task list asks
// of the panel.

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "app/ui/main_window.h"
#include "app/ui/main_window_private.h"
#include "core/time_text.h"
#include "platform/media/image_writer_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/seek_slider.h"
#include "preview/player_panel.h"
#include "preview/snapshot.h"
#include "preview/ui/player_panel.h"
#include "profiles/ui/pictures.h"

namespace tessary {

void TForm1::BuildPlayer() {
    imageWriter_ = std::make_unique<FileImageWriter>();
    PlayerPanelLayout layout;
    layout.displayName = "Panel1";
    layout.display = QRect(9, 9, 280, 209);
    layout.position = QRect(12, 224, 84, 16);
    layout.slash = QRect(98, 224, 8, 16);
    layout.duration = QRect(108, 224, 84, 16);
    layout.slider = QRect(14, 246, 270, 18);
    layout.sliderMaximum = kPanelSliderMaximum;
    layout.playedBarFactor = kPanelPlayedBarFactor;
    layout.play = QRect(12, 268, 28, 28);
    layout.pause = QRect(44, 268, 28, 28);
    layout.stop = QRect(76, 268, 28, 28);
    layout.snapshot = QRect(118, 268, 28, 28);
    layout.speaker = QRect(196, 277, 15, 12);
    layout.volume = QRect(214, 274, 72, 18);
    playerPanel_ = new PlayerPanel(*player_, layout, centralWidget());
    Panel1 = playerPanel_->display;
    Label8 = playerPanel_->Label8;
    Label9 = playerPanel_->Label9;
    Label7 = playerPanel_->Label7;
    bsSkinSlider2 = playerPanel_->bsSkinSlider2;
    PLAY_BAR = playerPanel_->PLAY_BAR;
    YCLButton_play = playerPanel_->YCLButton_play;
    YCLButton_pause = playerPanel_->YCLButton_pause;
    YCLButton_stop = playerPanel_->YCLButton_stop;
    YCLButton_shot = playerPanel_->YCLButton_shot;
    SOUND_ON = playerPanel_->SOUND_ON;
    SOUND_OFF = playerPanel_->SOUND_OFF;
    SOUND_VOL = playerPanel_->SOUND_VOL;
    // The program's own pictures, where it has them.
    for (QToolButton* button : {YCLButton_play, YCLButton_pause, YCLButton_stop, YCLButton_shot}) {
        UsePictureLooks(button, button->objectName().section(QLatin1Char('_'), 1));
    }
    const QPixmap speaker = ProgramPicture(QStringLiteral("buttons/sound_on.png"));
    if (!speaker.isNull()) SOUND_ON->setPixmap(speaker);
    const QPixmap muted = ProgramPicture(QStringLiteral("buttons/sound_off.png"));
    if (!muted.isNull()) SOUND_OFF->setPixmap(muted);
    // The snapshot folder's button stands among the panel's.
    if (YCLButton_open) YCLButton_open->raise();

    connect(YCLButton_play, &QToolButton::clicked, this, &TForm1::YCLButton_playClick);
    connect(YCLButton_pause, &QToolButton::clicked, this, &TForm1::YCLButton_pauseClick);
    connect(YCLButton_stop, &QToolButton::clicked, this, &TForm1::YCLButton_stopClick);
    connect(YCLButton_shot, &QToolButton::clicked, this, &TForm1::YCLButton_shotClick);
}

std::int64_t TForm1::PanelDuration() const { return playerPanel_->Duration(); }

void TForm1::SetImageWriter(std::unique_ptr<ImageWriter> writer) { imageWriter_ = std::move(writer); }

void TForm1::SetPlayedBar(int width) { playerPanel_->SetPlayedBar(width); }

void TForm1::YCLButton_playClick() { playerPanel_->Play(PreviewPath); }

void TForm1::YCLButton_pauseClick() { playerPanel_->Pause(); }

void TForm1::YCLButton_stopClick() { playerPanel_->Stop(); }

void TForm1::YCLButton_shotClick() {
    const SnapshotResult result =
        TakeSnapshot(player_->CurrentFrame(), player_->FileName(), snapshotSettings_, *imageWriter_);
    if (result.outcome == SnapshotResult::Outcome::Failed) {
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kSnapshotNotSaved));
    }
}

void TForm1::PreviewFileChosen() {
    player_->Stop();
    YCLButton_play->setEnabled(true);
    YCLButton_pause->setEnabled(false);
    YCLButton_stop->setEnabled(false);
    YCLButton_shot->setEnabled(false);
}

void TForm1::ClosePlayer() {
    player_->SetAudioVolume(0);
    // Nothing the player still reports reaches the panels of a closing window.
    player_->disconnect();
    player_->Stop();
}

}  // namespace tessary
