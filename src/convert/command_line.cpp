/*
 * Turns tessary-convert's argument list into a CommandLine, then applies its output parameters to
 * a task. ParseCommandLine makes one pass over the arguments. Bare flags set fields directly;
 * named options are looked up in the ValueOptions table, whose ValueParser reads the value (after
 * "=" or from the next argument) and writes either the field or an error text. The checks that
 * involve more than one option run only after that pass. ParsePictureSize and ParseBitrate serve
 * the table's parsers and are also exported. ApplyCommandLineParameters later edits a copy of a
 * task through the core setters and commits it only when every step succeeds.
 */
#include "convert/command_line.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

#include "core/task_edits.h"
#include "core/time_text.h"
#include "platform/text.h"

namespace tessary {
namespace {

// The limits of the values are the setters' (core/task_edits.h).

template <typename Integer>
bool ParseInteger(std::string_view text, Integer& value) {
    // Both conditions matter: from_chars stops at the first non-digit, so "12a" reads 12 but
    // leaves end at 'a' and is refused. A number too large for Integer gives result_out_of_range
    // rather than a wrapped value.
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// from_chars also reads "inf" and "nan", so the isfinite test is what refuses them. As with
// integers, trailing text such as "2.5x" fails because end must reach the end of the text.
bool ParseReal(std::string_view text, double& value) {
    if (text.empty() || text.front() == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Keeps empty parts, so the part count is always the number of separators plus one. "1,,2" gives
// three parts with an empty middle one, "" gives one empty part, and "a," gives "a" and "".
// Callers rely on that count to refuse too few or too many fields.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Needs exactly one comma, and a negative result from ParseTimeText counts as an unreadable time.
// The end must be strictly later, so a clip whose start and end are equal is refused. Nothing is
// written to line unless every check passes.
bool ParseClip(const std::string& text, CommandLine& line, std::string& error) {
    const auto parts = SplitAt(text, ',');
    if (parts.size() != 2) {
        error = "--clip takes START,END (times as hh:mm:ss.fff), not \"" + text + "\"";
        return false;
    }
    const std::int64_t start = ParseTimeText(std::string(parts[0]));
    const std::int64_t end = ParseTimeText(std::string(parts[1]));
    if (start < 0 || end < 0) {
        error = "--clip: \"" + text + "\" does not hold two times of the form hh:mm:ss.fff";
        return false;
    }
    if (end <= start) {
        error = "--clip: the end must come after the start";
        return false;
    }
    line.hasClip = true;
    line.clipStartUs = start;
    line.clipEndUs = end;
    return true;
}

// The fields are read in the order left, right, top, bottom, each a whole number of at least 0.
// "10,110,20,220" keeps a rectangle 100 wide and 200 high. Edges that are equal are refused, so
// the rectangle is never empty. The check against the source picture happens later, in
// ApplyCommandLineParameters.
bool ParseCrop(const std::string& text, CommandLine& line, std::string& error) {
    const auto parts = SplitAt(text, ',');
    CropEdges edges;
    std::int32_t* fields[] = {&edges.left, &edges.right, &edges.top, &edges.bottom};
    bool ok = parts.size() == 4;
    for (std::size_t i = 0; ok && i < 4; ++i) ok = ParseInteger(parts[i], *fields[i]) && *fields[i] >= 0;
    if (!ok) {
        error = "--crop takes LEFT,RIGHT,TOP,BOTTOM: the edges of the kept rectangle in pixels, not \"" +
                text + "\"";
        return false;
    }
    if (edges.right <= edges.left || edges.bottom <= edges.top) {
        error = "--crop: the right edge must lie right of the left edge and the bottom edge below the top edge";
        return false;
    }
    line.crop = edges;
    return true;
}

// "auto" in any case is stored as "Auto". Any other accepted form is stored as written, so "16:9"
// stays "16:9" and is not turned into a number. Because ok starts false, text with two or more
// colons, such as "4:3:1", falls through to the error. Zero or negative sides, as in "0:9", are
// refused.
bool ParseAspect(const std::string& text, CommandLine& line, std::string& error) {
    bool ok = false;
    if (EqualsIgnoreCase(text, "Auto")) {
        line.aspectRatio = "Auto";
        return true;
    }
    const auto parts = SplitAt(text, ':');
    if (parts.size() == 2) {
        double width = 0;
        double height = 0;
        ok = ParseReal(parts[0], width) && ParseReal(parts[1], height) && width > 0 && height > 0;
    } else if (parts.size() == 1) {
        double ratio = 0;
        ok = ParseReal(text, ratio) && ratio > 0;
    }
    if (!ok) {
        error = "--aspect takes Auto, W:H (such as 16:9) or a number, not \"" + text + "\"";
        return false;
    }
    line.aspectRatio = text;
    return true;
}

// Only the last --size counts. "original" clears any earlier width and height, and a WxH value
// clears keepOriginalSize, so the two never hold at the same time.
bool ParseSize(const std::string& text, CommandLine& line, std::string& error) {
    if (EqualsIgnoreCase(text, "original") || EqualsIgnoreCase(text, "Keep Original")) {
        line.keepOriginalSize = true;
        line.width.reset();
        line.height.reset();
        return true;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!ParsePictureSize(text, width, height)) {
        error = "--size takes WxH in pixels (such as 640x480) or \"original\", not \"" + text + "\"";
        return false;
    }
    line.keepOriginalSize = false;
    line.width = width;
    line.height = height;
    return true;
}

// "30000/1001" gives about 29.97. Text with two or more slashes goes to the else branch, where
// ParseReal fails on the slash. A negative numerator passes ParseReal, but the rate <= 0 test then
// refuses it, as it does zero and any rate above kMaxFrameRate.
bool ParseFrameRate(const std::string& text, CommandLine& line, std::string& error) {
    double rate = 0;
    bool ok = false;
    const auto parts = SplitAt(text, '/');
    if (parts.size() == 2) {
        double numerator = 0;
        double denominator = 0;
        ok = ParseReal(parts[0], numerator) && ParseReal(parts[1], denominator) && denominator > 0;
        if (ok) rate = numerator / denominator;
    } else {
        ok = ParseReal(text, rate);
    }
    if (!ok || rate <= 0 || rate > kMaxFrameRate) {
        error = "--frame-rate takes frames per second (such as 25, 29.97 or 30000/1001), not \"" + text + "\"";
        return false;
    }
    line.frameRate = rate;
    return true;
}

// The template argument chooses which from_chars overload runs. A value too large for that type
// fails to parse at all and reaches the same error as one outside low..high, which both appear in
// the message.
template <typename Integer>
bool ParseRanged(const std::string& option, const std::string& text, Integer low, Integer high,
                 std::optional<Integer>& target, std::string& error) {
    Integer value{};
    if (!ParseInteger(text, value) || value < low || value > high) {
        error = option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not \"" + text + "\"";
        return false;
    }
    target = value;
    return true;
}

// "keep", "original" and "-1" all store -1, which lies below the 0..kMaxVolume range that any
// other value must meet.
bool ParseVolume(const std::string& text, CommandLine& line, std::string& error) {
    if (EqualsIgnoreCase(text, "keep") || EqualsIgnoreCase(text, "original") || text == "-1") {
        line.volume = -1;
        return true;
    }
    return ParseRanged<std::int32_t>("--volume", text, 0, kMaxVolume, line.volume, error);
}

bool ParseBitrateOption(const std::string& option, const std::string& text, std::optional<std::int64_t>& target,
                        std::string& error) {
    std::int64_t value = 0;
    if (!ParseBitrate(text, value)) {
        error = option + " takes bits per second (such as 768000 or 768k), not \"" + text + "\"";
        return false;
    }
    target = value;
    return true;
}

// Needs a name and a value on either side of the first '='. "a=b=c" passes with name "a". The
// whole text is appended unsplit, and repeated --effect options add up in order.
bool ParseEffect(const std::string& text, CommandLine& line, std::string& error) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        error = "--effect takes NAME=VALUE (such as brightness=20), not \"" + text + "\"";
        return false;
    }
    line.effects.push_back(text);
    return true;
}

using ValueParser = std::function<bool(const std::string& value, CommandLine& line, std::string& error)>;

// An option that takes any text but an empty one.
ValueParser NonEmptyText(std::optional<std::string> CommandLine::*field, std::string whenEmpty) {
    // Each lambda captures its member pointer and message by value, so they stay valid for as long
    // as the static table lives.
    return [field, whenEmpty](const std::string& value, CommandLine& line, std::string& error) {
        if (value.empty()) {
            error = whenEmpty;
            return false;
        }
        line.*field = value;
        return true;
    };
}

// The table is built once, on the first call, and is shared by ParseCommandLine and
// OptionTakesValue. Keys match exactly and are case-sensitive. std::less<> lets find take any
// string type. Bare flags such as --resume are not in the table; the parse loop handles them.
const std::map<std::string, ValueParser, std::less<>>& ValueOptions() {
    static const std::map<std::string, ValueParser, std::less<>> options = {
        {"--profile", NonEmptyText(&CommandLine::profile, "--profile takes a profile's index or name")},
        {"--output", NonEmptyText(&CommandLine::outputFolder, "--output takes a folder")},
        {"--merge",
         [](const std::string& value, CommandLine& line, std::string&) {
             // Any text names a group, an empty one too.
             line.mergeName = value;
             return true;
         }},
        {"--progress",
         [](const std::string& value, CommandLine& line, std::string& error) {
             // Matching ignores case, so "JSON" and "Human" are accepted too.
             if (EqualsIgnoreCase(value, "json")) {
                 line.progress = CommandLine::Progress::Json;
             } else if (EqualsIgnoreCase(value, "human")) {
                 line.progress = CommandLine::Progress::Human;
             } else {
                 error = "--progress takes json or human, not \"" + value + "\"";
                 return false;
             }
             return true;
         }},
        {"--jobs",
         [](const std::string& value, CommandLine& line, std::string& error) {
             // "auto" is stored as 0.
             if (EqualsIgnoreCase(value, "auto")) {
                 line.jobs = 0;
                 return true;
             }
             // The limit of three digits keeps std::stoi from throwing or overflowing, so --jobs
             // tops out at 999. A sign, a space or an empty value fails the digit test. "0" and
             // "000" pass it but are then refused by the < 1 check.
             const bool digits = !value.empty() && value.size() <= 3 &&
                                 std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
             if (!digits || std::stoi(value) < 1) {
                 error = "--jobs takes a number from 1 or auto, not \"" + value + "\"";
                 return false;
             }
             line.jobs = std::stoi(value);
             return true;
         }},
        {"--watch", NonEmptyText(&CommandLine::watchFolder, "--watch takes a folder")},
        {"--clip", ParseClip},
        {"--clip-mode",
         [](const std::string& value, CommandLine& line, std::string& error) {
             if (EqualsIgnoreCase(value, "accuracy")) {
                 line.clipMode = ClipMode::Accuracy;
             } else if (EqualsIgnoreCase(value, "speed")) {
                 line.clipMode = ClipMode::Speed;
             } else {
                 error = "--clip-mode takes accuracy or speed, not \"" + value + "\"";
                 return false;
             }
             return true;
         }},
        {"--crop", ParseCrop},
        {"--aspect", ParseAspect},
        {"--size", ParseSize},
        {"--video-bitrate",
         [](const std::string& value, CommandLine& line, std::string& error) {
             return ParseBitrateOption("--video-bitrate", value, line.videoBitrateBps, error);
         }},
        {"--audio-bitrate",
         [](const std::string& value, CommandLine& line, std::string& error) {
             return ParseBitrateOption("--audio-bitrate", value, line.audioBitrateBps, error);
         }},
        {"--frame-rate", ParseFrameRate},
        {"--sample-rate",
         [](const std::string& value, CommandLine& line, std::string& error) {
             return ParseRanged<std::int64_t>("--sample-rate", value, 1, kMaxSampleRate, line.sampleRateHz, error);
         }},
        {"--channels",
         [](const std::string& value, CommandLine& line, std::string& error) {
             return ParseRanged<std::int32_t>("--channels", value, 1, kMaxChannels, line.channels, error);
         }},
        {"--volume", ParseVolume},
        {"--effect", ParseEffect},
        {"--effect-region",
         [](const std::string& value, CommandLine& line, std::string& error) {
             // Only emptiness is checked here; the rectangle's text is stored unparsed.
             if (value.empty()) {
                 error = "--effect-region takes LEFT,TOP,RIGHT,BOTTOM";
                 return false;
             }
             line.effectRegion = value;
             return true;
         }},
    };
    return options;
}

}  // namespace

// Looks for 'x' first, then 'X', then '*', and splits at the first one found. "640x480" gives 640
// and 480. In "640x480x2" the second part "480x2" has trailing text and fails. The outputs are
// written only after both sides pass the 1..kMaxPictureSide bound, so they stay untouched on
// failure.
bool ParsePictureSize(const std::string& text, std::int32_t& width, std::int32_t& height) {
    std::size_t separator = text.find('x');
    if (separator == std::string::npos) separator = text.find('X');
    if (separator == std::string::npos) separator = text.find('*');
    if (separator == std::string::npos) return false;
    std::int32_t w = 0;
    std::int32_t h = 0;
    const std::string_view view(text);
    if (!ParseInteger(view.substr(0, separator), w) || !ParseInteger(view.substr(separator + 1), h)) return false;
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) return false;
    width = w;
    height = h;
    return true;
}

// A trailing k or K multiplies by 1000, and m or M by 1000000, both decimal. "768k" gives 768000
// and "1.5M" gives 1500000. A suffix alone, such as "k", leaves empty text that ParseReal refuses.
// Values below 1 after scaling, such as "0.4", are refused. The scaled value goes through
// RoundHalfEven, so fractional inputs end up whole.
bool ParseBitrate(const std::string& text, std::int64_t& bitsPerSecond) {
    if (text.empty()) return false;
    double scale = 1;
    std::string_view number(text);
    switch (number.back()) {
        case 'k':
        case 'K':
            scale = 1000;
            number.remove_suffix(1);
            break;
        case 'M':
        case 'm':
            scale = 1000000;
            number.remove_suffix(1);
            break;
        default:
            break;
    }
    double value = 0;
    if (!ParseReal(number, value)) return false;
    value *= scale;
    if (value < 1 || value > static_cast<double>(kMaxBitrate)) return false;
    bitsPerSecond = RoundHalfEven(value);
    return true;
}

// A single pass over the arguments. Any argument not starting with '-', or a lone "-", is a file,
// and after "--" every argument is one. Scalar options repeated on the line keep their last value.
// An error stops the parse at once, so only the first problem is reported.
CommandLineParse ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineParse result;
    CommandLine line;
    bool sawList = false;
    bool sawInfo = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once with a fresh CommandLine, dropping everything parsed so far and never
        // looking at later arguments. "--help --bogus" therefore shows help, while "--bogus
        // --help" reports the unknown option.
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            CommandLine answer;
            answer.action = argument == "--version" ? CommandLine::Action::Version : CommandLine::Action::Help;
            result.commandLine = answer;
            return result;
        }
        if (argument == "--list-profiles") {
            sawList = true;
            continue;
        }
        if (argument == "--info") {
            sawInfo = true;
            continue;
        }
        if (argument == "--verbose") {
            line.verbose = true;
            continue;
        }
        if (argument == "-0" || argument == "--null") {
            line.nullEnded = true;
            continue;
        }
        if (argument == "--resume") {
            line.resume = true;
            continue;
        }
        if (argument == "--recursive") {
            line.recursive = true;
            continue;
        }

        // Splits at the first '='. "--output=" gives an empty value, which NonEmptyText refuses,
        // while "--merge=" is accepted. A flag given a value, such as "--resume=1", reaches the
        // table as "--resume", is not found, and is reported as an unknown option with the full
        // argument.
        std::string name = argument;
        std::optional<std::string> value;
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const auto option = ValueOptions().find(name);
        if (option == ValueOptions().end()) {
            result.error = "unknown option \"" + argument + "\"";
            return result;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                result.error = name + " needs a value";
                return result;
            }
            // The next argument is taken as the value even when it starts with '-', so "--output
            // --resume" sets the output folder to "--resume".
            value = arguments[++i];
        }
        // The parser writes its message straight into result.error, and the half-filled line is
        // discarded.
        if (!option->second(*value, line, result.error)) return result;
    }

    // These checks run after the loop so that the order of options on the line does not change the
    // outcome.
    if (sawList && sawInfo) {
        result.error = "--list-profiles and --info cannot be used together";
        return result;
    }
    if (sawList) {
        if (!line.files.empty()) {
            result.error = "--list-profiles takes no files";
            return result;
        }
        line.action = CommandLine::Action::ListProfiles;
    } else if (sawInfo) {
        line.action = CommandLine::Action::Info;
    }
    // --watch must be a plain conversion with no files. --recursive alone is an error.
    if (line.watchFolder) {
        if (line.action != CommandLine::Action::Convert || line.mergeName) {
            result.error = "--watch converts single files; it cannot be used with --list-profiles, --info or --merge";
            return result;
        }
        if (!line.files.empty()) {
            result.error = "--watch takes no files: it converts what arrives in its folder";
            return result;
        }
    } else if (line.recursive) {
        result.error = "--recursive goes with --watch";
        return result;
    }
    // Only --list-profiles and --watch may go without files. Help and version have already
    // returned above.
    if (line.action != CommandLine::Action::ListProfiles && line.files.empty() && !line.watchFolder) {
        result.error = "no input file given";
        return result;
    }
    if (line.mergeName && line.action != CommandLine::Action::Convert) {
        result.error = "--merge converts files; it cannot be used with --list-profiles or --info";
        return result;
    }
    // A merge needs two or more files. The same file named twice still counts as two.
    if (line.mergeName && line.files.size() < 2) {
        result.error = "--merge needs at least two files";
        return result;
    }
    // A region without any effect is refused, whichever order the options came in.
    if (line.effectRegion && line.effects.empty()) {
        result.error = "--effect-region needs at least one --effect";
        return result;
    }
    result.commandLine = std::move(line);
    return result;
}

