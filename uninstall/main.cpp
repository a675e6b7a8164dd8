#include <QApplication>
#include <QScreen>

#include "uninstall_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary Uninstall"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessary Uninstall"));
    uninstaller::UninstallWindow form(uninstaller::RealSurroundings());
    // "No" to the question, a bad list or a running Tessary: nothing removed.
    if (!form.FormCreate()) return 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    form.show();
    form.FormShow();
    return app.exec();
}
