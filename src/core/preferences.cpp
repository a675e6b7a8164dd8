/*
 * Returns the preference values in use: an owner installed through SetPreferences when one is set,
 * otherwise a fallback that builds a new Settings for each call and so reads Setup.ini at that
 * moment.
 */
#include "core/preferences.h"

#include "core/settings.h"

namespace tessary {
namespace {

// Reads each value from Setup.ini at the moment it is asked for.
class StoredPreferences final : public PreferenceValues {
public:
    int ThreadMode() const override { return static_cast<int>(Settings().ThreadMode()); }
    bool Sound() const override { return Settings().Sound(); }
    std::string SoundFile() const override { return Settings().SoundFile(); }
    bool ClipMode() const override { return Settings().ClipMode(); }
    bool UpdateOn() const override { return Settings().Update(); }
    int UpdateInterval() const override { return static_cast<int>(Settings().Autoupdate()); }
};

PreferenceValues*& Installed() {
    static PreferenceValues* owner = nullptr;  // UI thread only
    return owner;
}

}  // namespace

PreferenceValues& Preferences() {
    static StoredPreferences stored;
    PreferenceValues* owner = Installed();
    // A null owner, both at start and after SetPreferences(nullptr), yields the fallback.
    return owner ? *owner : stored;
}

void SetPreferences(PreferenceValues* owner) { Installed() = owner; }

}  // namespace tessary