// Exact names only: "--output=x" is not a key in the table and gives false.
bool OptionTakesValue(const std::string& option) { return ValueOptions().count(option) != 0; }

// The program name is inserted into each of the four usage lines. The rest is fixed text
// describing the options and exit statuses.
std::string UsageText(const std::string& programName) {
    return "Usage: " + programName +
           " [OPTIONS] FILE...\n"
           "  or:  " +
           programName +
           " --list-profiles\n"
           "  or:  " +
           programName +
           " --info FILE...\n"
           "       " +
           programName +
           " [OPTIONS] --watch DIR [--recursive]\n"
           "\n"
           "Converts each FILE with an output profile of the catalogue (format.dat and\n"
           "User.ini beside the program), as one run. Every written output path is\n"
           "printed on its own line. Existing files are never overwritten: outputs are\n"
           "named NAME_(new).EXT, NAME_(new_1).EXT, ... A task that is stopped (Ctrl+C,\n"
           "SIGTERM) or fails before its output is whole leaves no output behind.\n"
           "\n"
           "Options:\n"
           "  --profile INDEX|NAME   profile to use (default: the program's last chosen\n"
           "                         profile, [ProFiles] Default of Setup.ini)\n"
           "  --output DIR           output folder, created when missing (default:\n"
           "                         [Setup] OutputDir of Setup.ini)\n"
           "  --clip START,END       convert only this stretch; times as hh:mm:ss.fff\n"
           "  --clip-mode accuracy|speed\n"
           "                         accuracy starts exactly at START, speed at the\n"
           "                         nearest seek point (default: [Setup] ClipMode)\n"
           "  --crop L,R,T,B         keep the rectangle with these edges, in source\n"
           "                         pixels (x of left and right, y of top and bottom)\n"
           "  --aspect A             display aspect ratio: Auto, W:H or a number\n"
           "  --size WxH             output picture size, or \"original\"\n"
           "  --video-bitrate BPS    video bit rate in bit/s (768000, 768k)\n"
           "  --audio-bitrate BPS    audio bit rate in bit/s (128000, 128k)\n"
           "  --frame-rate F         frames per second (25, 29.97, 30000/1001)\n"
           "  --sample-rate HZ       audio sample rate\n"
           "  --channels N           audio channels\n"
           "  --volume V             audio volume, 256 = unchanged, or \"keep\"\n"
           "  --merge NAME           convert the files, in the order given, as one merge\n"
           "                         group of this name: each file with the profile into\n"
           "                         the merge folder, then all joined into NAME's output\n"
           "                         (printed); the parts are deleted afterwards\n"
           "  --effect NAME=VALUE    picture effect (repeatable), e.g. brightness=20\n"
           "  --effect-region L,T,R,B\n"
           "                         apply the effects inside this rectangle only\n"
           "  --jobs N|auto          convert up to N files at the same time; auto (the\n"
           "                         default) fills the machine's cores: a file whose\n"
           "                         picture encoder has threads (x264, Xvid) takes\n"
           "                         them all, a sound-only file or a copy one core\n"
           "                         (a --merge group converts one file at a time)\n"
           "  --progress human|json  human: a progress line on standard error and each\n"
           "                         written path on standard output (the default);\n"
           "                         json: one JSON object per line on standard output\n"
           "                         for each event: \"task-started\", \"progress\",\n"
           "                         \"task-finished\" (with \"warnings\"), \"task-failed\"\n"
           "                         (with \"reason\"), and last \"run-ended\" (counts and\n"
           "                         exit status); a file name that is not UTF-8 shows\n"
           "                         U+FFFD and comes byte for byte in NAME_hex; every\n"
           "                         FILE gets \"task-failed\" or \"task-finished\"\n"
           "  -0, --null             end each written path with a NUL byte instead of a\n"
           "                         line end (for xargs -0), so that any name, also one\n"
           "                         holding a line break, reads back as it is\n"
           "  --verbose              also show FFmpeg's own messages on standard error\n"
           "                         (without it, they are the task's warnings)\n"
                      "  --resume               skip each FILE that an earlier run into the same\n"
           "                         output folder converted with the same profile and\n"
           "                         options (its output still there as written; told\n"
           "                         as skipped, \"task-skipped\" in JSON); a file whose\n"
           "                         conversion was cut off is converted again under\n"
           "                         the same name. With or without --resume, what an\n"
           "                         interrupted run left half-written in the output\n"
           "                         folder (and its merge parts) is removed first.\n"
           "                         The record of each run is kept in\n"
           "                         $XDG_STATE_HOME/tessary/journal (else\n"
           "                         ~/.local/state/tessary/journal)\n"
           "  --watch DIR            convert every file that arrives in DIR (closed\n"
           "                         after writing, moved in, or unchanged in size for\n"
           "                         a few seconds), and the files already there that\n"
           "                         no run converted, each once, until SIGINT or\n"
           "                         SIGTERM (exit status 0); a file that is not media\n"
           "                         or fails is told once and tried again only when\n"
           "                         it changes. --jobs files at a time\n"
           "  --recursive            with --watch: sub-folders too\n"
           "  --list-profiles        list the catalogue, one tab-separated line each:\n"
           "                         index, category, name, extension, kind, video\n"
           "                         encoder, audio encoder, width, height, video bit\n"
           "                         rate, audio bit rate, frame rate, sample rate,\n"
           "                         channels\n"
           "  --info                 print what the probe finds in each FILE\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "Exit status:\n"
           "  0  every task finished\n"
           "  1  a task failed (the others still ran), or the catalogue or the\n"
           "     output folder could not be used\n"
           "  2  a usage error, an unknown profile, a bad effect, or with --merge a\n"
           "     parameter that does not fit the group\n";
}

