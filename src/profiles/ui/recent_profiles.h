#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

namespace tessary {

// After a "Save as" renumbered the user profiles: every recent slot and the
// default profile in Setup.ini follow their profile (a profile gone from the
// catalogue leaves its slot empty, and the default falls back to 0).
void RenumberStoredProfiles(Settings& settings, const std::vector<int>& renumbered);
// The same for one index held elsewhere; -1 when its profile is gone.
int RenumberedIndex(int index, const std::vector<int>& renumbered);

// Number of "Recent_" slots in Setup.ini.
inline constexpr int kRecentSlots = 10;

// The catalogue indices of the Recent submenu, newest first: the slots
// "Recent_1" to "Recent_10" without empty slots and without indices outside
// a catalogue of `catalogueSize` profiles.
std::vector<int> RecentProfileIndices(const Settings& settings, int catalogueSize);

// A new choice k: every slot moves down by one ("Recent_10" falls out), a
// slot holding k becomes empty on the way, and k goes into "Recent_1".
void PushRecentProfile(Settings& settings, int k);

// A profile menu identifier: one letter and a catalogue index ("C12",
// "H3", "U31"), or "R" and a top-level position.
struct MenuIdentifier {
    char letter = 0;
    int number = -1;
};
// False when the text is no such identifier.
bool ParseMenuIdentifier(const std::string& text, MenuIdentifier* identifier);

// Height of a profile entry: 27, plus 17 for every started 63 characters of
// its description.
int ProfileEntryHeight(const std::string& description);
inline constexpr int kProfileEntryWidth = 380;
inline constexpr int kTopLevelEntryWidth = 130;
inline constexpr int kTopLevelEntryHeight = 25;

// The text with every "&" removed.
std::string WithoutAmpersands(const std::string& text);

}  // namespace tessary
