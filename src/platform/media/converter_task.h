#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/media/core_budget.h"
#include "platform/media/options.h"
#include "platform/media/output_claim.h"
#include "platform/media/plan.h"

namespace tessary::media {

// One queued task of a converter.
struct ConverterTask {
    std::vector<InputPlan> inputs;
    bool hasOutput = false;
    TOutputOptions output;
    OutputPlan plan;
    // The output file this converter created, while it is not whole yet.
    OutputClaim claim;
    bool started = false;  // conversion began: the output is the task's now

    // Deletes the output this converter created, while its name still leads
    // to the file it created. Returns the length it had (-1 when nothing was
    // deleted).
    std::int64_t DeleteCreatedOutput() { return claim.Delete(output.OutFileName); }
    // Cores this task keeps busy out of cores.
    int Cores(int cores) const { return TaskCores(inputs, hasOutput, plan, cores); }
};

// The tasks of a run in their order, handed out one at a time to the
// workers. Not thread-safe: the converter's lock guards it.
class RunQueue {
public:
    using TaskPtr = std::shared_ptr<ConverterTask>;

    void Start(std::vector<TaskPtr> tasks) {
        tasks_ = std::move(tasks);
        next_ = 0;
    }
    // Lets go of the tasks and of the list's storage.
    void Clear() { std::vector<TaskPtr>().swap(tasks_); }
    std::size_t size() const { return tasks_.size(); }
    bool Drained() const { return next_ >= tasks_.size(); }
    // The task handed out next; only while not drained.
    const ConverterTask& Upcoming() const { return *tasks_[next_]; }
    // Hands out the next task; its index in *index.
    TaskPtr Next(int* index) {
        *index = static_cast<int>(next_);
        return tasks_[next_++];
    }

private:
    std::vector<TaskPtr> tasks_;  // the run's tasks, by index
    std::size_t next_ = 0;
};

}  // namespace tessary::media
