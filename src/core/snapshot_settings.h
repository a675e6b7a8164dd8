#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/settings.h"

namespace tessary {

// The three snapshot values of Setup.ini ("Snapshot", "Snapshot_format",
// "Snapshot_count"). Every read opens the file and every change is written
// at once. The preferences dialog shows and edits the same values through
// this object, and listens to OnChange to follow the counter a snapshot
// raises.
class SnapshotSettings {
public:
    // Setup.ini in the program folder.
    SnapshotSettings();
    explicit SnapshotSettings(std::filesystem::path setupFile);

    // "Snapshot": default program folder + "Snapshot".
    std::string Folder() const;
    bool SetFolder(const std::string& folder);
    // "Snapshot_format": 0 JPEG, 1 BMP, 2 TGA, 3 TIFF, 4 GIF, 5 PNG; a stored
    // value outside that range reads as 0.
    int FormatPosition() const;
    bool SetFormatPosition(int position);
    // "Snapshot_count": snapshots taken; the next one is numbered Count() + 1.
    std::int64_t Count() const;
    bool SetCount(std::int64_t count);

    // Called after every change made through this object (which value is not
    // said: read them again).
    std::function<void()> OnChange;

private:
    Settings Store() const;
    // Empty: Setup.ini of the program folder as it is at each access.
    std::filesystem::path file_;
};

}  // namespace tessary
