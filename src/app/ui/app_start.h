#pragma once

#include <QByteArrayList>
#include <QStringList>

class QApplication;

namespace tessary {

class Session;
class MainWindow;

// The whole life of the program: the single-instance lock, the windows in
// their order, the splash, the main window's event loop. Returns the exit
// code (0 also for a second start that handed over to the first).
int RunTessary(QApplication& app);

// The dialogs, hidden, for the life of the main window: made in the
// program's order, each a child of the window and handed to it. The window
// has been created (FormCreate) before.
void CreateDialogs(Session& session, MainWindow& mainWindow);

// The files and folders named on a command line (after the program's own
// name), as absolute paths; "file:" addresses become paths.
QStringList CommandLinePaths(const QStringList& arguments);
// The same as the file system's bytes: raw holds the same arguments as the
// system gave them, so that a name that is no UTF-8 is kept as it is.
QByteArrayList CommandLinePaths(const QStringList& arguments, const QByteArrayList& raw);
// The program's arguments as the system gave them (bytes), those Qt took
// for itself left out: one for each of arguments.
QByteArrayList RawArguments(const QStringList& arguments);

// One look for every window: Qt's Fusion style with the program's colours,
// and the fonts that ship with the program (LoadProgramFonts).
void ApplyProgramStyle(QApplication& app);

// Makes the fonts of a folder (the program's data/fonts) known to the
// windows: their characters are drawn where the desktop's fonts have none
// (the full-width colon of the effects dialog). The number of fonts loaded.
int LoadProgramFonts(const QString& folder);

}  // namespace tessary
