// The main window's player panel: play, pause, stop and the snapshot button
// on the program's one player, the panel's looks, and what the task list asks
// of the panel.

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include "app/ui/main_window.h"
#include "app/ui/main_window_private.h"
#include "core/time_text.h"
#include "platform/media/image_writer_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/seek_slider.h"
#include "preview/seek_arithmetic.h"
#include "preview/snapshot.h"
#include "preview/ui/player_panel.h"
#include "profiles/ui/pictures.h"

namespace tessary {
namespace {
// How long the note of a saved snapshot stays beside the button.
constexpr int kSnapshotNoteMs = 5000;
}  // namespace

// The panel's widgets sit at fixed rectangles in the central widget's coordinates; the panel owns
// them, and the window keeps copies of their pointers under its own field names.
void MainWindow::BuildPlayer() {
    imageWriter_ = std::make_unique<FileImageWriter>();
    PlayerPanelLayout layout;
    layout.displayName = "videoDisplay";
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
    // The panel is built on *player_, so the player must exist before BuildPlayer runs.
    playerPanel_ = new PlayerPanel(*player_, layout, centralWidget());
    videoDisplay = playerPanel_->display;
    positionLabel = playerPanel_->positionLabel;
    slashLabel = playerPanel_->slashLabel;
    durationLabel = playerPanel_->durationLabel;
    seekSlider = playerPanel_->seekSlider;
    PLAY_BAR = playerPanel_->PLAY_BAR;
    playButton = playerPanel_->playButton;
    pauseButton = playerPanel_->pauseButton;
    stopButton = playerPanel_->stopButton;
    snapshotButton = playerPanel_->snapshotButton;
    SOUND_ON = playerPanel_->SOUND_ON;
    SOUND_OFF = playerPanel_->SOUND_OFF;
    SOUND_VOL = playerPanel_->SOUND_VOL;
    // The program's own pictures, where it has them.
    UsePictureLooks(playButton, QStringLiteral("play"));
    UsePictureLooks(pauseButton, QStringLiteral("pause"));
    UsePictureLooks(stopButton, QStringLiteral("stop"));
    UsePictureLooks(snapshotButton, QStringLiteral("shot"));
    // A picture that cannot be loaded gives a null pixmap, and then the label keeps whatever the
    // panel gave it.
    const QPixmap speaker = ProgramPicture(QStringLiteral("buttons/sound_on.png"));
    if (!speaker.isNull()) SOUND_ON->setPixmap(speaker);
    const QPixmap muted = ProgramPicture(QStringLiteral("buttons/sound_off.png"));
    if (!muted.isNull()) SOUND_OFF->setPixmap(muted);
    // The snapshot folder's button stands among the panel's.
    if (snapshotFolderButton) snapshotFolderButton->raise();

    connect(playButton, &QToolButton::clicked, this, &MainWindow::OnPlayClicked);
    connect(pauseButton, &QToolButton::clicked, this, &MainWindow::OnPauseClicked);
    connect(stopButton, &QToolButton::clicked, this, &MainWindow::OnStopClicked);
    connect(snapshotButton, &QToolButton::clicked, this, &MainWindow::OnSnapshotClicked);
}

std::int64_t MainWindow::PanelDuration() const { return playerPanel_->Duration(); }

// The writer replaces the file writer made in BuildPlayer; it must not be null when a snapshot is
// taken, since OnSnapshotClicked dereferences it.
void MainWindow::SetImageWriter(std::unique_ptr<ImageWriter> writer) { imageWriter_ = std::move(writer); }

void MainWindow::SetPlayedBar(int width) { playerPanel_->SetPlayedBar(width); }

void MainWindow::OnPlayClicked() { playerPanel_->Play(PreviewPath); }

void MainWindow::OnPauseClicked() { playerPanel_->Pause(); }

void MainWindow::OnStopClicked() { playerPanel_->Stop(); }

void MainWindow::OnSnapshotClicked() {
    const SnapshotResult result =
        TakeSnapshot(player_->CurrentFrame(), player_->FileName(), snapshotSettings_, *imageWriter_);
    // A failure shows a warning, a save shows where the picture went, and any other outcome does
    // nothing.
    if (result.outcome == SnapshotResult::Outcome::Failed) {
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kSnapshotNotSaved));
        return;
    }
    if (result.outcome != SnapshotResult::Outcome::Saved) return;
    // Where the picture went, beside the button for a few seconds.
    QToolTip::showText(snapshotButton->mapToGlobal(QPoint(0, snapshotButton->height())),
                       QDir::toNativeSeparators(Q(SnapshotSavedText(result.path))), snapshotButton, QRect(), kSnapshotNoteMs);
}


void MainWindow::PreviewFileChosen() {
    // After a new file is chosen only Play is enabled, and the player is stopped first so the
    // buttons agree with it.
    player_->Stop();
    playButton->setEnabled(true);
    pauseButton->setEnabled(false);
    stopButton->setEnabled(false);
    snapshotButton->setEnabled(false);
}

void MainWindow::ClosePlayer() {
    // The volume goes to zero before anything else, then every connection from the player is cut,
    // so the signals that Stop may send reach no panel of the closing window.
    player_->SetAudioVolume(0);
    // Nothing the player still reports reaches the panels of a closing window.
    player_->disconnect();
    player_->Stop();
}

}  // namespace tessary
