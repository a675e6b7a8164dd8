/*
 * Brings the program up. RunTessary turns the command line into byte paths, recovered exactly by
 * RawArguments and made absolute by CommandLinePaths. If another instance holds the
 * single-instance lock, it hands the paths over to that instance and stops. Otherwise it sets the
 * locale, the style and the icon, builds the Session and then the main window, attaches the
 * dialogs through CreateDialogs, shows the splash and then the window, and starts the task-list
 * keeper. The Session is declared first, so it outlives the window.
 */
#include "app/ui/app_start.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QUrl>
#include <QIcon>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>

#include <iostream>

#include "app/ui/logo_flash.h"
#include "app/ui/main_window.h"
#include "app/ui/session.h"
#include "app/ui/task_list_keeper.h"
#include "convert/ui/progress_dialog.h"
#include "edit/ui/crop_dialog.h"
#include "edit/ui/effects_dialog.h"
#include "edit/ui/info_dialog.h"
#include "edit/ui/clip_dialog.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "profiles/ui/pictures.h"
#include "platform/ui/single_instance.h"
#include "profiles/ui/save_profile_dialog.h"
#include "profiles/ui/profile_settings_dialog.h"

namespace tessary {

// Returns how many .ttf or .otf files Qt accepted; a folder that is missing or empty gives 0.
int LoadProgramFonts(const QString& folder) {
    int loaded = 0;
    const QDir fonts(folder);
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(name)) >= 0) ++loaded;
    }
    return loaded;
}

