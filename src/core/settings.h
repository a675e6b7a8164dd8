#pragma once

#include <cstdint>
#include <string>

#include "platform/ini_file.h"

namespace tessary {

// Every key of Setup.ini with its type and default. The file is read once
// (again when it changed on disk) and each write goes to disk at once;
// nothing is written at exit, and a read never writes its default back.
class Settings {
public:
    // Setup.ini: the program folder's, or on an installed copy the user's
    // own read over the program folder's (writes go to the user's).
    Settings();
    explicit Settings(std::filesystem::path file);

    IniFile& file() { return ini_; }

    // Empty while Setup.ini can be read (or is not there yet); else the one
    // message to show, once, that the settings cannot be read or saved and
    // where the file is. The settings then read as their defaults and no
    // change is saved: the file is never written over.
    std::string Problem() const;

    // [Setup]
    std::string OutputDir() const;  // default: program folder + "Output"
    bool SetOutputDir(const std::string& value);
    std::string Date() const;  // "YYYY-MM-DD", default "2010-02-02"
    bool SetDate(const std::string& value);
    std::int64_t DateCount() const;
    bool SetDateCount(std::int64_t value);
    std::string Snapshot() const;  // default: program folder + "Snapshot"
    bool SetSnapshot(const std::string& value);
    std::string SoundFile() const;  // default: program folder + "Complete.wav"
    bool SetSoundFile(const std::string& value);
    std::int64_t SnapshotCount() const;
    bool SetSnapshotCount(std::int64_t value);
    std::int64_t SnapshotFormat() const;  // 0 JPEG .. 5 PNG
    bool SetSnapshotFormat(std::int64_t value);
    std::int64_t ThreadMode() const;  // 0 Idle .. 5 Highest, default 3
    bool SetThreadMode(std::int64_t value);
    bool Sound() const;
    bool SetSound(bool value);
    bool ClipMode() const;  // true: Accuracy, false: Speed
    bool SetClipMode(bool value);
    bool Update() const;
    bool SetUpdate(bool value);
    std::int64_t Autoupdate() const;  // 0 every day, 1 every week, 2 every month
    bool SetAutoupdate(std::int64_t value);
    // The folder files or a folder were last added from; the add dialogs
    // open there. Default: empty (the dialog's own choice).
    std::string LastAddFolder() const;
    bool SetLastAddFolder(const std::string& value);

    // [ProFiles]
    std::int64_t DefaultProfile() const;
    bool SetDefaultProfile(std::int64_t value);
    // slot 1..10; -1 is an empty slot.
    std::int64_t Recent(int slot) const;
    bool SetRecent(int slot, std::int64_t value);

    // [LastClick]
    std::string LastClickRoot() const;
    bool SetLastClickRoot(const std::string& value);
    std::int64_t LastClickSubitem() const;
    bool SetLastClickSubitem(std::int64_t value);

    // [Vendor]: where this build's vendor lives. A distributor sets these to
    // its own site; the built-in defaults use the reserved ".example" name, so
    // an unconfigured build contacts nobody.
    std::string VendorHost() const;  // "https://www.brindlesoft.example"
    std::string ProductPath() const;  // "/tessary/"
    std::string SupportAddress() const;  // "support@brindlesoft.example"
    std::string UpdatePath() const;  // "/update/tessary/up.txt"
    // The fixed eight-character start of each target line of the update
    // description.
    std::string UpdatePrefix() const;  // "{AppDir}"
    // Base64 of the Ed25519 public key that signs downloaded update files.
    // Empty by default: no file verifies until a distributor sets its key.
    std::string UpdateKey() const;

private:
    IniFile ini_;
};

}  // namespace tessary
