/*
 * Text helpers: byte-wise ASCII case comparison and conversion, a one-line display form of text,
 * and two number formatters. DecimalText always writes '.' for option texts, while FixedText
 * writes the separator set through SetLocaleDecimalSeparator.
 */
#include "platform/text.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <cstdio>

namespace tessary {
namespace {
// Starts as '.' until SetLocaleDecimalSeparator changes it; atomic so that FixedText may read it
// on any thread while another sets it.
std::atomic<char> g_decimalSeparator{'.'};
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, which
        // would be undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string WithVisibleControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A line break becomes an arrow and any other control byte becomes the replacement
        // character. Bytes from 0x80 up pass unchanged, so UTF-8 stays whole.
        if (byte == '\n' || byte == '\r') {
            out += "\xe2\x86\xb5";  // U+21B5
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\xef\xbf\xbd";  // U+FFFD
        } else {
            out += c;
        }
    }
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string DecimalText(double value) {
    // NaN and infinities are written as "0".
    if (!std::isfinite(value)) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    // %g switches to an exponent for very large or small values; write those
    // out in full so that option parsers see a plain number.
    if (text.find('e') != std::string::npos) {
        // For example, 1e20 gives "1e+20" under %g, then "100000000000000000000.000000000000000",
        // and then "100000000000000000000" once the zeros and the point are cut.
        std::snprintf(buffer, sizeof buffer, "%.15f", value);
        text = buffer;
        if (text.find('.') != std::string::npos) {
            while (!text.empty() && text.back() == '0') text.pop_back();
            if (!text.empty() && text.back() == '.') text.pop_back();
        }
    }
    // snprintf follows LC_NUMERIC; option texts always use '.'.
    for (auto& c : text) {
        if (c == ',') c = '.';
    }
    // A negative value too small for 15 decimals, such as -1e-20, comes out as "-0".
    if (text == "-0") text = "0";
    return text;
}

std::int64_t RoundHalfEven(double value) {
    // Values outside the 64-bit range saturate; converting them would be
    // undefined.
    constexpr double kLimit = 9223372036854775807.0;  // 2^63 as a double
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    // Under the default rounding mode ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

char LocaleDecimalSeparator() { return g_decimalSeparator.load(); }
void SetLocaleDecimalSeparator(char separator) { g_decimalSeparator.store(separator); }

std::string FixedText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    const char separator = LocaleDecimalSeparator();
    for (auto& c : text) {
        // Either separator may come from snprintf, depending on LC_NUMERIC. For example,
        // FixedText(2.5, 2) with ',' set gives "2,50".
        if (c == '.' || c == ',') c = separator;
    }
    return text;
}

}  // namespace tessary
