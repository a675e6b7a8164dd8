// The player part of ui_screenshots: the main window playing a video, and the
// clip dialog with a selection.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/ui/main_window.h"
#include "edit/ui/clip_dialog.h"
#include "ui/screenshot_kit.h"

using screenshots::Files;
using screenshots::Settle;
using screenshots::Windows;

int screenshots::PlayerScreenshots(const QString& out) {
    TempDir media;
    const std::filesystem::path video = media / "Holiday at the lake.mp4";
    // Encodes a 20-second 640x360 test pattern at 25 fps with a 330 Hz tone; if the encode fails
    // the function returns 1 before any window exists.
    if (!screenshots::Make("-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=330 -t 20 "
                           "-c:v libx264 -preset ultrafast -c:a aac -shortest",
                           video)) {
        return 1;
    }

    Windows windows;
    if (!windows.ready) return 1;
    tessary::MainWindow& form = windows.form;
    tessary::ClipDialog* clip = form.clipDialog;
    Files dialog;
    dialog.files << QString::fromStdString(video.string());
    // The fake dialog hands OnAddFilesCommand the one video path without showing anything; it is
    // unset again before the function returns.
    tessary::SetFileDialogService(&dialog);
    form.OnAddFilesCommand();
    Settle(300);

    form.playButton->click();
    // Over three seconds of playing, so the grab shows a moved picture and position.
    Settle(3200);
    form.grab().save(out + QStringLiteral("/main-window-playing.png"));

    // The clip dialog with a stretch chosen, playing the selection.
    QTimer::singleShot(0, [&] {
        // Queued before button_clipClick opens the dialog, this polls for up to 10 s until the
        // dialog shows and its track has a duration, then types a 4.5 s to 13.25 s selection.
        QElapsedTimer waited;
        waited.start();
        while ((!clip->isVisible() || clip->track().durationUs <= 0) && waited.elapsed() < 10000) Settle(50);
        clip->clipStartEdit->setText(QStringLiteral("00:00:04.5"));
        clip->applyStartButton->click();
        clip->clipEndEdit->setText(QStringLiteral("00:00:13.25"));
        clip->applyEndButton->click();
        clip->playSelectionButton->click();
        Settle(2500);
        clip->grab().save(out + QStringLiteral("/clip-dialog.png"));
        // OK closes the dialog, so button_clipClick returns and the main window is grabbed after
        // it.
        clip->Button_OK->click();
    });
    form.button_clipClick();
    Settle(300);
    form.grab().save(out + QStringLiteral("/main-window-clip.png"));
    tessary::SetFileDialogService(nullptr);
    return 0;
}
