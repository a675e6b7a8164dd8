#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/ui/main_window_private.h"
#include "convert/ui/progress_dialog.h"
#include "profiles/ui/pictures.h"

// The tray icon and its menu, hiding to the tray and coming back.

namespace tessary {

void MainWindow::BuildTray() {
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    const QPixmap trayPicture = ProgramPicture(QStringLiteral("tray_0.png"));
    trayIcon->setIcon(trayPicture.isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : QIcon(trayPicture));
    trayIcon->setToolTip(QStringLiteral("Tessary"));
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    trayOpenWindowAction = MenuEntry(TrayMenu, "Open Window", "trayOpenWindowAction");
    trayPauseAction = MenuEntry(TrayMenu, "Pause", "trayPauseAction");
    trayExitAction = MenuEntry(TrayMenu, "Exit", "trayExitAction");
    trayIcon->setContextMenu(TrayMenu);
    connect(trayOpenWindowAction, &QAction::triggered, this, &MainWindow::TrayOpenWindowClick);
    connect(trayExitAction, &QAction::triggered, this, &MainWindow::TrayExitClick);
    connect(trayPauseAction, &QAction::triggered, this, &MainWindow::OnTrayPauseCommand);
    trayPauseAction->setEnabled(false);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            TrayOpenWindowClick();
            return;
        }
        // Any button brings the window forward (when it is on screen) and
        // opens the menu at the pointer; the context button's menu is Qt's.
        if (isVisible()) {
            raise();
            activateWindow();
        }
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick) {
            TrayMenu->popup(QCursor::pos());
        }
    });
    // Hidden at start; a desktop without a tray simply never shows it.
    trayIcon->hide();
}

void MainWindow::ActivateFromAnotherStart() {
    // From the tray the window comes back exactly as "Open Window" brings it.
    if (hiddenInTray_) {
        TrayOpenWindowClick();
        return;
    }
    RaiseWindow();
}

void MainWindow::RaiseWindow() {
    if (isMinimized()) showNormal();
    if (!isVisible()) show();
    raise();
    activateWindow();
}

void MainWindow::TrayOpenWindowClick() {
    trayIcon->hide();
    hiddenInTray_ = false;
    RaiseWindow();
    if (progressDialog) progressDialog->OpenWindowFromTray();
}

void MainWindow::TrayExitClick() {
    if (progressDialog && run_.RunActive) {
        progressDialog->OnTrayExitCommand();
        return;
    }
    close();
}

void MainWindow::OnTrayPauseCommand() {
    if (progressDialog && run_.RunActive) progressDialog->OnTrayPauseCommand();
}

void MainWindow::SetTrayPicture(int picture) {
    const QPixmap pixmap = ProgramPicture(QStringLiteral("tray_%1.png").arg(picture));
    if (!pixmap.isNull()) trayIcon->setIcon(QIcon(pixmap));
}

void MainWindow::SetTrayHint(const QString& hint) { trayIcon->setToolTip(hint); }

void MainWindow::SetTrayPauseEntry(bool enabled, const QString& caption) {
    trayPauseAction->setEnabled(enabled);
    trayPauseAction->setText(caption);
}

void MainWindow::HideToTray() {
    // Without a notification area the program must stay reachable: it is
    // minimised instead of hidden.
    if (!TrayAvailable || !TrayAvailable()) {
        MinimiseForRun();
        return;
    }
    trayIcon->show();
    hiddenInTray_ = true;
    if (progressDialog) progressDialog->hide();
    hide();
}

void MainWindow::MinimiseForRun() {
    minimisedForRun_ = true;
    ShowTitle();
    showMinimized();
    // Without a window manager (or with one that keeps every window on
    // screen) the request does nothing: the window comes back as it was, and
    // the run's dialog says why it offers no background.
    QTimer::singleShot(1000, this, [this] {
        if (!minimisedForRun_) return;
        if (WindowMinimised && WindowMinimised()) {
            if (progressDialog) progressDialog->hide();
            return;
        }
        minimisedForRun_ = false;
        ShowTitle();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (progressDialog) {
            progressDialog->RefuseBackground(
                QStringLiteral("This desktop has no notification area and does not minimise windows."));
            progressDialog->OpenWindowFromTray();
        }
    });
}

void MainWindow::ShowRunProgress(int percent) {
    runPercent_ = percent;
    ShowTitle();
}

void MainWindow::ShowTitle() {
    QString title = QStringLiteral("Tessary");
    if (minimisedForRun_ && runPercent_ >= 0) title = QStringLiteral("%1% - ").arg(runPercent_) + title;
    setWindowTitle(title);
    // Desktops that show a minimised window as an icon label it with this.
    setWindowIconText(title);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !minimisedForRun_ || isMinimized()) return;
    // Back from the task bar: the title is the program's again and the
    // run's dialog shows (while the run lasts).
    minimisedForRun_ = false;
    ShowTitle();
    if (progressDialog) progressDialog->OpenWindowFromTray();
}

}  // namespace tessary
