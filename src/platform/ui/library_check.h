#pragma once

#include <string>
#include <vector>

namespace tessary {

// Whether the FFmpeg libraries the program runs on work: the major versions
// the program was built against, and every encoder and muxer the profiles
// name. `missing` lists what failed, for the log.
struct LibraryCheckResult {
    bool ok = true;
    std::vector<std::string> missing;
};

LibraryCheckResult CheckMediaLibraries();

}  // namespace tessary
