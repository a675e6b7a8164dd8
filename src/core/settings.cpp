/*
 * Reads and writes each Setup.ini value through an IniFile, under the section names below. Each
 * getter passes the value to return when the key is absent, and each setter returns the IniFile
 * write's result. A Settings built without a path reads the user's file layered over the program
 * folder's copy, while one built with a path uses that file alone. Nothing is cached: each call
 * goes to ini_.
 */
#include "core/settings.h"

#include "platform/program_folder.h"

namespace tessary {
namespace {
// Section names. Each key string is spelled out again in its getter and its setter, so the two
// must stay identical or a written value is never read back.
constexpr const char* kSetup = "Setup";
constexpr const char* kProfiles = "ProFiles";
constexpr const char* kLastClick = "LastClick";
constexpr const char* kVendor = "Vendor";
}  // namespace

namespace {
// The user's Setup.ini; when that is not the program folder's own (an
// installed copy), the program folder's file lies underneath it, so that a
// distributor's settings there ([Vendor]) are read by every user.
IniFile SetupFile() {
    const std::filesystem::path own = UserFile("Setup.ini");
    const std::filesystem::path shipped = InProgramFolder("Setup.ini");
    // Equal paths mean the user's settings live in the program folder itself, so only that one
    // file is opened.
    if (own == shipped) return IniFile(own);
    // The shipped file lies underneath, so keys the user's file lacks, such as a [Vendor] section,
    // are read from it.
    return IniFile(own, shipped);
}
}  // namespace

Settings::Settings() : ini_(SetupFile()) {}
Settings::Settings(std::filesystem::path file) : ini_(std::move(file)) {}

std::string Settings::Problem() const {
    // An empty reason means the file was read, and Problem returns an empty string.
    const std::string why = ini_.ReadProblem();
    if (why.empty()) return {};
    return "The settings cannot be read or saved: " + ini_.path().string() + " (" + why +
           "). The program uses its defaults, and changes are not saved until the file can be read.";
}

std::string Settings::OutputDir() const {
    // The fallback comes from DefaultFolderPath when the key is missing, so it is worked out on
    // each read rather than stored.
    return ini_.ReadString(kSetup, "OutputDir", DefaultFolderPath(DefaultFolder::Output));
}
bool Settings::SetOutputDir(const std::string& value) { return ini_.WriteString(kSetup, "OutputDir", value); }

std::string Settings::Date() const { return ini_.ReadString(kSetup, "Date", "2010-02-02"); }
bool Settings::SetDate(const std::string& value) { return ini_.WriteString(kSetup, "Date", value); }

std::string Settings::LastAddFolder() const { return ini_.ReadString(kSetup, "LastAddFolder", ""); }
bool Settings::SetLastAddFolder(const std::string& value) { return ini_.WriteString(kSetup, "LastAddFolder", value); }

std::int64_t Settings::DateCount() const { return ini_.ReadInteger(kSetup, "Date_count", 0); }
bool Settings::SetDateCount(std::int64_t value) { return ini_.WriteInteger(kSetup, "Date_count", value); }

std::string Settings::Snapshot() const {
    return ini_.ReadString(kSetup, "Snapshot", DefaultFolderPath(DefaultFolder::Snapshot));
}
bool Settings::SetSnapshot(const std::string& value) { return ini_.WriteString(kSetup, "Snapshot", value); }

std::string Settings::SoundFile() const {
    // The fallback joins ProgramFolder() and the file name by plain concatenation, so it relies on
    // that folder text ending in a separator.
    return ini_.ReadString(kSetup, "SoundFile", ProgramFolder() + "Complete.wav");
}
bool Settings::SetSoundFile(const std::string& value) { return ini_.WriteString(kSetup, "SoundFile", value); }

std::int64_t Settings::SnapshotCount() const { return ini_.ReadInteger(kSetup, "Snapshot_count", 0); }
bool Settings::SetSnapshotCount(std::int64_t value) {
    return ini_.WriteInteger(kSetup, "Snapshot_count", value);
}

std::int64_t Settings::SnapshotFormat() const { return ini_.ReadInteger(kSetup, "Snapshot_format", 0); }
bool Settings::SetSnapshotFormat(std::int64_t value) {
    return ini_.WriteInteger(kSetup, "Snapshot_format", value);
}

// The fallback 3 sits on the 0 Idle .. 5 Highest scale of PreferenceValues; no range check is made
// here, so a stored value outside it is returned as it is.
std::int64_t Settings::ThreadMode() const { return ini_.ReadInteger(kSetup, "ThreadMode", 3); }
bool Settings::SetThreadMode(std::int64_t value) { return ini_.WriteInteger(kSetup, "ThreadMode", value); }

bool Settings::Sound() const { return ini_.ReadBool(kSetup, "Sound", true); }
bool Settings::SetSound(bool value) { return ini_.WriteBool(kSetup, "Sound", value); }

bool Settings::ClipMode() const { return ini_.ReadBool(kSetup, "ClipMode", true); }
bool Settings::SetClipMode(bool value) { return ini_.WriteBool(kSetup, "ClipMode", value); }

bool Settings::Update() const { return ini_.ReadBool(kSetup, "Update", true); }
bool Settings::SetUpdate(bool value) { return ini_.WriteBool(kSetup, "Update", value); }

// The interval position is 0 for every day, 1 for every week and 2 for every month, so the
// fallback is weekly.
std::int64_t Settings::Autoupdate() const { return ini_.ReadInteger(kSetup, "Autoupdate", 1); }
bool Settings::SetAutoupdate(std::int64_t value) { return ini_.WriteInteger(kSetup, "Autoupdate", value); }

std::int64_t Settings::DefaultProfile() const { return ini_.ReadInteger(kProfiles, "Default", 0); }
bool Settings::SetDefaultProfile(std::int64_t value) { return ini_.WriteInteger(kProfiles, "Default", value); }

std::int64_t Settings::Recent(int slot) const {
    // The key is built from the slot number, so slot 2 reads "Recent_2"; -1 marks a slot that has
    // never been written.
    return ini_.ReadInteger(kProfiles, "Recent_" + std::to_string(slot), -1);
}
bool Settings::SetRecent(int slot, std::int64_t value) {
    return ini_.WriteInteger(kProfiles, "Recent_" + std::to_string(slot), value);
}

std::string Settings::LastClickRoot() const { return ini_.ReadString(kLastClick, "Root", ""); }
bool Settings::SetLastClickRoot(const std::string& value) { return ini_.WriteString(kLastClick, "Root", value); }

// -1 when no subitem has been recorded.
std::int64_t Settings::LastClickSubitem() const { return ini_.ReadInteger(kLastClick, "Subitem", -1); }
bool Settings::SetLastClickSubitem(std::int64_t value) {
    return ini_.WriteInteger(kLastClick, "Subitem", value);
}

// The [Vendor] values have no setters: they come only from the file layers, a distributor's
// shipped file included, or from these fallbacks.
std::string Settings::VendorHost() const {
    return ini_.ReadString(kVendor, "Host", "https://www.brindlesoft.example");
}
std::string Settings::ProductPath() const { return ini_.ReadString(kVendor, "ProductPath", "/tessary/"); }
std::string Settings::SupportAddress() const {
    return ini_.ReadString(kVendor, "Support", "support@brindlesoft.example");
}
std::string Settings::UpdatePath() const {
    return ini_.ReadString(kVendor, "UpdatePath", "/update/tessary/up.txt");
}
// The prefix is returned as stored; nothing here expands it.
std::string Settings::UpdatePrefix() const { return ini_.ReadString(kVendor, "UpdatePrefix", "{AppDir}"); }
std::string Settings::UpdateKey() const { return ini_.ReadString(kVendor, "UpdateKey", ""); }

}  // namespace tessary
