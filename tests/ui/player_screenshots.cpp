// Makes the player screenshots of docs/screenshots: the main window playing
// a video, and the clip dialog with a selection. Run under a real X server
// (xvfb-run); the output folder is the first argument.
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

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const auto folder = screenshots::Start::OutputFolder(argc, argv, "ui_player_screenshots");
    if (!folder) return 2;
    const screenshots::Start start(app, *folder);
    const QString& out = start.out;

    TempDir media;
    const std::filesystem::path video = media / "Holiday at the lake.mp4";
    if (!screenshots::Make("-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=330 -t 20 "
                           "-c:v libx264 -preset ultrafast -c:a aac -shortest",
                           video)) {
        return 1;
    }

    tessary::TForm1 form;
    if (!form.FormCreate()) return 1;
    auto* clip = new tessary::TForm_clip(form.player(), &form);
    form.AttachClipDialog(clip);
    form.move(40, 40);
    form.show();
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
