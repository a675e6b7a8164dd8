/*
 * Formats microsecond times and byte counts for the list's Duration and Size columns, and parses
 * typed times back into microseconds; the functions share no state.
 */
#include "core/time_text.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace tessary {

std::string FormatMicroseconds(std::int64_t t) {
    const std::int64_t hours = t / 3600000000LL;
    const std::int64_t minutes = (t / 60000000LL) % 60;
    const std::int64_t seconds = (t / 1000000LL) % 60;
    // Integer division truncates every unit, so 3723456789 gives 1 hour, 2 minutes, 3 seconds and
    // 456 ms, printed as 01:02:03.456 because the .2 and .3 precisions pad with zeros.
    const std::int64_t milliseconds = ((t % 1000000LL) * 1000) / 1000000LL;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds),
                  static_cast<long long>(milliseconds));
    return buffer;
}

std::string DurationColumnText(std::int64_t microseconds) {
    if (microseconds < 0) return "N/A";
    // Drops the milliseconds, so 01:02:03.456 shows as 01:02:03.
    return FormatMicroseconds(microseconds).substr(0, 8);
}

std::string SizeColumnText(std::int64_t bytes) {
    char buffer[64];
    const double b = static_cast<double>(bytes);
    // The bounds are inclusive: 1024 bytes still read 1024 BYTE and 1048576 read 1024.00 KB, while
    // 1536 read 1.50 KB.
    if (bytes <= 1024) {
        std::snprintf(buffer, sizeof buffer, "%lld Byte", static_cast<long long>(bytes));
        return ToUpperAscii(buffer);
    }
    std::string unit;
    double value = 0;
    if (bytes <= 1048576LL) {
        value = b / 1024.0;
        unit = " KB";
    } else if (bytes <= 1073741824LL) {
        value = b / 1048576.0;
        unit = " MB";
    } else {
        value = b / 1073741824.0;
        unit = " GB";
    }
    return FixedText(value, 2) + unit;
}

std::int64_t ParseTimeText(const std::string& text) {
    // Exactly three colon-separated parts, each a decimal number (fractions
    // allowed in every part); each product is rounded on its own.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() != 3) return -1;
    double values[3];
    for (int i = 0; i < 3; ++i) {
        // A part that does not parse, or that equals -1, makes the whole text invalid.
        if (!ParseDecimal(parts[static_cast<std::size_t>(i)], &values[i]) || values[i] == -1) return -1;
    }
    const double products[3] = {values[0] * 60 * 60 * 1000000.0, values[1] * 60 * 1000000.0, values[2] * 1000000.0};
    // Far beyond any media (tens of thousands of years), and beyond what the
    // sum of three parts can hold.
    constexpr double kLargest = 1e18;
    for (double product : products) {
        // The negated comparison also turns away NaN and infinite products.
        if (!(std::fabs(product) < kLargest)) return -1;
    }
    // For 1:30:15.5 the parts give 3600000000, 1800000000 and 15500000, summing to 5415500000
    // microseconds.
    return RoundHalfEven(products[0]) + RoundHalfEven(products[1]) + RoundHalfEven(products[2]);
}

}  // namespace tessary