// Works on a copy and returns an empty string on success, or the first message that applies. Every
// return before the move leaves task exactly as it was passed in.
std::string ApplyCommandLineParameters(const CommandLine& commandLine, TTree& task) {
    TTree changed = task;
    if (commandLine.keepOriginalSize && !SetOriginalPictureSize(changed)) {
        return "--size original needs a video stream, and " + task.SourcePath + " has none";
    }
    // A profile whose Width and Height are both 0 is treated as audio-only, so a WxH size cannot
    // apply to it. keepOriginalSize and width never hold together (see ParseSize), so this check
    // never follows SetOriginalPictureSize.
    if (commandLine.width && commandLine.height && changed.Width == 0 && changed.Height == 0) {
        return "--size does not apply to the audio profile \"" + task.ProfileName + "\"";
    }
    // The parse takes only values inside the setters' ranges; a command line
    // made otherwise is still refused here.
    bool inRange = true;
    // Each setter is called before the && so that a failure does not skip the setters after it.
    // All of them run, and only the combined result decides the message.
    if (commandLine.width && commandLine.height) {
        inRange = SetPictureSize(changed, *commandLine.width, *commandLine.height) && inRange;
    }
    if (commandLine.videoBitrateBps) inRange = SetVideoBitrate(changed, *commandLine.videoBitrateBps) && inRange;
    if (commandLine.audioBitrateBps) inRange = SetAudioBitrate(changed, *commandLine.audioBitrateBps) && inRange;
    if (commandLine.frameRate) inRange = SetFrameRate(changed, *commandLine.frameRate) && inRange;
    if (commandLine.sampleRateHz) inRange = SetSampleRate(changed, *commandLine.sampleRateHz) && inRange;
    if (commandLine.channels) inRange = SetChannels(changed, *commandLine.channels) && inRange;
    if (commandLine.volume) inRange = SetAudioVolume(changed, *commandLine.volume) && inRange;
    if (!inRange) return "an output parameter lies outside its range";
    // The aspect text is set only once every range check has passed.
    if (commandLine.aspectRatio) changed.AspectRatio = *commandLine.aspectRatio;

    if (commandLine.crop) {
        const CropEdges& crop = *commandLine.crop;
        // The source fields are read from task, not from changed, so the profile's edits above do
        // not affect them.
        if (!task.HasVideo || task.SourceWidth <= 0 || task.SourceHeight <= 0) {
            return "--crop needs a video stream, and " + task.SourcePath + " has none";
        }
        // Left and top need no check here, because the parse made every edge at least 0 with left
        // < right and top < bottom. For a 1920x1080 source, "0,1920,0,1080" is accepted, while a
        // right edge of 1921 is refused.
        if (crop.right > task.SourceWidth || crop.bottom > task.SourceHeight) {
            return "--crop " + std::to_string(crop.left) + "," + std::to_string(crop.right) + "," +
                   std::to_string(crop.top) + "," + std::to_string(crop.bottom) + " lies outside the " +
                   std::to_string(task.SourceWidth) + "x" + std::to_string(task.SourceHeight) + " picture of " +
                   task.SourcePath;
        }
        WriteCrop(changed, crop.left, crop.right, crop.top, crop.bottom);
    }

    if (commandLine.hasClip) {
        // Checked only when the duration is known (greater than 0), and only for the start; an end
        // past the duration is not refused here. With a Duration of 60000000, a start of 60000000
        // is refused.
        if (task.Duration > 0 && commandLine.clipStartUs >= task.Duration) {
            return "--clip starts at " + FormatMicroseconds(commandLine.clipStartUs) + ", after the end of " +
                   task.SourcePath + " (" + FormatMicroseconds(task.Duration) + ")";
        }
    }

    changed.Status = TaskStatus::Ready;
    // The new bit rates make a new estimate; a clip's estimate is the clip's.
    changed.EstimatedSizeText = EstimatedSizeText(changed);
    // The clip is written after the estimate is computed and only once every check has passed.
    if (commandLine.hasClip) WriteClip(changed, commandLine.clipStartUs, commandLine.clipEndUs);
    // The only place task changes: all the edits arrive together or none do.
    task = std::move(changed);
    return {};
}

}  // namespace tessary
