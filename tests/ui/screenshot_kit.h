#pragma once

// The program that makes the screenshots of docs/screenshots, ui_screenshots:
// its start-up (the output folder from the command line, a program folder of
// its own with the shipped catalogue and pictures, the program's look), the
// program's windows made as the program makes them, the prepared file
// chooser, media made with the ffmpeg program, and waiting for the windows to
// settle. Each part (main window, player, tools) is a function of its own
// file. Not a test: it runs under a real X server (xvfb-run).

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/ui/app_start.h"
#include "app/ui/main_window.h"
#include "app/ui/session.h"
#include "platform/program_folder.h"
#include "platform/ui/file_dialogs.h"
#include "test_dir.h"

namespace screenshots {

// Answers "Add Files" with prepared files; no folder is ever chosen.
class Files final : public tessary::FileDialogService {
public:
    QStringList files;
    QStringList OpenFiles(QWidget*, const tessary::OpenFilesRequest&) override { return files; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// Lets the windows draw and the player play for ms milliseconds.
inline void Settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Makes output with the ffmpeg program from its arguments.
inline bool Make(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " \"" + output.string() + "\"";
    return std::system(command.c_str()) == 0;
}

// Runs action once dialog shows, inside its modal loop, and (where given)
// once it says it is ready.
inline void WhenShown(QDialog* dialog, std::function<void()> action, std::function<bool()> ready = {}) {
    QTimer::singleShot(20, dialog, [dialog, action, ready] {
        if (dialog->isVisible() && (!ready || ready())) action();
        else WhenShown(dialog, action, ready);
    });
}

// The start of the program: the output folder (made when missing), the
// program folder (removed at the end) and the program's look.
struct Start {
    QString out;
    TempDir program;

    Start(QApplication& app, QString output) : out(std::move(output)) {
        QDir().mkpath(out);
        const std::filesystem::path shipped = TESSARY_PROGRAM_DIR;
        std::filesystem::copy_file(shipped / "format.dat", program / "format.dat");
        std::filesystem::create_directory_symlink(shipped / "data", program / "data");
        tessary::SetProgramFolder(program.path());
        tessary::ApplyProgramStyle(app);
        QApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
    }
};

// The program's session, main window and dialogs, made as the program makes
// them, the window shown at a fixed place. `ready` is false when the window
// could not be created.
struct Windows {
    tessary::Session session;
    tessary::MainWindow form{session};
    bool ready = false;

    Windows() {
        ready = form.FormCreate();
        if (!ready) return;
        tessary::CreateDialogs(session, form);
        form.move(40, 40);
        form.show();
    }
};

// The parts, each writing its pictures into the output folder; 0 when all
// were made.
int MainWindowScreenshots(const QString& out);
int PlayerScreenshots(const QString& out);
int ToolScreenshots(const QString& out);

}  // namespace screenshots
