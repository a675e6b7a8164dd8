/*
 * Watches a folder, with --recursive its sub-folders too, and converts each new or changed file
 * once by starting this same program on it as a child process. Files are found through inotify
 * events and a rescan every second, wait as a Candidate until quiet, are checked against the
 * journal, then queued, and the queue is drained into at most jobs_ children at a time. ReapRuns
 * records each ended child in handled_ and the journal, so a file is taken again only when its
 * size or time changes. A stop signal ends the loop; Stop then terminates the children and kills
 * any still running after 20 seconds.
 */
#include "convert/cli/watch_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "convert/cli/stop_signals.h"
#include "convert/journal/run_journal.h"

// The children get this process's environment through posix_spawn.
extern char** environ;

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file inotify said was closed after writing (or moved in) is taken once
// nothing changed it for this long; one it says nothing of, once its size
// and time stayed the same for kUnchanged.
constexpr auto kQuietAfterClose = std::chrono::milliseconds(1000);
// Also used at start: files not written for this long are taken after one more rescan.
constexpr auto kUnchanged = std::chrono::seconds(3);
// Rescan runs at most this often, and its pace sets how soon a file unseen by inotify is noticed.
constexpr auto kRescanEvery = std::chrono::milliseconds(1000);
// How long stopped runs get to end before they are killed.
constexpr auto kStopBound = std::chrono::seconds(20);

// IN_CLOSE_WRITE and IN_MOVED_TO mark a file complete, IN_CREATE and IN_MODIFY only restart its
// quiet time, IN_DELETE and IN_MOVED_FROM drop it, and IN_ONLYDIR makes a watch fail on anything
// but a folder.
constexpr std::uint32_t kEventMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE |
                                     IN_MOVED_FROM | IN_DELETE_SELF | IN_ONLYDIR;

// A file seen but not yet queued; sizeBytes stays -1 while its identity could never be read.
struct Candidate {
    std::int64_t sizeBytes = -1;
    std::int64_t modifiedNs = 0;
    Clock::time_point lastChange;
    bool eventsSeen = false;  // inotify tells of this file: wait for its close
    bool closed = false;      // closed after writing, or moved in
};

// An empty name, as for a path ending in a slash, counts as hidden like a dot name, so it is
// neither converted nor entered.
bool Hidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.empty() || name[0] == '.';
}

// True only strictly below folder: the added slash keeps /data/out2 from counting as inside
// /data/out, and a folder is not inside itself.
bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.rfind(prefix, 0) == 0;
}

