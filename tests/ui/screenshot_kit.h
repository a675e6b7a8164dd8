#pragma once

// What the programs that make the screenshots of docs/screenshots share: the
// start-up (the output folder from the command line, a program folder of
// their own with the shipped catalogue and pictures, the program's look), the
// prepared file chooser, media made with the ffmpeg program, and waiting for
// the windows to settle. Not a test: they run under a real X server
// (xvfb-run).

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
#include <optional>
#include <string>

#include "app/ui/app_start.h"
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

// Runs action once dialog shows, inside its modal loop.
inline void WhenShown(QDialog* dialog, std::function<void()> action) {
    QTimer::singleShot(20, dialog, [dialog, action] {
        if (dialog->isVisible()) action();
        else WhenShown(dialog, action);
    });
}

// The start of a screenshot program: the output folder (the first argument,
// made when missing), the program folder (removed at the end) and the
// program's look. Empty, after a usage line, without an output folder.
struct Start {
    QString out;
    TempDir program;

    static std::optional<QString> OutputFolder(int argc, char* argv[], const char* name) {
        if (argc < 2) {
            std::cerr << "usage: " << name << " <output folder>\n";
            return std::nullopt;
        }
        const QString out = QString::fromLocal8Bit(argv[1]);
        QDir().mkpath(out);
        return out;
    }

    Start(QApplication& app, QString output) : out(std::move(output)) {
        const std::filesystem::path shipped = TESSARY_PROGRAM_DIR;
        std::filesystem::copy_file(shipped / "format.dat", program / "format.dat");
        std::filesystem::create_directory_symlink(shipped / "data", program / "data");
        tessary::SetProgramFolder(program.path());
        tessary::ApplyProgramStyle(app);
        QApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
    }
};

}  // namespace screenshots
