#include "platform/ui/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace tessary {
namespace {
std::function<bool(const QString&)>& Handler() {
    static std::function<bool(const QString&)> handler;  // UI thread only
    return handler;
}
}  // namespace

void SetShellOpenHandler(std::function<bool(const QString&)> handler) { Handler() = std::move(handler); }

bool OpenWithShell(const QString& pathOrAddress) {
    if (Handler()) return Handler()(pathOrAddress);
    // A web or mail address keeps its scheme; anything else is a local path.
    const QUrl url = pathOrAddress.contains(QLatin1String("://")) ||
                             pathOrAddress.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
                         ? QUrl(pathOrAddress)
                         : QUrl::fromLocalFile(pathOrAddress);
    return QDesktopServices::openUrl(url);
}

}  // namespace tessary
