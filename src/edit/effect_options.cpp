/*
 * Reads command-line effect options into a task record's effect fields, using the EffectRanges
 * table for names, limits and the TTree member each option writes. Options are parsed as
 * name=value, with the name trimmed and lower-cased. Regions are four comma-separated whole
 * numbers or "whole". Each parser returns an empty string on success, or a message that quotes the
 * rejected text. It returns before writing the task when any check fails. Setting a value also
 * switches effects on, and falls back to the whole frame only when no non-empty region is stored.
 */
#include "edit/effect_options.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include "core/task_record.h"
#include "edit/frame_effects.h"

namespace tessary {
namespace {

// Characters pass through unsigned char because std::isspace and std::tolower are undefined for
// negative values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A whole decimal number, optionally signed, filling the whole text.
bool ParseInteger(std::string_view text, std::int64_t& value) {
    text = Trim(text);
    // std::from_chars takes a minus sign but not a plus, so " +7 " is handled here and gives 7.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Empty text, or a lone plus, is not a number.
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used, so "12px" fails; a value beyond int64 gives a from_chars error
    // and also fails.
    return error == std::errc() && end == text.data() + text.size();
}

// Names are joined with commas in table order, for the unknown-effect message.
std::string NameList() {
    std::string names;
    for (const EffectRange& range : EffectRanges()) {
        if (!names.empty()) names += ", ";
        names += range.name;
    }
    return names;
}

bool HasStoredRegion(const TTree& task) {
    // Both sides must be non-empty; the all-zero "whole" setting therefore counts as no region.
    return task.EffectLeft != task.EffectRight && task.EffectTop != task.EffectBottom;
}

}  // namespace

std::string ParseEffectOption(std::string_view text, TTree& task) {
    const std::size_t equals = text.find('=');
    // Only the first '=' splits, so "blur=3=4" leaves "3=4" as the value, which then fails to
    // parse.
    if (equals == std::string_view::npos) {
        return "effect option \"" + std::string(text) + "\" is not of the form name=value";
    }
    const std::string name = Lower(Trim(text.substr(0, equals)));
    const std::string_view valueText = Trim(text.substr(equals + 1));
    const EffectRange* found = nullptr;
    for (const EffectRange& range : EffectRanges()) {
        // Matching is exact against the lower-cased name, so "BLUR" finds "blur".
        if (name == range.name) found = &range;
    }
    if (found == nullptr) {
        return "unknown effect \"" + name + "\"; the effects are " + NameList();
    }
    std::int64_t value = 0;
    // The range check runs on the 64-bit value, so the cast below cannot truncate. Example:
    // blur=11 fails against 0..10.
    if (!ParseInteger(valueText, value) || value < found->min || value > found->max) {
        return std::string("effect ") + found->name + " needs a whole number from " +
               std::to_string(found->min) + " to " + std::to_string(found->max) + ", not \"" +
               std::string(valueText) + "\"";
    }
    // The member pointer in the range picks which task field receives the value.
    task.*found->field = static_cast<std::int32_t>(value);
    task.HasEffect = true;
    // A region given earlier is kept rather than replaced by the whole frame.
    if (!HasStoredRegion(task)) task.EffectWholeFrame = true;
    return {};
}

std::string ParseEffectRegion(std::string_view text, TTree& task) {
    const std::string_view trimmed = Trim(text);
    if (Lower(trimmed) == "whole") {
        // All-zero coordinates are what HasStoredRegion reads as no region.
        task.EffectLeft = task.EffectTop = task.EffectRight = task.EffectBottom = 0;
        task.EffectWholeFrame = true;
        return {};
    }
    std::vector<std::int64_t> values;
    std::string_view rest = trimmed;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::int64_t value = 0;
        // Any piece that is not a whole number, including the empty piece of "1,2,3,4,", empties
        // the list so the count check reports usage.
        if (!ParseInteger(rest.substr(0, comma), value)) {
            values.clear();
            break;
        }
        values.push_back(value);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    const std::string usage = "effect region needs LEFT,TOP,RIGHT,BOTTOM in pixels (or \"whole\"), not \"" +
                              std::string(trimmed) + "\"";
    if (values.size() != 4) return usage;
    // Each coordinate is checked here before the 32-bit narrowing below.
    constexpr std::int64_t kLimit = 65535;
    for (std::int64_t value : values) {
        if (value < 0 || value > kLimit) {
            return "effect region values must lie from 0 to " + std::to_string(kLimit) + ", not \"" +
                   std::string(trimmed) + "\"";
        }
    }
    // Right and bottom are exclusive, so "0,0,0,10" fails: it has no width.
    if (values[2] <= values[0] || values[3] <= values[1]) {
        return "effect region needs RIGHT greater than LEFT and BOTTOM greater than TOP, not \"" +
               std::string(trimmed) + "\"";
    }
    task.EffectLeft = static_cast<std::int32_t>(values[0]);
    task.EffectTop = static_cast<std::int32_t>(values[1]);
    task.EffectRight = static_cast<std::int32_t>(values[2]);
    task.EffectBottom = static_cast<std::int32_t>(values[3]);
    // From here on, a later ParseEffectOption keeps this rectangle.
    task.EffectWholeFrame = false;
    return {};
}

int EffectRegionWidth(const TTree& task) {
    // Example: a region from 100 to 300 gives 200; the whole frame gives the source width.
    return task.EffectWholeFrame ? task.SourceWidth : task.EffectRight - task.EffectLeft;
}

std::string EffectOptionsHelp() {
    std::string help;
    for (const EffectRange& range : EffectRanges()) {
        help += "  ";
        help += range.name;
        // Each line reads like "  blur=0..10".
        help += "=" + std::to_string(range.min) + ".." + std::to_string(range.max) + "\n";
    }
    return help;
}

}  // namespace tessary
