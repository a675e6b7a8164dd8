#pragma once

// What the tests that run the same tasks through the progress dialog and
// through tessary-convert share: a program folder with the tool, a catalogue
// of small profiles and the film clip; task rows built the way both front
// ends build them; the results each front end reports, per task.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/merge/merge_lists.h"
#include "convert/run/run_state.h"
#include "core/task_edits.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"
#include "profiles/catalogue.h"
#include "profiles/quick_parameters.h"
#include "program_runner.h"
#include "test_dir.h"

namespace run_fixtures {

namespace fs = std::filesystem;

// A small profile of the catalogue's layout.
inline std::string Profile(const std::string& extension, const std::string& name, const std::string& videoEncoder,
                           const std::string& audioEncoder, int width, int height) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<Product Id=\"1\" Extension=\"" + extension + "\" Kind=\"\" Icon=\"ICON\" Category=\"1\">\n"
           "\t<Name>" + name + "</Name>\n\t<Group>x</Group>\n\t<Description>test</Description>\n"
           "\t<SizeList>" + w + "*" + h + "</SizeList>\n\t<FrameRateList>25 fps</FrameRateList>\n"
           "\t<VideoBitrateList>200 kbps</VideoBitrateList>\n\t<AudioBitrateList>64 kbps</AudioBitrateList>\n"
           "\t<SampleRateList>22050 Hz</SampleRateList>\n\t<ChannelList>1 Channel Mono</ChannelList>\n"
           "\t<AudioEnclist>" + audioEncoder + "</AudioEnclist>\n\t<VideoEnclist>" + videoEncoder + "</VideoEnclist>\n"
           "\t<Defaults>\n\t<Width>" + w + "</Width>\n\t<x/>\n\t<Height>" + h + "</Height>\n"
           "\t<VideoBitrate>200000</VideoBitrate>\n\t<FrameRate>25000</FrameRate>\n"
           "\t<SampleRate>22050</SampleRate>\n\t<AudioBitrate>64000</AudioBitrate>\n"
           "\t<Channels>1</Channels>\n\t<Interpolation>0</Interpolation>\n"
           "\t<ResizeStyle>0</ResizeStyle>\n\t<Zoom>0</Zoom>\n\t<AudioEncoder>" + audioEncoder + "</AudioEncoder>\n"
           "\t<VideoEncoder>" + videoEncoder + "</VideoEncoder>\n\t</Defaults>\n</Product>\n";
}

constexpr const char* kProfileName = "Small MP4";

// The program folder of both front ends: tessary-convert, a catalogue of one
// small profile, the film clip a run of the window needs, and the sources.
class ProgramFolder {
public:
    ProgramFolder() {
        fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", dir_ / "tessary-convert");
        dir_.Write("format.dat", "<Products>\n" + Profile(".mp4", kProfileName, "x264", "aac", 96, 72) +
                                     "<Product End=\"true\"></Product>\n</Products>\n");
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "src");
        made_ = Make("data/oldfilm.dat", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-f", "avi",
                                          "-c:v", "mpeg4"});
        tessary::SetProgramFolder(dir_.path());
    }

    bool made() const { return made_; }
    const fs::path& path() const { return dir_.path(); }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // ffmpeg ARGS... into the folder; false when it failed.
    bool Make(const std::string& name, const std::vector<std::string>& arguments) {
        return convert_test::MakeMedia(dir_ / name, arguments, dir_.path());
    }
    // A clip of the given size and length, with sound unless silent.
    bool MakeClip(const std::string& name, int width, int height, double seconds, bool sound = true) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string length = std::to_string(seconds);
        std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=" + length};
        if (sound) {
            arguments.insert(arguments.end(),
                             {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=" + length});
        }
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        if (sound) arguments.insert(arguments.end(), {"-c:a", "aac", "-shortest"});
        return Make(name, arguments);
    }
    // A copy of a clip whose every picture is scrambled: it opens, its sound
    // decodes, its pictures never do.
    bool MakeDamaged(const std::string& name, const std::string& from) {
        return Make(name, {"-i", (dir_ / from).string(), "-c", "copy", "-bsf:v", "noise=amount=-1"});
    }

    convert_test::ProgramResult Convert(const std::vector<std::string>& arguments) const {
        return convert_test::RunProgram((dir_ / "tessary-convert").string(), arguments, dir_.path());
    }

private:
    TempDir dir_;
    bool made_ = false;
};

// The task row of a file as adding it to the list makes it, with the profile
// applied.
inline tessary::TTree FileRow(const std::string& path, const tessary::TFormat& profile, int index) {
    tessary::Probe probe;
    probe.Open(path);
    tessary::TTree task = tessary::NewTaskRecord(path, probe.Facts());
    probe.Close();
    tessary::ApplyProfileToTask(task, profile, index);
    return task;
}

// How one task came out, as a front end tells it.
struct Outcome {
    bool done = false;
    std::string reason;  // of a failed task
    bool operator==(const Outcome& other) const { return done == other.done && reason == other.reason; }
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << (outcome.done ? "done" : "failed: " + outcome.reason);
}

// The failure box of a run: task name -> reason, from the blocks under the
// general text (name, reason, warnings, one block a task).
inline std::map<std::string, std::string> FailureBox(const std::string& text) {
    std::map<std::string, std::string> reasons;
    std::size_t at = text.find("\n\n");
    while (at != std::string::npos) {
        const std::size_t begin = at + 2;
        const std::size_t end = text.find("\n\n", begin);
        const std::string block = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const std::size_t nameEnd = block.find('\n');
        const std::string name = block.substr(0, nameEnd);
        std::string reason;
        if (nameEnd != std::string::npos) {
            const std::size_t reasonEnd = block.find('\n', nameEnd + 1);
            reason = block.substr(nameEnd + 1, reasonEnd == std::string::npos ? std::string::npos
                                                                              : reasonEnd - nameEnd - 1);
        }
        reasons[name] = reason;
        at = end;
    }
    return reasons;
}

// The text of a JSON string value starting at the quote at `at`, with the
// escapes the progress lines use undone.
inline std::string JsonText(const std::string& line, std::size_t at) {
    std::string text;
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            text += line[i];
            continue;
        }
        const char escaped = line[++i];
        switch (escaped) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case 'u': {
                const unsigned code = static_cast<unsigned>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
                if (code < 0x80) {
                    text += static_cast<char>(code);
                } else if (code < 0x800) {
                    text += static_cast<char>(0xC0 | (code >> 6));
                    text += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    text += static_cast<char>(0xE0 | (code >> 12));
                    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: text += escaped;
        }
    }
    return text;
}

// The ends of the tasks in --progress json lines: task number -> outcome.
inline std::map<int, Outcome> JsonOutcomes(const std::string& lines) {
    std::map<int, Outcome> outcomes;
    for (const std::string& line : convert_test::Lines(lines)) {
        const bool finished = line.find("\"event\":\"task-finished\"") != std::string::npos;
        const bool failed = line.find("\"event\":\"task-failed\"") != std::string::npos;
        if (!finished && !failed) continue;
        const std::size_t task = line.find("\"task\":");
        if (task == std::string::npos) continue;
        Outcome outcome;
        outcome.done = finished;
        if (failed) {
            const std::size_t reason = line.find("\"reason\":");
            if (reason != std::string::npos) outcome.reason = JsonText(line, reason + 9);
        }
        outcomes[std::stoi(line.substr(task + 7))] = outcome;
    }
    return outcomes;
}

}  // namespace run_fixtures