// Paths from inotify, directory walks and the command line are compared as plain strings, so each
// is made absolute, lexically normal and without trailing slashes; "in/./a/" run from /home
// becomes "/home/in/a", while "/" stays "/". If absolute fails, the path is normalised as given.
std::string Normal(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    std::string text = (error ? fs::path(path) : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

class Watcher {
public:
    Watcher(const CommandLine& commandLine, const std::vector<std::string>& arguments, std::string outputFolder,
            std::string optionsKey, const std::function<void(const std::string&)>& complain)
        : arguments_(arguments),
          folder_(Normal(*commandLine.watchFolder)),
          outputFolder_(Normal(outputFolder)),
          optionsKey_(std::move(optionsKey)),
          recursive_(commandLine.recursive),
          complain_(complain) {
        // sysconf gives -1 when it cannot tell; the max keeps at least one job, used when --jobs
        // is not above zero.
        const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        jobs_ = commandLine.jobs > 0 ? commandLine.jobs : cores;
    }
    ~Watcher() {
        if (inotify_ >= 0) ::close(inotify_);
    }

    int Run() {
        std::error_code error;
        if (!fs::is_directory(folder_, error)) {
            complain_("--watch: " + folder_ + " is not a folder");
            return 2;
        }
        // Equal folders, or with --recursive a watched folder lying below the output folder, are
        // refused with status 2 before anything is opened.
        if (outputFolder_ == folder_ || (recursive_ && Inside(folder_, outputFolder_))) {
            complain_("--watch: the output folder " + outputFolder_ +
                      " must not be the watched folder (each output would be converted again); choose "
                      "another with --output");
            return 2;
        }
        std::vector<std::string> messages;
        // The journal in the output folder remembers finished and failed inputs across watches;
        // without it the watch ends with status 1.
        journal_ = RunJournal::Open(outputFolder_, messages);
        for (const std::string& message : messages) complain_(message);
        if (!journal_) {
            complain_("--watch needs its journal to convert each file once");
            return 1;
        }
        // The children run this same executable; a failed read leaves the path empty.
        program_ = fs::read_symlink("/proc/self/exe", error).string();
        if (program_.empty()) {
            complain_("--watch: cannot find this program to run the conversions: " + error.message());
            return 1;
        }

        // Lives until Run returns, so a signal that comes during Stop is still only recorded.
        const cli::StopSignals stopSignals;

        // Without inotify the watch still works: WaitForEvents only sleeps, and files are found by
        // Rescan alone and taken after kUnchanged.
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0) {
            complain_(std::string("--watch: no inotify (") + std::strerror(errno) +
                      "); files are taken when unchanged for a few seconds");
        }
        AddWatches(folder_);
        complain_("watching " + folder_ + (recursive_ ? " and its sub-folders" : "") + " (stop with Ctrl+C)");

        Rescan(/*atStart=*/true);
        Clock::time_point lastScan = Clock::now();
        // Each round waits up to 200 ms for inotify, rescans at most once per kRescanEvery, and
        // reaps ended children before queueing and starting, so freed job slots fill in the same
        // round.
        while (!cli::StopSignals::Requested()) {
            WaitForEvents();
            if (cli::StopSignals::Requested()) break;
            if (Clock::now() - lastScan >= kRescanEvery) {
                Rescan(false);
                lastScan = Clock::now();
            }
            ReapRuns(false);
            QueueReadyFiles();
            StartRuns();
        }
        Stop();
        return 0;
    }

private:
    struct RunningFile {
        std::string path;
        InputIdentity identity;
    };

    // Outputs are never taken as inputs: files below the output folder, hidden names and paths the
    // journal records as outputs are skipped.
    bool Excluded(const std::string& path) const {
        return Inside(path, outputFolder_) || Hidden(path) || journal_->IsRecordedOutput(path);
    }

    // Queued or being converted.
    bool Busy(const std::string& path) const {
        return std::find(queue_.begin(), queue_.end(), path) != queue_.end() ||
               std::any_of(running_.begin(), running_.end(), [&](const auto& run) { return run.second.path == path; });
    }

    // Watches folder and, with recursive_, descends into every sub-folder that is not hidden, not
    // a symlink and not the output folder or below it. A folder already in folders_ is skipped; a
    // failed watch complains only for the top folder, whose files rescans then find.
    void AddWatches(const std::string& folder) {
        if (inotify_ >= 0) {
            const int wd = inotify_add_watch(inotify_, folder.c_str(), kEventMask);
            if (wd >= 0) {
                folders_[wd] = folder;
            } else if (folder == folder_) {
                complain_("--watch: cannot watch " + folder + " (" + std::strerror(errno) +
                          "); files are taken when unchanged for a few seconds");
            }
        }
        if (!recursive_) return;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::error_code typeError;
            // Symlinked folders are not followed, so a link back up the tree cannot recurse
            // without end.
            if (!entry.is_directory(typeError) || entry.is_symlink(typeError)) continue;
            const std::string sub = Normal(entry.path().string());
            if (Hidden(sub) || sub == outputFolder_ || Inside(sub, outputFolder_)) continue;
            if (std::none_of(folders_.begin(), folders_.end(), [&](const auto& f) { return f.second == sub; })) {
                AddWatches(sub);
            }
        }
    }

    // Waits a moment for inotify's news and takes it.
    void WaitForEvents() {
        pollfd descriptor{inotify_, POLLIN, 0};
        // With no inotify, poll gets zero descriptors and just sleeps the 200 ms timeout, pacing
        // the main loop.
        const int ready = ::poll(&descriptor, inotify_ >= 0 ? 1 : 0, 200);
        if (ready <= 0 || inotify_ < 0) return;
        // Aligned so each event header read into it can be used in place; one read may hold many
        // events.
        alignas(inotify_event) char buffer[64 * 1024];
        // The descriptor is non-blocking, so reading stops once nothing is left and one wait
        // drains every pending event.
        while (true) {
            const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
            if (length <= 0) return;
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Each record is the fixed header followed by len bytes of name, so this steps to
                // the next one.
                at += sizeof(inotify_event) + event->len;
                // The kernel dropped events; a full rescan finds what they would have told.
                if (event->mask & IN_Q_OVERFLOW) {
                    Rescan(false);
                    continue;
                }
                const auto folder = folders_.find(event->wd);
                if (folder == folders_.end()) continue;
                // IN_IGNORED comes when a watch ends, as when its folder is deleted; the number
                // may be reused, so its entry must go.
                if (event->mask & IN_IGNORED) {
                    folders_.erase(folder);
                    continue;
                }
                // Events on a watched folder itself carry no name and say nothing of a file.
                if (event->len == 0) continue;
                const std::string path = folder->second + "/" + event->name;
                // A new or moved-in sub-folder is watched and then rescanned, since files may have
                // landed in it before its watch existed.
                if (event->mask & IN_ISDIR) {
                    if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && recursive_ && !Hidden(path) &&
                        path != outputFolder_ && !Inside(path, outputFolder_)) {
                        AddWatches(path);
                        Rescan(false);
                    }
                    continue;
                }
                if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                    candidates_.erase(path);
                    continue;
                }
                Candidate& candidate = Note(path);
                candidate.eventsSeen = true;
                // Only a close after writing or a move in marks the file closed; a later create or
                // modify clears that again, so a rewritten file waits for its next close.
                candidate.closed = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0;
                candidate.lastChange = Clock::now();
            }
        }
    }

    // The candidate of path with its size and time as they are now.
    Candidate& Note(const std::string& path) {
        // operator[] makes the candidate when new; if the file cannot be read, its earlier size
        // and time stay.
        Candidate& candidate = candidates_[path];
        if (const auto identity = IdentityOfInput(path)) {
            candidate.sizeBytes = identity->sizeBytes;
            candidate.modifiedNs = identity->modifiedNs;
        }
        return candidate;
    }

    // Every file in the watched folders, for what inotify cannot tell.
    void Rescan(bool atStart) {
        // Collects every file found this scan; candidates missing from it are dropped at the end,
        // so deleted files leave even when inotify missed the deletion.
        std::set<std::string> present;
        const auto look = [&](const fs::directory_entry& entry) {
            std::error_code error;
            if (!entry.is_regular_file(error)) return;
            const std::string path = Normal(entry.path().string());
            if (Excluded(path)) return;
            const auto identity = IdentityOfInput(path);
            if (!identity) return;
            present.insert(path);
            const auto handled = handled_.find(path);
            // A converted or failed file is skipped while its identity matches the one recorded
            // then; any change makes it a candidate again.
            if (handled != handled_.end() && handled->second == *identity) return;
            if (Busy(path)) return;
            const auto found = candidates_.find(path);
            const Clock::time_point now = Clock::now();
            if (found == candidates_.end()) {
                Candidate& candidate = candidates_[path];
                candidate.sizeBytes = identity->sizeBytes;
                candidate.modifiedNs = identity->modifiedNs;
                candidate.lastChange = now;
                // A file there at the start that nobody wrote for a while:
                // one more look a second later is enough.
                const auto age = std::chrono::system_clock::now().time_since_epoch() -
                                 std::chrono::nanoseconds(identity->modifiedNs);
                // lastChange goes 2 s into the past with 3 s and 1 s, so the 3 s test in
                // QueueReadyFiles passes one second later unless the file changes meanwhile.
                if (atStart && age > kUnchanged) candidate.lastChange = now - kUnchanged + kRescanEvery;
                return;
            }
            Candidate& candidate = found->second;
            // A change of size or time restarts the quiet time and clears closed, so an earlier
            // close no longer counts.
            if (candidate.sizeBytes != identity->sizeBytes || candidate.modifiedNs != identity->modifiedNs) {
                candidate.sizeBytes = identity->sizeBytes;
                candidate.modifiedNs = identity->modifiedNs;
                candidate.lastChange = now;
                candidate.closed = false;
            }
        };
        std::error_code error;
        if (recursive_) {
            // Folders without permission are skipped instead of ending the walk; any other error
            // stops the scan where it is.
            for (auto it = fs::recursive_directory_iterator(folder_, fs::directory_options::skip_permission_denied,
                                                            error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (error) break;
                const std::string path = Normal(it->path().string());
                // Hidden folders and the output folder are not entered, matching what AddWatches
                // watches.
                if (it->is_directory(error) && (Hidden(path) || path == outputFolder_)) {
                    it.disable_recursion_pending();
                    continue;
                }
                look(*it);
            }
        } else {
            for (const auto& entry : fs::directory_iterator(folder_, error)) look(entry);
        }
        for (auto it = candidates_.begin(); it != candidates_.end();) {
            it = present.count(it->first) == 0 ? candidates_.erase(it) : std::next(it);
        }
    }

    // A candidate is ready once its close was quiet for kQuietAfterClose, or, if inotify never
    // told of it, once unchanged for kUnchanged: a file closed at 10.0 s is queued on the first
    // round after 11.0 s.
    void QueueReadyFiles() {
        const Clock::time_point now = Clock::now();
        for (auto it = candidates_.begin(); it != candidates_.end();) {
            const Candidate& candidate = it->second;
            const bool ready = (candidate.closed && now - candidate.lastChange >= kQuietAfterClose) ||
                               (!candidate.eventsSeen && now - candidate.lastChange >= kUnchanged);
            if (!ready) {
                ++it;
                continue;
            }
            const std::string path = it->first;
            // A ready candidate leaves the map whatever follows; only a new event or rescan brings
            // it back.
            it = candidates_.erase(it);
            const auto identity = IdentityOfInput(path);
            if (!identity || Excluded(path) || Busy(path)) continue;
            // Converted, or told as failed, by this watch or an earlier one.
            if (journal_->FinishedOutput(*identity, optionsKey_) || journal_->FailedBefore(*identity)) {
                // Recording it in handled_ keeps each rescan from making it a candidate again.
                handled_[path] = *identity;
                continue;
            }
            queue_.push_back(path);
        }
    }

    void StartRuns() {
        // At most jobs_ children run at once; the others wait in the order they became ready.
        while (!queue_.empty() && static_cast<int>(running_.size()) < jobs_) {
            const std::string path = queue_.front();
            queue_.pop_front();
            const auto identity = IdentityOfInput(path);
            // A file gone since it was queued is dropped.
            if (!identity) continue;
            std::vector<std::string> all{program_};
            // The child gets the watch's own arguments, reworked by ArgumentsForOneFile for this
            // one file.
            for (std::string& argument : ArgumentsForOneFile(arguments_, path)) all.push_back(std::move(argument));
            std::vector<char*> argv;
            // argv points into the strings of all, which must outlive the posix_spawn call.
            for (std::string& argument : all) argv.push_back(argument.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // The child's standard input is /dev/null, not the watch's own.
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            sigset_t defaults;
            sigemptyset(&defaults);
            sigaddset(&defaults, SIGINT);
            sigaddset(&defaults, SIGTERM);
            posix_spawnattr_setsigdefault(&attributes, &defaults);
            // SIGINT and SIGTERM start at their default action in the child, whatever their
            // disposition here.
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
            pid_t pid = 0;
            const int spawned = posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            // posix_spawn returns its error instead of setting errno; the file counts as handled,
            // so it is not retried until it changes.
            if (spawned != 0) {
                complain_("cannot start the conversion of " + path + ": " + std::strerror(spawned));
                handled_[path] = *identity;
                continue;
            }
            // The identity recorded is the one taken at start, which ReapRuns stores as handled.
            running_[pid] = RunningFile{path, *identity};
        }
    }

    // Takes the runs that have ended; with wait, waits for every one.
    void ReapRuns(bool wait) {
        while (!running_.empty()) {
            int status = 0;
            // waitpid(-1) takes any ended child; without wait it returns 0 at once when none has
            // ended.
            const pid_t pid = ::waitpid(-1, &status, wait ? 0 : WNOHANG);
            if (pid < 0 && errno == EINTR) continue;
            // No child has ended yet, or there are none left to wait for.
            if (pid <= 0) return;
            const auto run = running_.find(pid);
            if (run == running_.end()) continue;
            const RunningFile file = run->second;
            running_.erase(run);
            // A run ended by a stop says nothing of its file.
            if (cli::StopSignals::Requested() || !WIFEXITED(status)) continue;
            // Reloads the journal to see what the child wrote to it before reading the file's
            // outcome.
            journal_->Reload();
            handled_[file.path] = file.identity;
            // A file is handled either way; the journal record decides whether a later watch
            // converts it again.
            if (journal_->FinishedOutput(file.identity, optionsKey_)) continue;
            // Not media, or it failed: told by its run, not tried again
            // until it changes, also after a restart.
            if (!journal_->FailedBefore(file.identity)) journal_->Failed("", file.identity, optionsKey_);
        }
    }

    // Sends SIGTERM to every child, polls every 50 ms for up to kStopBound, then SIGKILLs those
    // left and waits for each of them.
    void Stop() {
        queue_.clear();
        for (const auto& [pid, file] : running_) ::kill(pid, SIGTERM);
        const Clock::time_point deadline = Clock::now() + kStopBound;
        while (!running_.empty() && Clock::now() < deadline) {
            ReapRuns(false);
            if (!running_.empty()) ::usleep(50 * 1000);
        }
        for (const auto& [pid, file] : running_) ::kill(pid, SIGKILL);
        ReapRuns(true);
        // What a run that had to be killed left unfinished.
        std::vector<std::string> messages;
        // Each path returned gets a message after the journal's own messages.
        for (const std::string& removed : journal_->CleanUpEndedRuns(messages)) {
            messages.push_back("removed " + removed + ", left unfinished by a stopped conversion");
        }
        for (const std::string& message : messages) complain_(message);
    }

    const std::vector<std::string> arguments_;
    const std::string folder_;
    const std::string outputFolder_;
    const std::string optionsKey_;
    const bool recursive_;
    // Held by reference, so the caller's function must outlive the Watcher, as it does inside
    // WatchFolder.
    const std::function<void(const std::string&)>& complain_;
    int jobs_ = 1;
    std::string program_;
    std::unique_ptr<RunJournal> journal_;
    int inotify_ = -1;
    // Filled by AddWatches and emptied by IN_IGNORED; used to turn an event's watch number back
    // into a folder path.
    std::map<int, std::string> folders_;  // inotify watch -> folder
    std::map<std::string, Candidate> candidates_;
    std::deque<std::string> queue_;
    std::map<pid_t, RunningFile> running_;
    std::map<std::string, InputIdentity> handled_;  // converted or failed, as the file was then
};

}  // namespace

