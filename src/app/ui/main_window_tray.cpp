#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/ui/main_window_private.h"
#include "convert/ui/TForm_Convert.h"
#include "profiles/ui/pictures.h"

// The tray icon and its menu, hiding to the tray and coming back.

namespace tessary {

void TForm1::BuildTray() {
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    const QPixmap trayPicture = ProgramPicture(QStringLiteral("tray_0.png"));
    TrayIcon1->setIcon(trayPicture.isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : QIcon(trayPicture));
    TrayIcon1->setToolTip(QStringLiteral("Tessary"));
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    OpenWindow1 = MenuEntry(TrayMenu, "Open Window", "OpenWindow1");
    Pause1 = MenuEntry(TrayMenu, "Pause", "Pause1");
    Exit2 = MenuEntry(TrayMenu, "Exit", "Exit2");
    TrayIcon1->setContextMenu(TrayMenu);
    connect(OpenWindow1, &QAction::triggered, this, &TForm1::TrayOpenWindowClick);
    connect(Exit2, &QAction::triggered, this, &TForm1::TrayExitClick);
    connect(Pause1, &QAction::triggered, this, &TForm1::Pause1Click);
    Pause1->setEnabled(false);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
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
    TrayIcon1->hide();
}

void TForm1::ActivateFromAnotherStart() {
    // From the tray the window comes back exactly as "Open Window" brings it.
    if (hiddenInTray_) {
        TrayOpenWindowClick();
        return;
    }
    RaiseWindow();
}

void TForm1::RaiseWindow() {
    if (isMinimized()) showNormal();
    if (!isVisible()) show();
    raise();
    activateWindow();
}

void TForm1::TrayOpenWindowClick() {
    TrayIcon1->hide();
    hiddenInTray_ = false;
    RaiseWindow();
    if (Form_Convert) Form_Convert->OpenWindowFromTray();
    QApplication::processEvents();
}

void TForm1::TrayExitClick() {
    if (Form_Convert && run_.RunActive) {
        Form_Convert->Exit2Click();
        return;
    }
    close();
}

void TForm1::Pause1Click() {
    if (Form_Convert && run_.RunActive) Form_Convert->Pause1Click();
}

void TForm1::SetTrayPicture(int picture) {
    const QPixmap pixmap = ProgramPicture(QStringLiteral("tray_%1.png").arg(picture));
    if (!pixmap.isNull()) TrayIcon1->setIcon(QIcon(pixmap));
}

void TForm1::SetTrayHint(const QString& hint) { TrayIcon1->setToolTip(hint); }

void TForm1::SetTrayPauseEntry(bool enabled, const QString& caption) {
    Pause1->setEnabled(enabled);
    Pause1->setText(caption);
}

void TForm1::HideToTray() {
    // Without a notification area the program must stay reachable: it is
    // minimised instead of hidden.
    if (!TrayAvailable || !TrayAvailable()) {
        showMinimized();
        return;
    }
    TrayIcon1->show();
    hiddenInTray_ = true;
    if (Form_Convert) Form_Convert->hide();
    hide();
}

}  // namespace tessary
