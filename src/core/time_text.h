#pragma once

#include <cstdint>
#include <string>

namespace tessary {

// Microseconds as "hh:mm:ss.fff"; hours are not limited to 24.
std::string FormatMicroseconds(std::int64_t microseconds);
// The "Duration" column: the first eight characters of FormatMicroseconds,
// "N/A" when the duration is unknown (negative).
std::string DurationColumnText(std::int64_t microseconds);
// The "Size" column: "512 BYTE", "1.50 KB", "12.34 MB", "1.20 GB".
std::string SizeColumnText(std::int64_t bytes);
// Parses "hh:mm:ss.fff" (or "hh:mm:ss") back into microseconds; -1 when the
// text is not a time.
std::int64_t ParseTimeText(const std::string& text);

}  // namespace tessary
