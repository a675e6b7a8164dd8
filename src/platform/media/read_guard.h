#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace tessary {

// A file read that another thread can give up. FFmpeg asks it between the
// blocks it reads (its interrupt callback); each ask is also a sign that the
// file still answers, so a watcher can tell a slow file from one that hangs.
// A read stuck inside the system (a named pipe nobody writes to, a mount
// that stopped answering) gives no sign and cannot be interrupted: its
// watcher has to give it up and leave the thread.
class ReadGuard {
public:
    using Clock = std::chrono::steady_clock;

    ReadGuard();
    // stopAsked is asked along with Cancel(), from the reading thread.
    explicit ReadGuard(std::function<bool()> stopAsked);
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

    // Any thread: the read ends at FFmpeg's next ask.
    void Cancel();
    bool Cancelled() const;
    // When the read last gave a sign of life (its start, or FFmpeg's last ask).
    Clock::time_point LastSign() const;
    void NoteSign();

    // FFmpeg's interrupt callback; opaque is a ReadGuard. Nonzero ends the read.
    static int Interrupted(void* guard);

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<Clock::rep> lastSign_;
    std::function<bool()> stopAsked_;
};

// How long a file may give no sign of life before it is refused as one that
// does not answer: 15 s, or TESSARY_READ_DEADLINE_MS where set (tests).
std::chrono::milliseconds ReadDeadline();

// The text a file that does not answer is refused with.
inline constexpr const char* kFileDoesNotAnswer = "the file does not answer";

}  // namespace tessary
