#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tessary {

// Opens a folder, a file or an address with the desktop's default handler
// (never through a command line). Returns false when nothing could open it.
bool OpenWithShell(const QString& pathOrAddress);

// Opens a folder with the desktop's file manager. Where none opens it (a
// desktop without one, no desktop at all), a message box names the folder
// instead, so the user learns where to look. Returns whether it opened.
bool OpenFolderOrSayWhere(QWidget* parent, const QString& folder);

// The message shown when no file manager opened a folder.
QString FolderNotOpenedText(const QString& folder);

// Tests record what would be opened instead of starting programs.
void SetShellOpenHandler(std::function<bool(const QString&)> handler);

}  // namespace tessary
