// Speed of the frame effects on 1280x720 frames, side by side with the
// nearest filter chain of the ffmpeg program on the same frames.
//
// Ours: ApplyFrameEffects on whole frames, one thread; the copy of a fresh
// source frame before each call is not timed.
//
// ffmpeg: `ffmpeg -threads 1 -filter_threads 1 -f rawvideo ... -vf FILTER
// -f null -` on the same frames, looped to the same count. Its time includes
// reading the raw file, process start and the null muxer, so a run with
// `-vf null` on the same input is subtracted: what is left is the filter
// chain alone. Each filter reads a raw file already in its own pixel format
// (yuv444p, gbrp or bgr24, converted from the same frames beforehand) so no
// format conversion is charged to it. A second ffmpeg figure starts from our
// bgr24 frames and so includes the conversions ffmpeg inserts around the
// filter (what it would cost ffmpeg to work on the frames the hook gets).
//
// Times are CPU times (ours: the thread's; ffmpeg: the child's user +
// system), which other work on the machine disturbs less than wall time.
//
// Every figure is the fastest of --repeats runs (default 3), ours and
// ffmpeg's alike: other work on the machine only ever adds time.
//
// --no-wide leaves out the AVX-512 paths, as on processors without them.
//
// Usage: tessary-effects-bench [--frames N] [--only NAME] [--size WxH] [--repeats N] [--no-wide]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../cpu_time.h"
#include "edit/frame_effects.h"
#ifdef TESSARY_HAVE_MEDIA
#include "edit/film_clip.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"
#endif

extern char** environ;

namespace {

using namespace tessary;
namespace fs = std::filesystem;

int kWidth = 1280;
int kHeight = 720;
constexpr int kDistinctFrames = 10;
int kRepeats = 3;

std::string SizeText() {
    return std::to_string(kWidth) + "x" + std::to_string(kHeight);
}

struct Times {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    bool ok = false;
};

// Runs a program, waits for it and returns its CPU and wall time.
Times RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Times times;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return times;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return times;
    times.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    times.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return times;
}

std::string Raw(const fs::path& folder, const std::string& format) {
    return (folder / ("frames_" + format + ".raw")).string();
}

Times RunFfmpegOnce(const fs::path& folder, const std::string& format, const std::string& filter, int frames) {
    const int loops = (frames + kDistinctFrames - 1) / kDistinctFrames - 1;
    return RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-filter_threads", "1",
                       "-filter_complex_threads", "1", "-threads", "1", "-stream_loop", std::to_string(loops),
                       "-f", "rawvideo", "-pix_fmt", format, "-s", SizeText(), "-r", "25", "-i",
                       Raw(folder, format), "-frames:v", std::to_string(frames), "-threads", "1", "-vf",
                       filter, "-f", "null", "-"});
}

// The fastest of a few runs: other work on the machine only ever adds time.
Times RunFfmpeg(const fs::path& folder, const std::string& format, const std::string& filter, int frames) {
    Times best;
    for (int run = 0; run < kRepeats; ++run) {
        const Times times = RunFfmpegOnce(folder, format, filter, frames);
        if (!times.ok) return times;
        if (!best.ok || times.cpuSeconds < best.cpuSeconds) best = times;
        // A slow chain dwarfs the disturbances; one run is enough.
        if (times.cpuSeconds > 5) break;
    }
    return best;
}

struct Case {
    const char* name;
    EffectSettings settings;
    const char* filter;  // the nearest ffmpeg chain
    const char* format;  // the pixel format the chain takes without conversion
};

