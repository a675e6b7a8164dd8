// Makes the player screenshots of docs/screenshots: the main window playing
// a video, and the clip dialog with a selection. Run under a real X server
// (xvfb-run); the output folder is the first argument.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/ui/app_start.h"
#include "app/ui/main_window.h"
#include "edit/ui/clip_dialog.h"
#include "platform/program_folder.h"
#include "platform/ui/file_dialogs.h"
#include "test_dir.h"

namespace {

class Files final : public tessary::FileDialogService {
public:
    QStringList files;
    QStringList OpenFiles(QWidget*, const tessary::OpenFilesRequest&) override { return files; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: ui_player_screenshots <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    TempDir program;
    const std::filesystem::path shipped = TESSARY_PROGRAM_DIR;
    std::filesystem::copy_file(shipped / "format.dat", program / "format.dat");
    std::filesystem::create_directory_symlink(shipped / "data", program / "data");
    tessary::SetProgramFolder(program.path());

    TempDir media;
    const std::filesystem::path video = media / "Holiday at the lake.mp4";
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25 "
                                "-f lavfi -i sine=frequency=330 -t 20 -c:v libx264 -preset ultrafast -c:a aac "
                                "-shortest \"" + video.string() + "\"";
    if (std::system(command.c_str()) != 0) return 1;

    tessary::ApplyProgramStyle(app);
    QApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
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
