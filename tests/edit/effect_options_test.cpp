/*
 * Tests ParseEffectOption, which reads one name=value effect into a task record, and
 * ParseEffectRegion, which reads LEFT,TOP,RIGHT,BOTTOM or "whole". Both return an empty text on
 * success and a message on refusal, and in the cases checked a refusal leaves the task's fields as
 * they were. An option sets HasEffect, but sets EffectWholeFrame only when no region was read
 * before it, so the two may come in either order.
 */
#include "edit/effect_options.h"

#include <gtest/gtest.h>

#include "core/task_record.h"

namespace tessary {
namespace {

TEST(EffectOptions, AcceptsEveryNameInItsRange) {
    struct Case {
        const char* text;
        // A pointer to the member each case should set, read back through task.*field.
        std::int32_t TTree::*field;
        std::int32_t value;
    };
    // Names are taken in any case and with spaces around the equals sign, and a leading plus is
    // accepted. Range ends such as -255, 255, 30 and 0 are accepted too.
    const Case cases[] = {
        {"brightness=20", &TTree::Brightness, 20},   {"contrast=-255", &TTree::Contrast, -255},
        {"saturation=255", &TTree::Saturation, 255}, {"mosaic=30", &TTree::Mosaic, 30},
        {"blur=0", &TTree::Blur, 0},                 {"sharpen=10", &TTree::Sharpen, 10},
        {"emboss=1", &TTree::Emboss, 1},             {"noise=255", &TTree::Noise, 255},
        {"oldfilm=30", &TTree::OldFilm, 30},         {"red=+10", &TTree::Red, 10},
        {"Green = -10", &TTree::Green, -10},         {"BLUE=5", &TTree::Blue, 5},
    };
    for (const Case& c : cases) {
        TTree task;
        EXPECT_EQ(ParseEffectOption(c.text, task), "") << c.text;
        EXPECT_EQ(task.*c.field, c.value) << c.text;
        EXPECT_TRUE(task.HasEffect) << c.text;
        EXPECT_TRUE(task.EffectWholeFrame) << c.text;
    }
}

TEST(EffectOptions, RefusesWithAMessageAndLeavesTheTask) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Values outside the range, fractions, an empty value and a number too large for 64 bits all
    // get the same range message, which quotes the value. An unknown name lists every effect, and
    // a text without = is refused as not of the form.
    const Case cases[] = {
        {"brightness=256", "effect brightness needs a whole number from -255 to 255, not \"256\""},
        {"mosaic=-1", "effect mosaic needs a whole number from 0 to 30, not \"-1\""},
        {"blur=11", "effect blur needs a whole number from 0 to 10, not \"11\""},
        {"noise=2.5", "effect noise needs a whole number from 0 to 255, not \"2.5\""},
        {"oldfilm=", "effect oldfilm needs a whole number from 0 to 30, not \"\""},
        {"red=99999999999999999999", "effect red needs a whole number from -255 to 255, not \"99999999999999999999\""},
        {"sepia=3", "unknown effect \"sepia\"; the effects are brightness, mosaic, contrast, saturation, "
                    "blur, sharpen, emboss, noise, oldfilm, red, green, blue"},
        {"brightness", "effect option \"brightness\" is not of the form name=value"},
    };
    // Each case starts from a fresh task, so a refusal must leave HasEffect off and the fields at
    // 0.
    for (const Case& c : cases) {
        TTree task;
        EXPECT_EQ(ParseEffectOption(c.text, task), c.message) << c.text;
        EXPECT_FALSE(task.HasEffect) << c.text;
        EXPECT_EQ(task.Brightness, 0);
        EXPECT_EQ(task.Red, 0);
    }
}

TEST(EffectOptions, RegionLimitsTheEffectsWhicheverComesFirst) {
    TTree task;
    // Spaces after the commas are accepted.
    EXPECT_EQ(ParseEffectRegion("10, 20,110,220", task), "");
    EXPECT_EQ(ParseEffectOption("blur=2", task), "");
    // A region read first stays in force when an option follows.
    EXPECT_FALSE(task.EffectWholeFrame);
    EXPECT_EQ(task.EffectLeft, 10);
    EXPECT_EQ(task.EffectTop, 20);
    EXPECT_EQ(task.EffectRight, 110);
    EXPECT_EQ(task.EffectBottom, 220);

    TTree later;
    EXPECT_EQ(ParseEffectOption("blur=2", later), "");
    EXPECT_TRUE(later.EffectWholeFrame);
    EXPECT_EQ(ParseEffectRegion("0,0,64,48", later), "");
    EXPECT_FALSE(later.EffectWholeFrame);
    // "whole" turns the region off again, and EffectRight goes back to 0.
    EXPECT_EQ(ParseEffectRegion("whole", later), "");
    EXPECT_TRUE(later.EffectWholeFrame);
    EXPECT_EQ(later.EffectRight, 0);
}

TEST(EffectOptions, RefusesBadRegions) {
    const char* usage = "effect region needs LEFT,TOP,RIGHT,BOTTOM in pixels (or \"whole\"), not ";
    // Too few or too many values, non-numbers and the empty text get the usage message. A negative
    // value gets the range message. Equal or reversed edges get the order message.
    const std::pair<const char*, std::string> cases[] = {
        {"1,2,3", std::string(usage) + "\"1,2,3\""},
        {"1,2,3,4,5", std::string(usage) + "\"1,2,3,4,5\""},
        {"a,b,c,d", std::string(usage) + "\"a,b,c,d\""},
        {"", std::string(usage) + "\"\""},
        {"-1,0,10,10", "effect region values must lie from 0 to 65535, not \"-1,0,10,10\""},
        {"10,0,10,10", "effect region needs RIGHT greater than LEFT and BOTTOM greater than TOP, not \"10,0,10,10\""},
        {"0,20,10,5", "effect region needs RIGHT greater than LEFT and BOTTOM greater than TOP, not \"0,20,10,5\""},
    };
    for (const auto& [text, message] : cases) {
        TTree task;
        task.EffectWholeFrame = true;
        EXPECT_EQ(ParseEffectRegion(text, task), message) << text;
        // A refused region keeps EffectWholeFrame as the test set it and writes nothing into
        // EffectRight.
        EXPECT_TRUE(task.EffectWholeFrame) << text;
        EXPECT_EQ(task.EffectRight, 0) << text;
    }
}

}  // namespace
}  // namespace tessary
