// tessary-output-check-bench FILE EXPECTED_SECONDS [video] [audio]
//
// Runs the read-back check of finished outputs once on FILE, as a run would
// after converting it, and prints its result, then on a line of its own the
// wall and CPU seconds of the check alone (without starting this program):
// "time WALL CPU". bench/convert/run.sh adds them to the conversion that
// made FILE. Exit status 0 when the check passes, 1 when it fails, 2 for a
// usage error.

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/media/output_check.h"

namespace {
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::cerr << "usage: tessary-output-check-bench FILE EXPECTED_SECONDS [video] [audio]\n";
        return 2;
    }
    tessary::ExpectedOutput expected;
    expected.durationUs = static_cast<std::int64_t>(std::atof(argv[2]) * 1e6);
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "video") == 0) expected.video = true;
        if (std::strcmp(argv[i], "audio") == 0) expected.audio = true;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const tessary::OutputCheckResult result = tessary::CheckOutput(argv[1], expected);
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << (result.ok ? "ok" : result.reason) << " (ends at " << result.endUs / 1e6 << " s)\n";
    std::cout << "time " << wall << " " << cpu << "\n";
    return result.ok ? 0 : 1;
}
