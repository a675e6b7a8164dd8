#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "convert/cli/complain.h"
#include "convert/cli/progress_bar.h"
#include "convert/command_line.h"
#include "convert/json_progress.h"
#include "convert/run/run_controller.h"

namespace tessary::cli {

// What a run prints: the written paths on standard output (in the order the
// files were given), warnings and failures on standard error, a progress
// line while standard error is a terminal; or, with --progress json, the
// events on standard output, a task per input given (see json_progress.h).
// A merge group is one task of its own.
class RunReport : public RunObserver {
public:
    enum class Shape { Files, MergeGroup };

    // inputs: the run's tasks as the user counts them, the files given less
    // those --resume skips; 1 for a merge group.
    RunReport(RunController& controller, Shape shape, const CommandLine& commandLine, int jobs, int inputs)
        : controller_(controller),
          shape_(shape),
          json_(commandLine.progress == CommandLine::Progress::Json),
          nullEnded_(commandLine.nullEnded),
          jobs_(jobs),
          inputs_(inputs),
          jsonOut_(std::cout) {
        if (json_) bar_.Disable();
        const int count = controller_.TaskCount();
        ended_.assign(static_cast<std::size_t>(count), false);
        written_.assign(static_cast<std::size_t>(count), std::string());
        fractions_.assign(static_cast<std::size_t>(count), 0.0);
    }

    void ClearLine() { bar_.Clear(); }
    // Row taskId reads input number (from 1) of the command line; what
    // FFmpeg said while it was opened are the task's first warnings.
    void Input(std::int32_t taskId, int number, std::vector<std::string> warnings) {
        numberOfRow_[taskId] = number;
        openWarnings_[taskId] = std::move(warnings);
    }
    // Input number could not be made a task (already complained about).
    void FailedBeforeRun(int number, const std::string& input, const std::string& reason,
                         const std::vector<std::string>& warnings) {
        ++failed_;
        if (!json_) return;
        jsonOut_.TaskStarted(number, inputs_, input, "");
        jsonOut_.TaskFailed(number, reason, "", warnings);
    }
    // A row refused while queueing, before the run started (already
    // complained about).
    void Refused(std::int32_t taskId, const std::string& input, const std::string& reason) {
        reported_.insert(taskId);
        FailedBeforeRun(NumberOfRow(taskId, 1), input, reason, openWarnings_[taskId]);
    }

    void TaskProgress(int index, int count, const TProgressInfo& info) override {
        if (index < 0 || index >= count) return;
        const double fraction =
            info.totalUs > 0 ? std::clamp(static_cast<double>(info.currentUs) / static_cast<double>(info.totalUs), 0.0, 1.0)
                             : 0.0;
        Announce(index);
        if (shape_ == Shape::MergeGroup) {
            // Both passes as one: the parts, then the join.
            const int parts = controller_.Joining() ? partCount_ : count;
            const double done = controller_.Joining() ? parts + fraction : index + fraction;
            const double whole = std::min(done / (parts + 1), 1.0);
            if (json_) {
                jsonOut_.Progress(1, whole * 100.0, static_cast<double>(info.currentUs) / 1e6);
            } else {
                bar_.Show(index + 1, count, Label(), fraction);
            }
            return;
        }
        if (json_) {
            jsonOut_.Progress(NumberOfTask(index), fraction * 100.0, static_cast<double>(info.currentUs) / 1e6);
            return;
        }
        fractions_[static_cast<std::size_t>(index)] = fraction;
        if (jobs_ == 1) {
            bar_.Show(index + 1, count, std::filesystem::path(controller_.SourceOfTask(index)).filename().string(),
                      fraction);
        } else {
            // Several files at once: one line for the whole batch.
            double done = 0;
            for (double f : fractions_) done += f;
            bar_.Show(finished_ + failed_, count, std::to_string(jobs_) + " files at a time",
                      done / std::max(count, 1));
        }
    }

    void TaskEnded(int index, const TTerminateInfo& info, const TaskResult* result) override {
        const std::string source = controller_.SourceOfTask(index);
        const std::string output = controller_.OutputFileNameOfTask(index);
        bar_.Clear();
        Announce(index);
        if (!json_) {
            for (const std::string& warning : info.warnings) Complain(source + ": warning: " + warning);
        }
        const bool converted = info.finished && !info.error;
        if (!converted && !json_) {
            const std::string what =
                info.error ? "conversion failed" + (info.errorText.empty() ? "" : ": " + info.errorText)
                           : std::string("stopped before the end");
            // The output is named only while a file is there: the converter
            // also deletes what a task left empty or never started.
            std::string left;
            if (info.outputRemoved) {
                left = std::string("; ") + kRemovedUnfinishedOutput;
            } else if (IsThere(output)) {
                left = " (" + output + ")";
            }
            Complain(source + ": " + what + left);
        }
        // A merge part's result is its group's, which the join decides.
        if (result == nullptr || result->outcome == TaskOutcome::Pending) return;
        reported_.insert(result->taskId);
        if (shape_ == Shape::MergeGroup) {
            Report(*result, 1);
            return;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= ended_.size()) return;
        fractions_[static_cast<std::size_t>(index)] = 1.0;
        ended_[static_cast<std::size_t>(index)] = true;
        if (converted) written_[static_cast<std::size_t>(index)] = output;
        Report(*result, NumberOfTask(index));
        // The written paths in the order the files were given, whatever
        // order they finished in.
        while (!json_ && printed_ < ended_.size() && ended_[printed_]) {
            if (!written_[printed_].empty()) PrintWritten(written_[printed_], nullEnded_);
            ++printed_;
        }
    }

