/*
 * Computes what the progress dialog shows from plain numbers: captions, the shortened clip line,
 * gauge percentages, clock and remaining-time text, and the preview rectangle. The functions keep
 * no state between calls. Rounding goes through RoundHalfEven, and shortened text is cut only at
 * UTF-8 character boundaries.
 */
#include "convert/run/progress_logic.h"

#include <cstdio>

#include "platform/text.h"

namespace tessary {

const char* RunButtonCaption(RunDialogState state) {
    switch (state) {
        case RunDialogState::BeforeStart: return "Start";
        case RunDialogState::Converting: return "Pause";
        case RunDialogState::Paused: return "Resume";
        case RunDialogState::Finished: return "Finish";
    }
    // Reached only for a value outside the four states, such as one cast from an out-of-range
    // integer.
    return "";
}
namespace {
constexpr std::size_t kMaxDisplayLength = 63;

// At most the first `bytes` bytes of text, never ending inside a character
// of its UTF-8.
std::string LeadingBytes(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}
}

std::string ShortenedDisplayText(int taskIndex, int taskCount, const std::string& outFileName,
                                 const std::function<bool(const std::string&)>& fits) {
    const std::string prefix =
        "Current Clip [" + std::to_string(taskIndex + 1) + "/" + std::to_string(taskCount) + "]: ";
    // Only the path is shortened: the "/" inside the counter is not a folder
    // separator. A line break in a name would break the line: control
    // characters show as signs.
    std::string path = WithVisibleControls(outFileName);
    const auto length = [&] { return prefix.size() + path.size(); };
    // Too long means over 63 bytes, or rejected by fits when it is given; each round of the loop
    // drops one more folder name.
    const auto tooLong = [&] { return length() > kMaxDisplayLength || (fits && !fits(prefix + path)); };
    while (tooLong()) {
        // 1. A ".." left by the previous round goes, so that the next folder
        //    name joins it.
        const auto dots = path.find("/..");
        if (dots != std::string::npos) path.erase(dots, 3);
        // 2. From the end: the first "/" not preceded by "." ends the folder
        //    name to drop; the next "/" not followed by "." starts it.
        long end = -1;
        long start = -1;
        // Example: "a/b/c/f.mp4" gives end 5 and start 3, so "c" becomes ".." ("a/b/../f.mp4").
        // The next round removes "/.." and then replaces "b", giving "a/../f.mp4".
        for (long i = static_cast<long>(path.size()) - 1; i >= 0; --i) {
            if (path[static_cast<std::size_t>(i)] != '/') continue;
            if (end < 0) {
                if (i == 0 || path[static_cast<std::size_t>(i) - 1] != '.') end = i;
            } else if (static_cast<std::size_t>(i) + 1 >= path.size() ||
                       path[static_cast<std::size_t>(i) + 1] != '.') {
                start = i;
                break;
            }
        }
        // The loop stops when no pair of separators is left to drop between, such as with a bare
        // file name.
        if (start < 0 || end < 0) break;
        // 3. The folder name gives way to "..".
        path.erase(static_cast<std::size_t>(start) + 1, static_cast<std::size_t>(end - start - 1));
        path.insert(static_cast<std::size_t>(start) + 1, "..");
    }
    std::string text = prefix + path;
    // The ".." comes after the 63-byte cut, so the result can reach 65 bytes.
    if (text.size() > kMaxDisplayLength) text = LeadingBytes(text, kMaxDisplayLength) + "..";
    if (fits && !fits(text)) {
        // Cut at a character boundary (UTF-8) until the text and its ".." fit.
        std::string kept = text.size() > kMaxDisplayLength ? LeadingBytes(text, kMaxDisplayLength) : text;
        // Each round drops the last byte, then any continuation bytes and the lead byte before it,
        // so kept never ends inside a character; an empty kept leaves just "..".
        while (!kept.empty() && !fits(kept + "..")) {
            kept.pop_back();
            while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
            if (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0x80) != 0) kept.pop_back();
        }
        text = kept + "..";
    }
    return text;
}

