#pragma once

namespace tessary::cli {

// SIGINT and SIGTERM ask tessary-convert to stop while this lives (a run
// stops its converter, a watch its runs); their default comes back after.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether SIGINT or SIGTERM came.
    static bool Requested();
};

}  // namespace tessary::cli
