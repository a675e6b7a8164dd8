#pragma once

#include <QString>
#include <functional>

namespace tessary {

// Opens a folder, a file or an address with the desktop's default handler
// (never through a command line). Returns false when nothing could open it.
bool OpenWithShell(const QString& pathOrAddress);

// Tests record what would be opened instead of starting programs.
void SetShellOpenHandler(std::function<bool(const QString&)> handler);

}  // namespace tessary
