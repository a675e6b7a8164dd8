/*
 * Checks the time and size texts: microsecond counts shown as hours, minutes, seconds and
 * milliseconds, the duration and size columns, and ParseTimeText. ParseTimeText reads exactly
 * three colon-separated parts and returns -1 for anything it refuses.
 */
#include "core/time_text.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tessary {
namespace {

TEST(TimeText, FormatMicroseconds) {
    EXPECT_EQ(FormatMicroseconds(0), "00:00:00.000");
    EXPECT_EQ(FormatMicroseconds(5000000), "00:00:05.000");
    // 3723456789 us is 1 h 2 min 3.456789 s. The text keeps .456, so the milliseconds are cut, not
    // rounded.
    EXPECT_EQ(FormatMicroseconds(3723456789LL), "01:02:03.456");
    EXPECT_EQ(FormatMicroseconds(100LL * 3600000000LL), "100:00:00.000");  // no 24-hour wrap
    // The duration column drops the fraction, and -1 shows as N/A.
    EXPECT_EQ(DurationColumnText(3723456789LL), "01:02:03");
    EXPECT_EQ(DurationColumnText(-1), "N/A");
}

TEST(TimeText, SizeColumn) {
    // Fixes the decimal separator to a point, so the expected size texts hold whatever the test
    // machine's locale is.
    SetLocaleDecimalSeparator('.');
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 BYTE"},          {512, "512 BYTE"},          {1024, "1024 BYTE"},
        {1536, "1.50 KB"},      {1048576, "1024.00 KB"},    {12939428, "12.34 MB"},
        {1073741824, "1024.00 MB"}, {1288490189, "1.20 GB"},
    };
    // 1024 still shows as bytes while 1536 shows 1.50 KB, so a larger unit is used only above 1024
    // of the one below. For example, 12939428 / 1048576 gives 12.34 MB.
    for (const auto& c : cases) EXPECT_EQ(SizeColumnText(c.bytes), c.text) << c.bytes;
}

TEST(TimeText, ParseTimeText) {
    EXPECT_EQ(ParseTimeText("00:00:05.000"), 5000000);
    EXPECT_EQ(ParseTimeText("01:02:03.456"), 3723456000LL);
    EXPECT_EQ(ParseTimeText("0:1.5:0"), 90000000);  // fractions in any part
    // Two parts, four parts, letters, a negative part and the empty text all give -1.
    EXPECT_EQ(ParseTimeText("00:05"), -1);
    EXPECT_EQ(ParseTimeText("00:00:00:05"), -1);
    EXPECT_EQ(ParseTimeText("aa:00:05"), -1);
    EXPECT_EQ(ParseTimeText("00:-1:05"), -1);
    EXPECT_EQ(ParseTimeText(""), -1);
    // Beyond what 64 bits of microseconds hold: not a time (it used to overflow).
    EXPECT_EQ(ParseTimeText("99999999999999999999999:0:0"), -1);
    EXPECT_EQ(ParseTimeText("0:0:-99999999999999999999999"), -1);
}

TEST(TimeText, ParseTimeTextOfTheClipDialog) {
    EXPECT_EQ(ParseTimeText("00:01:02.5"), 62500000);
    EXPECT_EQ(FormatMicroseconds(ParseTimeText("00:01:02.5")), "00:01:02.500");
    EXPECT_EQ(ParseTimeText("62.5"), -1);
    EXPECT_EQ(ParseTimeText("1:2"), -1);
    EXPECT_EQ(ParseTimeText("-1:00:00"), -1);
}

}  // namespace
}  // namespace tessary
