#pragma once

// Runs programs for the tests of tessary-convert: the tool itself (a copy in a
// temporary program folder), ffmpeg to make sources and ffprobe to check
// outputs. Arguments go straight to exec, never through a shell.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace convert_test {

struct ProgramResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs program with arguments; standard input is /dev/null, standard output
// and error are collected through files in scratch (which must exist).
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& scratch) {
    static int counter = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
    const std::filesystem::path outPath = scratch / (".out-" + tag);
    const std::filesystem::path errPath = scratch / (".err-" + tag);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    ProgramResult result;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + program;
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// ffmpeg -y ARGS... OUTPUT, quietly; true when the file was made.
inline bool MakeMedia(const std::filesystem::path& output, std::vector<std::string> arguments,
                      const std::filesystem::path& scratch) {
    std::vector<std::string> all{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(output.string());
    const ProgramResult result = RunProgram("ffmpeg", all, scratch);
    return result.exitCode == 0 && std::filesystem::exists(output);
}

// A clip of the given length and picture size (H.264 and AAC), as phones and
// cameras write them; true when it was made.
inline bool MakeClip(const std::filesystem::path& output, double seconds, const std::string& size,
                     const std::filesystem::path& scratch) {
    const std::string length = std::to_string(seconds);
    return MakeMedia(output,
                     {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=" + length, "-f", "lavfi",
                      "-i", "sine=frequency=440:sample_rate=22050:duration=" + length, "-c:v", "libx264", "-preset",
                      "ultrafast", "-c:a", "aac"},
                     scratch);
}

// ffprobe facts: "format.format_name", "format.duration", "v.codec_name",
// "v.width", "v.height", "v.display_aspect_ratio", "a.codec_name",
// "a.sample_rate", "a.channels", ... ("v." the first video stream, "a." the
// first audio stream); "v.count" and "a.count" the number of such streams.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file,
                                                const std::filesystem::path& scratch) {
    std::map<std::string, std::string> facts;
    const auto read = [&](const std::vector<std::string>& selector, const std::string& prefix,
                          const std::string& entries) {
        std::vector<std::string> arguments{"-v", "error"};
        arguments.insert(arguments.end(), selector.begin(), selector.end());
        arguments.insert(arguments.end(), {"-show_entries", entries, "-of", "default=noprint_wrappers=1",
                                           file.string()});
        // Streams can be listed twice (inside their program as well, in an
        // MPEG transport stream): count distinct indices.
        std::set<std::string> indices;
        for (const std::string& line : Lines(RunProgram("ffprobe", arguments, scratch).out)) {
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = prefix + line.substr(0, equals);
            if (line.compare(0, equals, "index") == 0) indices.insert(line.substr(equals + 1));
            if (facts.count(key) == 0) facts[key] = line.substr(equals + 1);
        }
        return static_cast<int>(indices.size());
    };
    read({}, "format.", "format=format_name,duration,nb_streams");
    facts["v.count"] = std::to_string(read({"-select_streams", "v"}, "v.",
                                           "stream=index,codec_name,codec_tag_string,width,height,"
                                           "sample_aspect_ratio,display_aspect_ratio,avg_frame_rate"));
    facts["a.count"] = std::to_string(
        read({"-select_streams", "a"}, "a.", "stream=index,codec_name,sample_rate,channels"));
    return facts;
}

inline double Number(const std::map<std::string, std::string>& facts, const std::string& key) {
    const auto found = facts.find(key);
    if (found == facts.end() || found->second.empty() || found->second == "N/A") return -1;
    return std::atof(found->second.c_str());
}

inline std::string Text(const std::map<std::string, std::string>& facts, const std::string& key) {
    const auto found = facts.find(key);
    return found == facts.end() ? std::string() : found->second;
}

}  // namespace convert_test
