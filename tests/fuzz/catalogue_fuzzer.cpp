// format.dat: the line-positional catalogue reader.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "profiles/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tessary::TFormat> profiles;
    const auto result = tessary::Catalogue::ParseCatalogueText(text, &profiles);
    // A refused catalogue is refused whole.
    if (!result.ok() && !profiles.empty()) __builtin_trap();
    return 0;
}