std::vector<BgrBitmap> LoadFrames(const fs::path& folder) {
    std::ifstream in(Raw(folder, "bgr24"), std::ios::binary);
    std::vector<BgrBitmap> frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        BgrBitmap frame(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) in.read(reinterpret_cast<char*>(frame.Line(y)), kWidth * 3);
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 200;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) kRepeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-wide") == 0) effects::SetWideVectorsAllowed(false);
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &kWidth, &kHeight) != 2 || kWidth < 16 || kHeight < 16) {
                std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
                return 2;
            }
        }
    }
    if (frames < kDistinctFrames) frames = kDistinctFrames;

    const fs::path film = fs::path(TESSARY_SOURCE_DIR) / "data" / "oldfilm.dat";
    const fs::path folder = fs::temp_directory_path() / ("tessary-effects-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);

    // Source frames, then the same frames in each format a filter takes.
    const Times made = RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                                   "-i", "testsrc2=s=" + SizeText() + ":r=25", "-frames:v",
                                   std::to_string(kDistinctFrames), "-pix_fmt", "bgr24", "-f", "rawvideo",
                                   Raw(folder, "bgr24")});
    if (!made.ok) {
        std::fprintf(stderr, "could not make the test frames with the ffmpeg program\n");
        return 1;
    }
    for (const char* format : {"yuv444p", "gbrp"}) {
        RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                    "bgr24", "-s", SizeText(), "-i", Raw(folder, "bgr24"), "-pix_fmt", format, "-f", "rawvideo",
                    Raw(folder, format)});
    }
    const std::vector<BgrBitmap> sources = LoadFrames(folder);

    const std::string emboss =
        "convolution=0m='-2 -1 0 -1 1 1 0 1 2':1m='-2 -1 0 -1 1 1 0 1 2':2m='-2 -1 0 -1 1 1 0 1 2'";
    const std::string mosaic = "scale=iw/4:ih/4:flags=neighbor,scale=" + std::to_string(kWidth) + ":" +
                               std::to_string(kHeight) + ":flags=neighbor";
    const std::string levels = "colorlevels=romin=0.0392:gomax=0.9608:bomin=0.0196";
    const std::string oldFilm = "[in]format=gbrp[v];movie=" + film.string() +
                                ":loop=0,setpts=N/(25*TB),scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
                                ":flags=bilinear,format=gbrp[f];"
                                "[v][f]blend=all_mode=multiply:shortest=1,format=yuv444p,hue=s=0.34[out]";
    const std::string chain = "eq=brightness=0.078:contrast=1.3:saturation=1.16," + mosaic +
                              ",boxblur=2:2,unsharp=5:5:1.0:5:5:1.0," + emboss + ",noise=alls=32:allf=t+u," +
                              levels;
    const std::string chainFilm = "[in]" + chain + ",format=gbrp[v];movie=" + film.string() +
                                  ":loop=0,setpts=N/(25*TB),scale=" + std::to_string(kWidth) + ":" +
                                  std::to_string(kHeight) + ":flags=bilinear,format=gbrp[f];"
                                  "[v][f]blend=all_mode=multiply:shortest=1,format=yuv444p,hue=s=0.34[out]";
    const EffectSettings middle{.Brightness = 20, .Mosaic = 4, .Contrast = 30, .Saturation = 40, .Blur = 2,
                                .Sharpen = 2, .Emboss = 2, .Noise = 32, .Red = 10, .Green = -10, .Blue = 5};
    EffectSettings middleFilm = middle;
    middleFilm.OldFilm = 10;

    const std::vector<Case> cases = {
        {"brightness 20", {.Brightness = 20}, "eq=brightness=0.078", "yuv444p"},
        {"contrast 30", {.Contrast = 30}, "eq=contrast=1.3", "yuv444p"},
        {"saturation 40", {.Saturation = 40}, "eq=saturation=1.16", "yuv444p"},
        {"mosaic 4", {.Mosaic = 4}, mosaic.c_str(), "bgr24"},
        {"blur 2", {.Blur = 2}, "boxblur=2:2", "gbrp"},
        {"sharpen 2", {.Sharpen = 2}, "unsharp=5:5:1.0:5:5:1.0", "yuv444p"},
        {"emboss 2", {.Emboss = 2}, emboss.c_str(), "gbrp"},
        {"noise 32", {.Noise = 32}, "noise=alls=32:allf=t+u", "gbrp"},
        {"red/green/blue", {.Red = 10, .Green = -10, .Blue = 5}, levels.c_str(), "bgr24"},
        {"old film 10", {.OldFilm = 10}, oldFilm.c_str(), "gbrp"},
        {"chain, middle values", middle, chain.c_str(), "yuv444p"},
        {"chain + old film 10", middleFilm, chainFilm.c_str(), "yuv444p"},
    };

    FrameEffects effects;
#ifdef TESSARY_HAVE_MEDIA
    Probe probe;
    SetProgramFolder(TESSARY_SOURCE_DIR);
    const bool haveFilm = OpenFilmClip(probe);
    ProbeFilmTexture texture(probe);
    if (haveFilm) effects.SetFilm(&texture);