// Rewrites the watch's command line for one file: drops --recursive, --resume, --watch and --jobs
// (with values given inline or as the next argument) and everything from "--" on, then adds
// --resume --jobs 1 -- file. For example "--watch=in --jobs 4 --recursive" gives "--resume --jobs
// 1 -- file".
std::vector<std::string> ArgumentsForOneFile(const std::vector<std::string>& watchArguments,
                                             const std::string& file) {
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < watchArguments.size(); ++i) {
        const std::string& argument = watchArguments[i];
        if (argument == "--") break;
        if (argument == "--recursive" || argument == "--resume") continue;
        // name is the part before any '='; with an inline value the next argument is not this
        // option's value.
        const std::string name = argument.substr(0, argument.find('='));
        const bool inline_value = name.size() != argument.size();
        const bool takesValue = OptionTakesValue(name);
        if (name == "--watch" || name == "--jobs") {
            if (!inline_value) ++i;
            continue;
        }
        arguments.push_back(argument);
        // A value-taking option at the very end keeps no value, since none follows.
        if (takesValue && !inline_value && i + 1 < watchArguments.size()) arguments.push_back(watchArguments[++i]);
    }
    arguments.insert(arguments.end(), {"--resume", "--jobs", "1", "--", file});
    return arguments;
}

// Returns 2 for a bad folder setup, 1 when the journal or the program path is missing, and 0 after
// a stop.
int WatchFolder(const CommandLine& commandLine, const std::vector<std::string>& arguments,
                const std::string& outputFolder, const std::string& optionsKey,
                const std::function<void(const std::string&)>& complain) {
    Watcher watcher(commandLine, arguments, outputFolder, optionsKey, complain);
    return watcher.Run();
}

}  // namespace tessary