void ApplyProgramStyle(QApplication& app) {
    LoadProgramFonts(QString::fromStdString(InProgramFolder("data/fonts").string()));
    // The palette is built after the style is chosen and applied to the whole application.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 240, 245));
    palette.setColor(QPalette::WindowText, QColor(40, 61, 81));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::AlternateBase, QColor(244, 247, 250));
    palette.setColor(QPalette::Text, QColor(40, 61, 81));
    palette.setColor(QPalette::Button, QColor(246, 248, 250));
    palette.setColor(QPalette::ButtonText, QColor(40, 61, 81));
    palette.setColor(QPalette::Highlight, QColor(40, 118, 212));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    // A setColor call without a group sets every group. The Disabled colours come after those
    // calls so that they override the Disabled group alone; set first, they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 160, 170));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 160, 170));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 160, 170));
    app.setPalette(palette);
    // Many rules pick widgets by object name (#startButton, #taskListView...), so renaming such a
    // widget loses its look.
    app.setStyleSheet(QStringLiteral(R"(
QMainWindow#MainWindow { background: #eceff4; }
QMenuBar { background: #14365a; color: #f0f4f8; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: #2876d4; }
QFrame#PlayerBack, QFrame#QuickBack { background: #dfe6ee; border: 1px solid #c3cdd8; border-radius: 4px; }
QFrame#videoDisplay { background: #000000; border: 1px solid #14365a; }
QLabel#Panel_empty { background: transparent; border: none; color: #1d2b3a; font-weight: bold; }
QLabel#ListCaption { color: #14365a; font-weight: bold; }
QPushButton { border: 1px solid #aebccb; border-radius: 3px; padding: 3px 4px;
              background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e6ebf1); }
QPushButton:hover { border-color: #2876d4; }
QPushButton:pressed { background: #d5dee8; }
QPushButton:disabled { color: #9aa7b4; border-color: #cfd7df; background: #eef1f4; }
QPushButton#startButton { font-size: 22px; font-weight: bold; color: #ffffff; border: 1px solid #1b5aa6;
              border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d8be6, stop:1 #1f63b6); }
QPushButton#startButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #529aec, stop:1 #2876d4); }
QPushButton#startButton:disabled { color: #e2e8ef; border-color: #9fb3c8; background: #b4c3d3; }
QPushButton#emptyListAddButton { font-size: 16px; font-weight: bold; color: #14365a; border: 2px dashed #9fb3c8;
              border-radius: 8px; background: #f6f9fc; }
QPushButton#emptyListAddButton:hover { border-color: #2876d4; color: #2876d4; }
QTreeView#taskListView { border: 1px solid #c3cdd8; alternate-background-color: #f4f7fa; }
QHeaderView::section { background: #e3e9f0; color: #283d51; border: 0; border-right: 1px solid #c3cdd8;
              border-bottom: 1px solid #c3cdd8; padding: 3px; }
QLineEdit { border: 1px solid #aebccb; border-radius: 3px; padding: 2px 4px; background: #ffffff; }
QLineEdit:read-only { background: #f6f8fa; }
QGroupBox { border: 1px solid #c3cdd8; border-radius: 4px; margin-top: 10px; padding-top: 6px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: #14365a; }
)"));
}

// Reads the process's own command line so that a name whose bytes do not decode keeps its exact
// bytes; otherwise it falls back to re-encoding Qt's arguments.
QByteArrayList RawArguments(const QStringList& arguments) {
    QByteArrayList kept;
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray all = file.readAll();
        // A trailing NUL would otherwise give an empty last piece after the split.
        if (all.endsWith('\0')) all.chop(1);
        // Qt's own options (-platform ...) were taken out of arguments: the
        // rest come in the same order.
        qsizetype next = 0;
        for (const QByteArray& raw : all.split('\0')) {
            // Raw pieces are matched in order against the next expected argument. For raw "tessary
            // -platform offscreen a.mp4" against arguments "tessary a.mp4", the two Qt options
            // match nothing and are skipped, and the rest are kept.
            if (next < arguments.size() && QFile::decodeName(raw) == arguments[next]) {
                kept << raw;
                ++next;
            }
        }
    }
    // Only a match of every argument is used; any shortfall, such as a missing /proc file, gives
    // the re-encoded strings instead.
    if (kept.size() == arguments.size()) return kept;
    kept.clear();
    for (const QString& argument : arguments) kept << QFile::encodeName(argument);
    return kept;
}

// The two lists are parallel by index; index 0, the program itself, is skipped, and the loop stops
// at the shorter list.
QByteArrayList CommandLinePaths(const QStringList& arguments, const QByteArrayList& raw) {
    QByteArrayList paths;
    for (qsizetype i = 1; i < arguments.size() && i < raw.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty()) continue;
        // Re-encoding that does not give back the raw bytes marks a name that did not decode.
        if (QFile::encodeName(argument) != raw[i]) {
            // A name that is no UTF-8 keeps its bytes; only made absolute.
            paths << (raw[i].startsWith('/') ? raw[i] : QFile::encodeName(QDir::currentPath()) + '/' + raw[i]);
            continue;
        }
        // The desktop passes paths (%F); a file address is taken as well,
        // unless a file of that very name is there ("file:x.mp4" in the
        // working folder).
        const QUrl address(argument);
        const QString path = argument.startsWith(QStringLiteral("file:")) && address.isLocalFile() &&
                                     !QFileInfo::exists(argument)
                                 ? address.toLocalFile()
                                 : argument;
        // absoluteFilePath resolves a relative path against the current folder.
        paths << QFile::encodeName(QFileInfo(path).absoluteFilePath());
    }
    return paths;
}

// Because raw is built by encoding the same strings, the bytes always match, so the branch that
// keeps undecodable names is never taken here.
QStringList CommandLinePaths(const QStringList& arguments) {
    QByteArrayList raw;
    for (const QString& argument : arguments) raw << QFile::encodeName(argument);
    QStringList paths;
    for (const QByteArray& path : CommandLinePaths(arguments, raw)) paths << QFile::decodeName(path);
    return paths;
}

void CreateDialogs(Session& session, MainWindow& mainWindow) {
    // Every dialog is given the main window as its Qt parent, so it is deleted with that window.
    auto* convert = new ProgressDialog(mainWindow, session.converter(), session.Run(), &mainWindow);
    mainWindow.AttachProgressDialog(convert);
    auto* settings = new ProfileSettingsDialog(mainWindow, &mainWindow);
    auto* saveProfile = new SaveProfileDialog(&mainWindow);
    settings->SetProfileNameQuestion(ProfileNameQuestionOf(saveProfile));
    mainWindow.AttachDialogs(settings, saveProfile);
    mainWindow.CreatePreferences();
    mainWindow.AttachEditDialogs(new CropDialog(&mainWindow), new EffectsDialog(session.Effects(), &mainWindow),
                            new InfoDialog(&mainWindow));
    mainWindow.AttachClipDialog(new ClipDialog(session.player(), &mainWindow));
}

int RunTessary(QApplication& app) {
    // Files and folders on the command line (the desktop's "Open With").
    const QStringList arguments = QCoreApplication::arguments();
    // The paths are worked out before the lock is tried, so a second start can pass them on.
    const QByteArrayList paths = CommandLinePaths(arguments, RawArguments(arguments));
    SingleInstanceGuard guard;
    if (!guard.TryAcquire()) {
        // Another instance runs: it takes the paths and comes to the front,
        // this one ends silently. When it cannot be reached the user is told,
        // rather than the files being dropped without a word.
        if (guard.HandOver(paths)) return 0;
        // At most the first 10 paths are named, followed by "..." when there are more.
        const QString text = QStringLiteral("Tessary is already running, but it could not be reached:\n%1")
                                 .arg(guard.HandOverError()) +
                             (paths.isEmpty() ? QString()
                                              : QStringLiteral("\n\nThese files were not added:\n") +
                                                    QFile::decodeName(paths.mid(0, 10).join('\n')) +
                                                    (paths.size() > 10 ? QStringLiteral("\n...") : QString()));
        std::cerr << "tessary: " << text.toStdString() << std::endl;
        // The title for the message box is set here because the normal setup below is not reached
        // on this path.
        QApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
        ShowMessage(nullptr, MessageKind::Error, text, MessageButtons::Ok);
        return 1;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Tessary"));
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    const QString point = QLocale().decimalPoint();
    // The first character of the locale's decimal point is used, or '.' when the locale gives
    // none.
    SetLocaleDecimalSeparator(point.isEmpty() ? '.' : point.at(0).toLatin1());
    ApplyProgramStyle(app);
    QIcon icon;
    for (const char* size : {"16", "22", "24", "32", "48", "64", "128"}) {
        icon.addPixmap(ProgramPicture(QStringLiteral("tessary_%1.png").arg(QString::fromLatin1(size))));
    }
    QApplication::setWindowIcon(icon);

    // What the windows work on is made before them and ends after them.
    Session session;
    MainWindow mainWindow(session);
    // When the window cannot be built, the start ends with 1 before any dialog is made.
    if (!mainWindow.FormCreate()) return 1;
    CreateDialogs(session, mainWindow);
    // Paths from later starts arrive through the guard's signal; qOverload picks the
    // QByteArrayList form of AddDesktopPaths.
    QObject::connect(&guard, &SingleInstanceGuard::pathsHandedOver, &mainWindow,
                     qOverload<const QByteArrayList&>(&MainWindow::AddDesktopPaths));
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &mainWindow,
                     &MainWindow::ActivateFromAnotherStart);

    {
        // exec blocks until the splash closes; the block destroys it before the main window is
        // shown.
        LogoFlash splash;
        splash.CentreOnScreen();
        splash.exec();
    }
    mainWindow.show();
    mainWindow.FormShow();
    // Made only now that this start holds the single-instance lock; ends
    // (removing the kept list) when the program ends normally.
    TaskListKeeper keeper(mainWindow, TaskListStorePath());
    // The keeper is not started when the window closed while it was being shown.
    if (!mainWindow.Closed()) keeper.Start();
    if (!paths.isEmpty()) mainWindow.AddDesktopPaths(paths);
    // The window may have closed already (an update found while it was
    // being shown ends the program).
    if (mainWindow.Closed()) return 0;
    // The program's exit code is the one that ends the event loop.
    return app.exec();
}

}  // namespace tessary
