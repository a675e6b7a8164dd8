#pragma once

// tessary-convert's use of the output folder's journal (run_journal.h):
// what each run records, --resume's skipping, and removing what this run or
// an interrupted one left unfinished.

#include <functional>
#include <memory>
#include <string>

#include "convert/command_line.h"
#include "convert/journal/run_journal.h"
#include "convert/run/run_controller.h"
#include "profiles/format.h"

namespace tessary {

// The options that decide a task's output, as one text: the profile's own
// values and every parameter and effect of the command line. Two runs whose
// keys match write the same output from the same input.
std::string OutputOptionsKey(const CommandLine& commandLine, const TFormat& profile, int profileIndex,
                             ClipMode clipMode);

class JournalSession {
public:
    using Complaint = std::function<void(const std::string&)>;

    // Opens the journal of the output folder: what runs that ended left
    // unfinished is removed (and told), a damaged journal is told. Without
    // a journal (state folder unusable) the run goes on and records nothing.
    JournalSession(const CommandLine& commandLine, const std::string& outputFolder, std::string optionsKey,
                   Complaint complain);
    // Ends as End does, also for a run that ends early.
    ~JournalSession();
    JournalSession(const JournalSession&) = delete;
    JournalSession& operator=(const JournalSession&) = delete;

    // With --resume: whether an earlier run converted path with the same
    // options to an output that is still there; that is then told (a line
    // on standard error, or "task-skipped" on standard output).
    bool SkipConverted(const std::string& path);

    // After queueing: every converter task's output as started (Part: merge
    // parts, removed once the run has ended). On disk before the run starts.
    void RecordQueued(const RunController& controller, RecordState state);
    // A converter task ended (from the run observer).
    void RecordEnded(const RunController& controller, int index, const TaskResult* result);

    // After the converter has stopped: records the outputs this run started
    // and did not finish as removed, so that no later clean-up goes by their
    // names, and removes any still there (the converter itself deletes what
    // a stop or a failure cut short, and the empty outputs of tasks that
    // never started).
    void End();

private:
    std::unique_ptr<RunJournal> journal_;
    bool resume_;
    bool json_;
    std::string optionsKey_;
    Complaint complain_;
};

// Records each task's end in the journal and passes every notification on
// to the run's own observer.
class JournalTap : public RunObserver {
public:
    JournalTap(JournalSession& session, const RunController& controller, RunObserver& next)
        : session_(session), controller_(controller), next_(next) {}

    void TaskProgress(int index, int count, const TProgressInfo& info) override {
        next_.TaskProgress(index, count, info);
    }
    void TaskEnded(int index, const TTerminateInfo& info, const TaskResult* result) override {
        session_.RecordEnded(controller_, index, result);
        next_.TaskEnded(index, info, result);
    }
    void JoinDue() override { next_.JoinDue(); }
    void JoinStarting() override {
        session_.RecordQueued(controller_, RecordState::Started);
        next_.JoinStarting();
    }
    void RunFinished(bool mergeError) override { next_.RunFinished(mergeError); }

private:
    JournalSession& session_;
    const RunController& controller_;
    RunObserver& next_;
};

}  // namespace tessary
