// Upgrade: puts the files of a downloaded update in place. The program starts
// it from the program folder and ends; it waits until that program has ended
// (the program's single-instance lock is free), installs what Update.dat lists
// and starts the program again.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "prefs/upgrade_install.h"
#include "tessary_version.h"

namespace {

// The lock file of the program's single-instance lock.
QString ProgramLockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("Brindle_Tessary.lock"));
}

constexpr int kWaitForProgramMs = 60000;
constexpr int kPollMs = 50;

void Tell(const QString& text) {
    std::fprintf(stderr, "Upgrade: %s\n", text.toLocal8Bit().constData());
    // Without a real display (tests, a session that has gone) only the line
    // above is left.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        // The text holds names the update's server chose: never markup.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessary Upgrade"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// Waits for the program's lock, trying often, so that the upgrader is the
// first to have it once the program has ended.
bool TakeProgramLock(QLockFile& lock) {
    for (int waited = 0;; waited += kPollMs) {
        if (lock.tryLock(0)) return true;
        if (waited >= kWaitForProgramMs) return false;
        QThread::msleep(kPollMs);
    }
}

}  // namespace

constexpr tessary::ProgramHelp kHelp = {
    "Usage: Upgrade\n"
    "Installs a downloaded update of Tessary: tessary starts it from the\n"
    "program folder and ends; it waits until tessary has ended, puts the files\n"
    "that Update.dat lists in place and starts tessary again.\n",
    "  0  the update was installed and tessary started again\n"
    "  1  the update could not be installed, or tessary could not be started\n"};

int main(int argc, char* argv[]) {
    if (const auto status = tessary::AnswerVersionOrHelp(argc, argv, "Upgrade", kHelp)) return *status;
    QApplication app(argc, argv);
    const std::filesystem::path folder(tessary::ProgramFolder());

    QLockFile lock(ProgramLockPath());
    lock.setStaleLockTime(0);
    const tessary::Settings settings;
    if (!TakeProgramLock(lock)) {
        // What was downloaded is of no use any more.
        tessary::DiscardUpdate(folder, settings.UpdatePrefix());
        Tell(QStringLiteral("Tessary is still running: the update was not installed."));
        return 1;
    }
    // Held while the files move, so that nothing starts the program half-way.
    const tessary::InstallResult result =
        tessary::InstallUpdate(folder, settings.UpdateKey(), settings.UpdatePrefix());
    lock.unlock();
    if (!result.ok) Tell(QString::fromStdString(result.message));

    // The program comes back, updated or as it was.
    const QString program = QString::fromStdString(
        result.program.empty() ? (folder / "tessary").string() : result.program.string());
    if (!QProcess::startDetached(program, {}, QString::fromStdString(folder.string()))) {
        Tell(QStringLiteral("Can not start ") + program);
        return 1;
    }
    return result.ok ? 0 : 1;
}
