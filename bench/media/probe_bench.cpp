// tessary-probe-bench FILE...
//
// Opens every file in the probe and reads its facts, the way adding files to
// the task list does, and prints the time per file in milliseconds. run.sh
// compares it with the ffprobe program on the same files.

#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/media/probe.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tessary-probe-bench FILE...\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    int opened = 0;
    tessary::Probe probe;
    for (int i = 1; i < argc; ++i) {
        if (probe.Open(argv[i])) {
            ++opened;
            const tessary::MediaFacts& facts = probe.Facts();
            // Touch the facts as the task list does.
            if (facts.durationUs < -1 || facts.width < -1) return 3;
        } else {
            std::cerr << probe.ErrorText() << "\n";
        }
        probe.Close();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d files, %.3f ms per file\n", opened, ms / (argc - 1));
    return opened == argc - 1 ? 0 : 1;
}
