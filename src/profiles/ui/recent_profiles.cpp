/*
 * Keeps the Recent slots and the default profile index in Setup.ini in step with the catalogue,
 * and holds small helpers for the profile menu. Slots are read and written one at a time through
 * Settings::Recent and SetRecent, with slot 1 the newest and negative values marking empty slots.
 * RenumberedIndex is the single old-to-new mapping that RenumberStoredProfiles applies.
 */
#include "profiles/ui/recent_profiles.h"

#include "platform/ini_file.h"

namespace tessary {

std::vector<int> RecentProfileIndices(const Settings& settings, int catalogueSize) {
    std::vector<int> indices;
    // Example: with catalogueSize 5 and slots holding 3, -1, 7, 0, the result is {3, 0}.
    for (int slot = 1; slot <= kRecentSlots; ++slot) {
        const std::int64_t v = settings.Recent(slot);
        // A slot written for another catalogue may point past this one.
        if (v >= 0 && v < catalogueSize) indices.push_back(static_cast<int>(v));
    }
    return indices;
}

int RenumberedIndex(int index, const std::vector<int>& renumbered) {
    // Indices the map does not cover come back unchanged. With {0, 2, 1, -1}, 1 gives 2, 3 gives
    // -1 and 9 stays 9.
    if (index < 0 || static_cast<std::size_t>(index) >= renumbered.size()) return index;
    return renumbered[static_cast<std::size_t>(index)];
}

void RenumberStoredProfiles(Settings& settings, const std::vector<int>& renumbered) {
    for (int slot = 1; slot <= kRecentSlots; ++slot) {
        const std::int64_t v = settings.Recent(slot);
        // Skips empty slots, and values too large for int, before narrowing.
        if (v < 0 || v > 0x7fffffff) continue;
        const int now = RenumberedIndex(static_cast<int>(v), renumbered);
        // Writes only when the index moved. A profile that is gone stores -1, which is an empty
        // slot.
        if (now != v) settings.SetRecent(slot, now);
    }
    const std::int64_t stored = settings.DefaultProfile();
    if (stored >= 0 && stored <= 0x7fffffff) {
        const int now = RenumberedIndex(static_cast<int>(stored), renumbered);
        // A default whose profile is gone becomes 0 rather than -1.
        if (now != stored) settings.SetDefaultProfile(now < 0 ? 0 : now);
    }
}

void PushRecentProfile(Settings& settings, int k) {
    // Runs from slot 9 upward so that each value is copied before its slot is overwritten.
    // Example: slots 4, 7, 2 with 7 pushed give 7, 4, -1, 2.
    for (int j = kRecentSlots - 1; j >= 1; --j) {
        const std::int64_t v = settings.Recent(j);
        settings.SetRecent(j + 1, v == k ? -1 : v);
    }
    settings.SetRecent(1, k);
}

bool ParseMenuIdentifier(const std::string& text, MenuIdentifier* identifier) {
    if (text.size() < 2) return false;
    const char letter = text[0];
    if (letter != 'R' && letter != 'C' && letter != 'H' && letter != 'U') return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    std::int64_t number = 0;
    // Only digits reach ParseInteger, so no sign is accepted; numbers above the int range are
    // refused.
    if (!ParseInteger(std::string_view(text).substr(1), &number) || number > 0x7fffffff) return false;
    identifier->letter = letter;
    identifier->number = static_cast<int>(number);
    return true;
}

int ProfileEntryHeight(const std::string& description) {
    // Characters, not bytes: UTF-8 continuation bytes do not count.
    int length = 0;
    for (unsigned char c : description) {
        if ((c & 0xC0) != 0x80) ++length;
    }
    // (length + 62) / 63 rounds up: 0 characters give 27, 63 give 44, and 64 give 61.
    return 27 + 17 * ((length + 62) / 63);
}

std::string WithoutAmpersands(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '&') out += c;
    }
    return out;
}

}  // namespace tessary
