#pragma once

#include <vector>

#include "platform/media/plan.h"

namespace tessary::media {

// Cores a task keeps busy out of cores: every one when its picture encoder
// runs threads (of its own, or FFmpeg's frame or slice threads), else one.
int TaskCores(const std::vector<InputPlan>& inputs, bool hasOutput, const OutputPlan& plan, int cores);

// The cores a run's tasks share: a task starts only while the running ones
// leave room for it, and one task always runs. Not thread-safe: the
// converter's lock guards it.
class CoreBudget {
public:
    // A new run's budget; 0 = none (every task starts at once).
    void Reset(int cores);
    int Cores() const { return cores_; }
    // Whether a task that needs taskCores may start now.
    bool Fits(int taskCores) const { return cores_ == 0 || busy_ == 0 || busy_ + taskCores <= cores_; }
    // Takes what a starting task needs; returns what it took (0 without a
    // budget).
    int Take(int taskCores);
    // Gives back what a task took.
    void Give(int taken) { busy_ -= taken; }

private:
    int cores_ = 0;  // 0 = none
    int busy_ = 0;   // what the running tasks take of it
};

}  // namespace tessary::media
