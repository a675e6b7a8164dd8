#pragma once

#include <cstdint>
#include <string>

namespace tessary {

// The program-wide preferences as they are right now (the snapshot values
// have their own object, SnapshotSettings, which the dialog shows and edits). While the program runs
// the preferences dialog owns these values (its controls are the live
// values, each written to Setup.ini the moment it changes); every other part
// of the program reads them here rather than from the file, so each value has
// one owner. Without the dialog (tests, the command line) the values come
// straight from Setup.ini.
//
// UI thread only.
class PreferenceValues {
public:
    virtual ~PreferenceValues() = default;

    // 0 Idle .. 5 Highest.
    virtual int ThreadMode() const = 0;
    // Play SoundFile when a task has finished converting.
    virtual bool Sound() const = 0;
    virtual std::string SoundFile() const = 0;
    // true: "Accuracy", false: "Speed".
    virtual bool ClipMode() const = 0;
    // The automatic update check: on, and the interval position (0 every
    // day, 1 every week, 2 every month).
    virtual bool UpdateOn() const = 0;
    virtual int UpdateInterval() const = 0;
};

// The values in use: the preferences dialog once it exists, Setup.ini before.
PreferenceValues& Preferences();
// Installs the owner of the values (not owned); null goes back to Setup.ini.
void SetPreferences(PreferenceValues* owner);

}  // namespace tessary
