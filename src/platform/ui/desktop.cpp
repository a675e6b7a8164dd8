/*
 * Routes every shell open through one function: a handler installed with SetShellOpenHandler
 * answers in place of the desktop, otherwise the text becomes a URL for QDesktopServices.
 * OpenFolderOrSayWhere builds on it and falls back to a message box that names the folder.
 */
#include "platform/ui/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "platform/ui/message_box.h"

namespace tessary {
namespace {
// A function-local static, so the handler exists before any caller reaches it; an empty function
// means none is installed.
std::function<bool(const QString&)>& Handler() {
    static std::function<bool(const QString&)> handler;  // UI thread only
    return handler;
}
}  // namespace

void SetShellOpenHandler(std::function<bool(const QString&)> handler) { Handler() = std::move(handler); }

bool OpenWithShell(const QString& pathOrAddress) {
    // An installed handler answers alone; the desktop is never asked then.
    if (Handler()) return Handler()(pathOrAddress);
    // A web or mail address keeps its scheme; anything else is a local path.
    const QUrl url = pathOrAddress.contains(QLatin1String("://")) ||
                             pathOrAddress.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
                         ? QUrl(pathOrAddress)
                         : QUrl::fromLocalFile(pathOrAddress);
    return QDesktopServices::openUrl(url);
}

QString FolderNotOpenedText(const QString& folder) {
    return QStringLiteral("No file manager could open the folder. The folder is:\n") +
           QDir::toNativeSeparators(folder);
}

bool OpenFolderOrSayWhere(QWidget* parent, const QString& folder) {
    if (OpenWithShell(folder)) return true;
    // The box goes through ShowMessage, so an installed message-box service sees this text too.
    ShowMessage(parent, MessageKind::Information, FolderNotOpenedText(folder));
    return false;
}

}  // namespace tessary
