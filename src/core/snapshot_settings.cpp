/*
 * Reads and writes the three snapshot values through a new Settings object on each call, so every
 * read sees Setup.ini as it is now. Each setter returns whether its write succeeded and calls
 * OnChange afterwards, even when the write failed.
 */
#include "core/snapshot_settings.h"

#include "core/settings.h"

namespace tessary {

// An empty file_ takes the default Settings constructor, so the program folder's Setup.ini is
// looked up again at each access.
Settings SnapshotSettings::Store() const { return file_.empty() ? Settings() : Settings(file_); }

SnapshotSettings::SnapshotSettings() = default;
SnapshotSettings::SnapshotSettings(std::filesystem::path setupFile) : file_(std::move(setupFile)) {}

std::string SnapshotSettings::Folder() const { return Store().Snapshot(); }

bool SnapshotSettings::SetFolder(const std::string& folder) {
    const bool written = Store().SetSnapshot(folder);
    if (OnChange) OnChange();
    return written;
}

int SnapshotSettings::FormatPosition() const {
    const std::int64_t position = Store().SnapshotFormat();
    // Example: a stored 7 or -1 reads as 0, and 5 reads as 5, so the cast to int never narrows.
    return position >= 0 && position <= 5 ? static_cast<int>(position) : 0;
}

bool SnapshotSettings::SetFormatPosition(int position) {
    const bool written = Store().SetSnapshotFormat(position);
    if (OnChange) OnChange();
    return written;
}

std::int64_t SnapshotSettings::Count() const { return Store().SnapshotCount(); }

bool SnapshotSettings::SetCount(std::int64_t count) {
    const bool written = Store().SetSnapshotCount(count);
    if (OnChange) OnChange();
    return written;
}

}  // namespace tessary
