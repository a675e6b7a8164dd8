// The update description fetched from the vendor's server, and Update.dat
// that the upgrader reads: both come from outside the program.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "prefs/update_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tessary::ParseVersion(text);
    tessary::IsWebAddress(text);
    const tessary::UpdateDescription description = tessary::ParseUpdateDescription(text);
    // Every download target a description names stays inside the program folder.
    const std::filesystem::path programFolder = "/opt/tessary";
    for (std::size_t i = 0; i < description.addresses.size() && i < description.targets.size(); ++i) {
        const auto target =
            tessary::DownloadTarget(programFolder, description.addresses[i], description.targets[i], "{AppDir}");
        if (target && !tessary::LiesInside(programFolder, *target)) __builtin_trap();
    }
    if (const auto list = tessary::ParseUpdateDat(text)) {
        for (const auto& file : list->files) tessary::LiesInside(programFolder, file);
    }
    return 0;
}