ProgressFigures ComputeProgress(std::int64_t currentUs, std::int64_t totalUs, int taskIndex,
                                int taskCount) {
    ProgressFigures figures;
    // A zero or negative total, or no tasks, leaves known false and every figure at 0, which also
    // avoids dividing by zero.
    if (totalUs <= 0 || taskCount <= 0) return figures;
    figures.known = true;
    figures.current = static_cast<int>(
        RoundHalfEven(static_cast<double>(currentUs) / static_cast<double>(totalUs) * 100.0));
    const double n = taskCount;
    // Each task weighs 100/n percent: task index 1 of 4 at 50 percent gives 50/4 + 25 = 37.5,
    // which rounds to 38, so trayPicture is 3.
    figures.total = static_cast<int>(RoundHalfEven(figures.current / n + 100.0 / n * taskIndex));
    figures.trayPicture = figures.total / 10;
    // A current time past the total or below zero would push the tray index outside 0..10.
    if (figures.trayPicture < 0) figures.trayPicture = 0;
    if (figures.trayPicture > 10) figures.trayPicture = 10;
    return figures;
}

std::string ClockText(std::int64_t t) {
    char buffer[48];
    // Hours are not taken modulo 24: 90,061,000,000 microseconds gives "25:01:01".
    std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld", static_cast<long long>(t / 3600000000LL),
                  static_cast<long long>((t / 60000000LL) % 60), static_cast<long long>((t / 1000000LL) % 60));
    return buffer;
}

std::int64_t RemainingTime(int gaugeMaximum, int gaugeValue, std::int64_t elapsedUs,
                           std::int64_t lastRemainingUs) {
    const int d = gaugeMaximum - gaugeValue;
    if (d <= 0) return lastRemainingUs;
    if (gaugeValue == 0) return -1;
    // Elapsed time is scaled by the undone part over the done part: maximum 100, value 25 and 60 s
    // elapsed give 75/25*60 = 180 s.
    return RoundHalfEven(static_cast<double>(d) / gaugeValue * static_cast<double>(elapsedUs));
}

std::string AnimationText(int dots) {
    switch (dots) {
        case 1: return "Converting.";
        case 2: return "Converting..";
        case 3: return "Converting...";
        default: return "Converting";
    }
}

bool AnimationRuns(const std::string& currentGaugeText) {
    // Until a percentage replaces it, the text is empty or a "Converting" frame, and only that
    // frame contains 'C'.
    return currentGaugeText.empty() || currentGaugeText.find('C') != std::string::npos;
}

PreviewRect FitPreview(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
    PreviewRect rect;
    // The product is taken in 64 bits so that large sizes cannot overflow.
    if (static_cast<std::int64_t>(pictureWidth) * pictureHeight == 0 || areaWidth <= 0 ||
        areaHeight <= 0) {
        return rect;
    }
    rect.draw = true;
    const double sx = static_cast<double>(pictureWidth) / areaWidth;
    const double sy = static_cast<double>(pictureHeight) / areaHeight;
    // The side needing the larger shrink fills the area. For 1920x1080 in 400x300, sx is 4.8 and
    // sy is 3.6, so the drawn height is 225 and the margin (300-225)/2 = 37.5 rounds to 38, giving
    // top 38 and bottom 262.
    if (sx >= sy) {
        const int m = static_cast<int>(RoundHalfEven((areaHeight - pictureHeight / sx) / 2));
        rect = {true, 0, m, areaWidth, areaHeight - m};
    } else {
        const int m = static_cast<int>(RoundHalfEven((areaWidth - pictureWidth / sy) / 2));
        rect = {true, m, 0, areaWidth - m, areaHeight};
    }
    return rect;
}

}  // namespace tessary
