#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/task_record.h"
#include "convert/output_options.h"

namespace tessary {

// Edges of the kept rectangle in source pixels, as the crop tool stores them:
// x of the left and right edge, y of the top and bottom edge.
struct CropEdges {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// What tessary-convert was asked to do. Parameters that were not given stay
// empty and the profile's values (or Setup.ini's defaults) stand.
struct CommandLine {
    enum class Action { Convert, ListProfiles, Info, Help, Version };
    Action action = Action::Convert;

    std::optional<std::string> profile;       // catalogue index or profile name
    std::optional<std::string> outputFolder;  // created when missing
    std::optional<ClipMode> clipMode;
    bool hasClip = false;
    std::int64_t clipStartUs = 0;
    std::int64_t clipEndUs = 0;
    std::optional<CropEdges> crop;
    std::optional<std::string> aspectRatio;  // "Auto", "W:H" or a decimal number
    bool keepOriginalSize = false;           // --size original
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<std::int64_t> videoBitrateBps;
    std::optional<std::int64_t> audioBitrateBps;
    std::optional<double> frameRate;
    std::optional<std::int64_t> sampleRateHz;
    std::optional<std::int32_t> channels;
    std::optional<std::int32_t> volume;  // -1 keeps the original volume

    // Picture effects, as given: "NAME=VALUE" texts and "L,T,R,B".
    std::vector<std::string> effects;
    std::optional<std::string> effectRegion;

    // --merge: the files, in order, as one merge group of this name.
    std::optional<std::string> mergeName;

    // --progress: a progress line for people on standard error, or one JSON
    // object per event on standard output (see json_progress.h).
    enum class Progress { Human, Json };
    Progress progress = Progress::Human;

    // --jobs: how many files convert at the same time; 0 = "auto" (the
    // default): as many as the machine has cores.
    int jobs = 0;

    // --verbose: FFmpeg's own log lines go to standard error as well (they
    // are a task's warnings either way).
    bool verbose = false;
    // -0/--null: each written path ends with a NUL byte instead of a line end.
    bool nullEnded = false;
    // --resume: inputs an earlier run into the same output folder converted
    // with the same options are skipped.
    bool resume = false;
    // --watch DIR: converts what arrives in DIR (with --recursive, in its
    // sub-folders too) until stopped.
    std::optional<std::string> watchFolder;
    bool recursive = false;

    std::vector<std::string> files;
};

struct CommandLineParse {
    std::optional<CommandLine> commandLine;  // empty on a usage error
    std::string error;                       // what is wrong, for the user
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "="; options and files may be mixed; "--" ends
// the options.
CommandLineParse ParseCommandLine(const std::vector<std::string>& arguments);

// Whether option (such as "--profile") takes a value.
bool OptionTakesValue(const std::string& option);

// The --help text.
std::string UsageText(const std::string& programName);

// Writes the parameters given on the command line into a task that has its
// profile applied, as the parameter boxes and the clip and crop tools would:
// the fields change, the status becomes "Ready" and the estimated size
// follows. Returns an error text (and leaves the task as it was) when a value
// does not fit this task: a crop outside its picture or on a file without
// video, a clip starting after the end of the file.
std::string ApplyCommandLineParameters(const CommandLine& commandLine, TTree& task);

// "1280x720" (or "1280*720") into its two positive numbers.
bool ParsePictureSize(const std::string& text, std::int32_t& width, std::int32_t& height);
// A bit rate in bit/s: "768000", "768k", "1.5M".
bool ParseBitrate(const std::string& text, std::int64_t& bitsPerSecond);

}  // namespace tessary
