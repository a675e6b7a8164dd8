/*
 * Reads the vendor's product page address from Setup.ini files and checks whether an address is an
 * http or https address with a host. Each setting is looked up in every file in order, the last
 * file that has the key winning, with a built-in default when none does.
 */
#include "product_page.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>

namespace uninstaller {
namespace {

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // After blanks are trimmed, one pair of enclosing double quotes is removed, so a quoted " a "
    // keeps its inner blanks.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return std::string(text);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A key of [Vendor] in one file, names matched without regard to case.
std::optional<std::string> VendorKey(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inVendor = false;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            // A header with no ']' ends the Vendor section; the name is trimmed and lowercased, so
            // [ VENDOR ] matches too.
            inVendor = close != std::string::npos && Lower(Trim(trimmed.substr(1, close - 1))) == "vendor";
            continue;
        }
        if (!inVendor || trimmed.empty() || trimmed.front() == ';') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || Lower(Trim(line.substr(0, equals))) != Lower(key)) continue;
        // Within one file the first matching key wins; its value is trimmed and unquoted.
        return Trim(line.substr(equals + 1));
    }
    return std::nullopt;
}

std::string Setting(const std::vector<std::filesystem::path>& files, const std::string& key,
                    const std::string& fallback) {
    std::string value = fallback;
    for (const auto& file : files) {
        // A later file overrides an earlier one even with an empty value.
        if (auto found = VendorKey(file, key)) value = std::move(*found);
    }
    return value;
}

}  // namespace

std::string ProductPage(const std::vector<std::filesystem::path>& setupFiles) {
    return Setting(setupFiles, "Host", "https://www.brindlesoft.example") +
           Setting(setupFiles, "ProductPath", "/tessary/");
}

bool IsWebAddress(const std::string& address) {
    for (const std::string scheme : {"http://", "https://"}) {
        if (address.size() > scheme.size() && Lower(address.substr(0, scheme.size())) == scheme) {
            const char first = address[scheme.size()];
            return first != '/' && first != '\\';
        }
    }
    return false;
}

}  // namespace uninstaller
