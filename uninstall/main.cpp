/*
 * Starts the graphical uninstaller: a version or help request is answered before Qt starts, then
 * the window is built over the real surroundings, FormCreate decides whether there is anything to
 * remove, and only then is the window centred, shown and run.
 */
#include <QApplication>
#include <QScreen>

#include "tessary_version.h"
#include "uninstall_window.h"

constexpr tessary::ProgramHelp kHelp = {
    "Usage: Uninstall\n"
    "Removes the Tessary installation this program belongs to: the files that\n"
    "Uninstall.txt beside it lists, the launchers, the menu entry, the icons,\n"
    "the manual pages, the completion and the folders the install made, after\n"
    "asking. A package installed by the package manager is left to it.\n"};

int main(int argc, char* argv[]) {
    if (const auto status = tessary::AnswerVersionOrHelp(argc, argv, "Uninstall", kHelp)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary Uninstall"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessary Uninstall"));
    uninstaller::UninstallWindow form(uninstaller::RealSurroundings());
    // "No" to the question, a bad list or a running Tessary: nothing removed.
    if (!form.FormCreate()) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred in the primary screen's free area; without a screen it keeps its default
        // position.
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    form.show();
    form.FormShow();
    return app.exec();
}
