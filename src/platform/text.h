#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool Contains(std::string_view text, std::string_view part);

// The text with its control characters made visible, for names shown on one
// line (a file name may hold any of them): a line break as U+21B5, any other
// control character as U+FFFD, glyphs the common desktop fonts have. Other
// bytes stay as they are.
std::string WithVisibleControls(std::string_view text);

// A real number as FFmpeg option text: at most 15 significant digits, no
// trailing zeros, "." whatever the locale (4/3 gives "1.33333333333333").
std::string DecimalText(double value);

// Round to the nearest integer, halves to even.
std::int64_t RoundHalfEven(double value);

// The decimal separator of the user's locale; '.' until the program sets it
// from the platform at start-up.
char LocaleDecimalSeparator();
void SetLocaleDecimalSeparator(char separator);

// value with exactly `decimals` decimals and the locale's separator.
std::string FixedText(double value, int decimals);

}  // namespace tessary