#else
    const bool haveFilm = false;
#endif
    std::printf("Frame effects on %dx%d, %d frames, one thread; fps from CPU time, best of %d runs.\n", kWidth,
                kHeight, frames, kRepeats);
    std::printf("Film texture: %s\n", haveFilm ? "data/oldfilm.dat through the media probe" : "none");
    std::printf("AVX-512 paths: %s\n\n", effects::WideVectorsInUse() ? "in use" : "not in use");
    std::printf("%-22s %9s %9s | %11s %7s | %13s %7s\n", "effect", "ours", "ours", "ffmpeg", "ratio",
                "ffmpeg", "ratio");
    std::printf("%-22s %9s %9s | %11s %7s | %13s %7s\n", "", "cpu fps", "wall fps", "filter only", "",
                "from bgr24", "");

    std::map<std::string, Times> nullRuns;
    auto nullRun = [&](const std::string& format) {
        auto found = nullRuns.find(format);
        if (found == nullRuns.end()) found = nullRuns.emplace(format, RunFfmpeg(folder, format, "null", frames)).first;
        return found->second;
    };
    auto ffmpegFps = [&](const std::string& format, const std::string& filter, char* text) {
        const Times run = RunFfmpeg(folder, format, filter, frames);
        const Times base = nullRun(format);
        const double seconds = run.cpuSeconds - base.cpuSeconds;
        if (!run.ok || !base.ok) {
            std::snprintf(text, 32, "failed");
            return 0.0;
        }
        if (seconds <= 0) {
            std::snprintf(text, 32, "noise");
            return 0.0;
        }
        const double fps = frames / seconds;
        std::snprintf(text, 32, "%.1f", fps);
        return fps;
    };

    BgrBitmap work(kWidth, kHeight);
    bool allFaster = true;
    double chainFps = 0;
    for (const Case& c : cases) {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
        effects.ScratchLines().Rebuild(c.settings.OldFilm, kWidth, effects.random());
        double cpu = 0, wall = 0;
        for (int run = 0; run < kRepeats; ++run) {
            double runCpu = 0, runWall = 0;
            for (int i = 0; i < frames; ++i) {
                work = sources[i % kDistinctFrames];
                const double cpuStart = bench::ThreadCpuSeconds();
                const auto wallStart = std::chrono::steady_clock::now();
                ApplyFrameEffects(work, 0, 0, kWidth, kHeight, c.settings, effects);
                runWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
                runCpu += bench::ThreadCpuSeconds() - cpuStart;
            }
            if (run == 0 || runCpu < cpu) cpu = runCpu;
            if (run == 0 || runWall < wall) wall = runWall;
        }
        const double ours = frames / cpu;
        char native[32], converted[32];
        const double theirs = ffmpegFps(c.format, c.filter, native);
        const double theirsConverted = ffmpegFps("bgr24", c.filter, converted);
        char ratio[16] = "-", ratioConverted[16] = "-";
        if (theirs > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", ours / theirs);
        if (theirsConverted > 0) std::snprintf(ratioConverted, sizeof ratioConverted, "%.2fx", ours / theirsConverted);
        std::printf("%-22s %9.1f %9.1f | %11s %7s | %13s %7s\n", c.name, ours, frames / wall, native, ratio,
                    converted, ratioConverted);
        std::fflush(stdout);
        if (theirs > 0 && ours < theirs) allFaster = false;
        if (std::string(c.name) == "chain, middle values") chainFps = ours;
    }
    for (const auto& [format, run] : nullRuns) {
        std::printf("\nffmpeg -vf null baseline (%s): %.2f s CPU for %d frames", format.c_str(), run.cpuSeconds,
                    frames);
    }
    std::printf("\n\nratio = our fps / ffmpeg fps (above 1: ours is faster).\n");
    if (only.empty()) {
        std::printf("Each effect at least as fast as its ffmpeg filter: %s\n", allFaster ? "yes" : "NO");
        std::printf("Chain with middle values at 60 fps or more on %s: %s (%.1f fps)\n", SizeText().c_str(),
                    chainFps >= 60 ? "yes" : "NO", chainFps);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
