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
    if (!screenshots::Make("-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=330 -t 20 "
                           "-c:v libx264 -preset ultrafast -c:a aac -shortest",
                           video)) {
        return 1;
    }

    Windows windows;
    if (!windows.ready) return 1;
    tessary::TForm1& form = windows.form;
    tessary::TForm_clip* clip = form.Form_clip;
    Files dialog;
    dialog.files << QString::fromStdString(video.string());
    tessary::SetFileDialogService(&dialog);
    form.N1231Click();
    Settle(300);

    form.YCLButton_play->click();
    Settle(3200);
    form.grab().save(out + QStringLiteral("/main-window-playing.png"));

    // The clip dialog with a stretch chosen, playing the selection.
    QTimer::singleShot(0, [&] {
        QElapsedTimer waited;
        waited.start();
        while ((!clip->isVisible() || clip->track().durationUs <= 0) && waited.elapsed() < 10000) Settle(50);
        clip->Edit1->setText(QStringLiteral("00:00:04.5"));
        clip->bsSkinButton1->click();
        clip->Edit2->setText(QStringLiteral("00:00:13.25"));
        clip->bsSkinButton2->click();
        clip->YCLButton_play1->click();
        Settle(2500);
        clip->grab().save(out + QStringLiteral("/clip-dialog.png"));
        clip->Button_OK->click();
    });
    form.button_clipClick();
    Settle(300);
    form.grab().save(out + QStringLiteral("/main-window-clip.png"));
    tessary::SetFileDialogService(nullptr);
    return 0;
}
