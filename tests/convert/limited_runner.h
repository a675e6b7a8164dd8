#pragma once

// Runs tessary-convert the way the robustness tests need it: with a time
// bound (the program is killed when it runs over), optionally with a file size
// limit that makes every write past it fail as a full disk does, or killed by
// the test itself in the middle of its work.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace convert_test {

struct LimitedResult {
    int exitCode = -1;      // -1 when the program did not exit normally
    bool timedOut = false;  // killed for running over its time
    int signal = 0;         // the signal that ended it, if any
    double seconds = 0;
    std::string out;
    std::string err;
};

// How a run ended and what it printed, for a failing assertion.
inline std::string Describe(const LimitedResult& result) {
    return "exit " + std::to_string(result.exitCode) + ", signal " + std::to_string(result.signal) +
           (result.timedOut ? ", timed out" : "") + ", " + std::to_string(result.seconds) + " s\nstdout: " +
           result.out + "\nstderr: " + result.err;
}

struct Limits {
    std::chrono::milliseconds timeout{60000};
    long long fileSizeBytes = -1;  // RLIMIT_FSIZE; -1 leaves it
    // Called every few milliseconds while the program runs; true kills it
    // with SIGKILL at once.
    std::function<bool()> killWhen;
    // Sent instead of SIGKILL when killWhen says so, once; the program is
    // then waited for (to the timeout) to end by itself.
    int signal = SIGKILL;
};

inline LimitedResult RunLimited(const std::string& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& scratch, const Limits& limits = {}) {
    static int counter = 0;
    const std::string tag = std::to_string(getpid()) + "-limited-" + std::to_string(++counter);
    const std::filesystem::path outPath = scratch / (".out-" + tag);
    const std::filesystem::path errPath = scratch / (".err-" + tag);

    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (limits.fileSizeBytes >= 0) {
            // Ignored, the signal stays ignored across exec: writes then fail
            // with an error instead of ending the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(limits.fileSizeBytes), static_cast<rlim_t>(limits.fileSizeBytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    LimitedResult result;
    int status = 0;
    bool signalled = false;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        const bool overTime = std::chrono::steady_clock::now() - start > limits.timeout;
        if (!overTime && !signalled && limits.signal != SIGKILL && limits.killWhen && limits.killWhen()) {
            kill(pid, limits.signal);
            signalled = true;
        } else if (overTime || (limits.signal == SIGKILL && limits.killWhen && limits.killWhen())) {
            result.timedOut = overTime;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace convert_test
