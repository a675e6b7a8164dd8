#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/text.h"

namespace tessary::cli {

// One line on standard error, redrawn in place, while standard error is a
// terminal.
class ProgressBar {
public:
    ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}

    void Show(int taskNumber, int taskCount, const std::string& name, double fraction) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(100) && fraction < 1.0) return;
        lastDraw_ = now;
        fraction = std::clamp(fraction, 0.0, 1.0);
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        // One line: a line break in the name shows as a sign; a long name
        // keeps its end, from the start of a letter.
        std::string label = WithVisibleControls(name);
        if (label.size() > 40) {
            std::size_t from = label.size() - 37;
            while (from < label.size() && (static_cast<unsigned char>(label[from]) & 0xC0) == 0x80) ++from;
            label = "..." + label.substr(from);
        }
        std::fprintf(stderr, "\r[%s] %3d%%  %d/%d %s\033[K", bar.c_str(), static_cast<int>(fraction * 100),
                     taskNumber, taskCount, label.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    // No line at all (standard output carries the events as JSON).
    void Disable() { enabled_ = false; }
    // Clears the line before other text goes to standard error.
    void Clear() {
        if (!enabled_ || !shown_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
        lastDraw_ = {};
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tessary::cli