    void JoinDue() override { partCount_ = controller_.TaskCount(); }

    void RunFinished(bool) override {
        bar_.Clear();
        // Results no task's end told: a group whose join never ran, a task
        // the converter did not report.
        for (const TaskResult& result : controller_.Results()) {
            if (reported_.count(result.taskId) != 0 || result.outcome == TaskOutcome::Pending) continue;
            reported_.insert(result.taskId);
            if (json_) {
                const int number = shape_ == Shape::MergeGroup ? 1 : NumberOfRow(result.taskId, 1);
                if (shape_ == Shape::MergeGroup) {
                    Announce(0);
                } else if (announced_.insert(number).second) {
                    jsonOut_.TaskStarted(number, inputs_, result.source, result.output);
                }
                Report(result, number);
            } else if (result.outcome != TaskOutcome::Done) {
                Complain((shape_ == Shape::MergeGroup ? result.name : result.source) + ": " + ResultReasonText(result));
                ++failed_;
            } else {
                ++finished_;
            }
        }
    }

    // Writes the run's end (JSON) and gives the exit status: a failure when
    // any task given did not finish.
    int End(bool failedBefore) {
        bool failed = failedBefore || failed_ > 0;
        for (const TaskResult& result : controller_.Results()) failed = failed || result.outcome != TaskOutcome::Done;
        const int status = failed ? kSomeFailed : kAllFinished;
        if (json_) jsonOut_.RunEnded(finished_, failed_, status);
        return status;
    }

private:
    static bool IsThere(const std::string& output) {
        std::error_code ignored;
        return !output.empty() && std::filesystem::exists(output, ignored);
    }

    std::string Label() const {
        const std::vector<TaskResult>& results = controller_.Results();
        return results.empty() ? std::string() : results.front().name;
    }

    int NumberOfRow(std::int32_t taskId, int otherwise) const {
        const auto found = numberOfRow_.find(taskId);
        return found != numberOfRow_.end() ? found->second : otherwise;
    }
    // The task number of converter task index: its input's.
    int NumberOfTask(int index) const {
        const TaskResult* result = controller_.ResultOfTask(index);
        return result != nullptr ? NumberOfRow(result->taskId, index + 1) : index + 1;
    }

    // The "task-started" line comes before anything else of the task.
    void Announce(int index) {
        if (!json_) return;
        const int task = shape_ == Shape::MergeGroup ? 1 : NumberOfTask(index);
        if (!announced_.insert(task).second) return;
        if (shape_ == Shape::MergeGroup) {
            // The joined file's name is chosen when the join starts.
            jsonOut_.TaskStarted(1, 1, Label(), "");
        } else {
            jsonOut_.TaskStarted(task, inputs_, controller_.SourceOfTask(index),
                                 controller_.OutputFileNameOfTask(index));
        }
    }

    void Report(const TaskResult& result, int task) {
        std::vector<std::string> warnings = openWarnings_[result.taskId];
        warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
        if (result.outcome == TaskOutcome::Done) {
            ++finished_;
            if (json_) jsonOut_.TaskFinished(task, result.output, warnings);
            if (!json_ && shape_ == Shape::MergeGroup) PrintWritten(result.output, nullEnded_);
            return;
        }
        ++failed_;
        if (!json_) {
            if (shape_ == Shape::MergeGroup) Complain(result.name + ": " + ResultReasonText(result));
            return;
        }
        jsonOut_.TaskFailed(task, ResultReasonText(result), IsThere(result.output) ? result.output : std::string(),
                            warnings);
    }

    RunController& controller_;
    const Shape shape_;
    const bool json_;
    const bool nullEnded_;
    const int jobs_;
    const int inputs_;  // tasks of the run as the user counts them
    JsonProgressWriter jsonOut_;
    ProgressBar bar_;
    std::set<int> announced_;                // task numbers whose start was told
    std::set<std::int32_t> reported_;        // rows whose result was told
    std::map<std::int32_t, int> numberOfRow_;  // TaskId -> input number
    std::map<std::int32_t, std::vector<std::string>> openWarnings_;  // TaskId -> FFmpeg's words when opened
    std::vector<bool> ended_;                // of converter task i (files)
    std::vector<std::string> written_;
    std::vector<double> fractions_;
    std::size_t printed_ = 0;
    int partCount_ = 0;
    int finished_ = 0;
    int failed_ = 0;
};

}  // namespace tessary::cli
