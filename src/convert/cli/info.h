#pragma once

// tessary-convert's answers without a conversion: --list-profiles and --info.

#include <string>
#include <vector>

namespace tessary::cli {

// The catalogue, one profile a line, its fields separated by tabs.
int ListProfiles();

// The texts of the information dialog for each file, with a few more facts
// for scripts.
int Info(const std::vector<std::string>& files);

}  // namespace tessary::cli
