#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/probe.h"

namespace tessary {

// What reading one file's facts came to.
struct ProbeOutcome {
    std::uint64_t id = 0;  // as Submit returned it
    std::string path;
    bool ok = false;
    MediaFacts facts;    // when ok
    std::string reason;  // when not: "not a media file", "cannot be read: permission denied", "the file does not answer"
    std::string detail;  // FFmpeg's or the system's own text, where there is one
};

// Reads files' facts on a few threads of its own, each read guarded: a read
// that gives no sign of life for the deadline is given up and refused as a
// file that does not answer. A read stuck inside the system cannot be
// interrupted; its thread is left to it and another takes its place, so
// the files after it are read all the same. Outcomes come in the order the
// reads end, each with the id its file was submitted under.
class ProbePool {
public:
    // Called on a pool thread, once per file not cancelled; keep it short
    // (post the outcome to where it is wanted).
    using Done = std::function<void(ProbeOutcome)>;

    ProbePool(int threads, std::chrono::milliseconds deadline, Done done);
    // Gives every read up and delivers nothing more. Waits a moment for
    // reads that end on being asked; never for one stuck in the system.
    ~ProbePool();
    ProbePool(const ProbePool&) = delete;
    ProbePool& operator=(const ProbePool&) = delete;

    // Queues path; reads start in the order they were submitted.
    std::uint64_t Submit(const std::string& path);
    // Gives the read up at once; no outcome is delivered for it.
    void Cancel(std::uint64_t id);
    void CancelAll();
    // Reads submitted and not yet delivered or cancelled.
    int Pending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Reads one file's facts with the same guard, waiting at most the deadline
// without a sign of life: for programs without a window.
ProbeOutcome ProbeWithDeadline(const std::string& path, std::chrono::milliseconds deadline);

}  // namespace tessary
