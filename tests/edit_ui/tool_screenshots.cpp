// Makes the editing tools' screenshots of docs/screenshots: the crop dialog
// with a selection, the effects dialog with an effect in a region and the
// information dialog on a real video file. Run under a real X server
// (xvfb-run); the output folder is the first argument.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/ui/app_start.h"
#include "app/ui/main_window.h"
#include "edit/ui/TForm_crop.h"
#include "edit/ui/TForm_effect.h"
#include "edit/ui/TForm_info.h"
#include "edit/ui/picture_box.h"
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

void Settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool Make(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " \"" + output.string() + "\"";
    return std::system(command.c_str()) == 0;
}

// Runs action once dialog shows, inside its modal loop.
void WhenShown(QDialog* dialog, std::function<void()> action) {
    QTimer::singleShot(20, dialog, [dialog, action] {
        if (dialog->isVisible()) action();
        else WhenShown(dialog, action);
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: edit_screenshots <output folder>\n";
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
    const std::filesystem::path clip = media / "Harbour at dusk.mp4";
    if (!Make("-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 -t 8 "
              "-c:v libx264 -preset ultrafast -c:a aac -b:a 128k -ac 2 -shortest",
              clip)) {
        return 1;
    }

    tessary::ApplyProgramStyle(app);
    QApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
    tessary::TForm1 form;
    if (!form.FormCreate()) return 1;
    auto* crop = new tessary::TForm_crop(&form);
    auto* effect = new tessary::TForm_effect(form.Effects(), &form);
    auto* info = new tessary::TForm_info(&form);
    form.AttachEditDialogs(crop, effect, info);
    form.move(40, 40);
    form.show();
    Files dialog;
    dialog.files << QString::fromStdString(clip.string());
    tessary::SetFileDialogService(&dialog);
    form.N1231Click();
    Settle();

    WhenShown(crop, [&] {
        crop->Image32->SetSelection({60, 50, 220, 150});
        Settle(1200);
        crop->grab().save(out + QStringLiteral("/crop-dialog.png"));
        crop->Button_OKClick();
    });
    form.Button_CropClick();
    Settle();

    WhenShown(effect, [&] {
        effect->Image32->SetSelection({30, 40, 170, 170});
        effect->findChild<QSlider*>("bsSkinSlider9")->setValue(10);   // old film
        effect->findChild<QSlider*>("bsSkinSlider5")->setValue(1);    // blur
        effect->bsSkinPageControl1->setCurrentIndex(8);
        Settle(1200);
        effect->grab().save(out + QStringLiteral("/effects-dialog.png"));
        effect->Button_OKClick();
    });
    form.button_effectClick();
    Settle();
    form.grab().save(out + QStringLiteral("/main-window-tools.png"));

    WhenShown(info, [&] {
        Settle(300);
        info->grab().save(out + QStringLiteral("/information-dialog.png"));
        info->accept();
    });
    form.Information1Click();
    tessary::SetFileDialogService(nullptr);
    return 0;
}
