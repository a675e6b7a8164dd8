#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace uninstaller {

// The vendor's product page as the program's settings give it: Host and
// ProductPath of the [Vendor] section of Setup.ini, read from each file in
// turn with later files over earlier ones (the program folder's file, then
// the user's own). Without them the reserved example address, which opens
// no real site.
std::string ProductPage(const std::vector<std::filesystem::path>& setupFiles);

// Only http and https addresses with a host are opened.
bool IsWebAddress(const std::string& address);

}  // namespace uninstaller
