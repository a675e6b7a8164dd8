// The player panel's cost: from Play to the first picture for a 1280x720
// H.264 file, and the CPU that playing it costs, beside `mpv --vo=null` on
// the same file. Both run on one core (the process's affinity is set to one
// CPU before either starts). Goals: the first picture within 0.3 s, playback
// in real time on one core.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/player/player.h"

namespace {

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // One core for everything measured here.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    const bool allCores = argc > 1 && std::string(argv[1]) == "--all-cores";
    if (!allCores) sched_setaffinity(0, sizeof one, &one);

    QApplication app(argc, argv);
    const double playSeconds = 8.0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tessary-player-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "hd.mp4";
    if (!std::filesystem::exists(file)) {
        const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                 "testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440 -t 12 "
                                 "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest \"" +
                                 file.string() + "\"";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "cannot make the test file\n");
            return 1;
        }
    }

    // Ours: Play into a panel of 280x209 until the first picture is drawn,
    // then play on and count the CPU.
    QWidget panel;
    panel.resize(280, 209);
    panel.show();
    tessary::Player player(tessary::AudioOutput::Null);
    if (!player.Ready()) return 1;
    double firstPictureSeconds[3] = {};
    for (double& seconds : firstPictureSeconds) {
        player.Stop(tessary::StopMode::Wait);
        QElapsedTimer clock;
        clock.start();
        const int before = player.FramesRendered();
        if (!player.Open(file.string(), &panel, tessary::StartMode::Playing)) return 1;
        while (player.FramesRendered() == before && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    player.Stop(tessary::StopMode::Wait);
    player.Open(file.string(), &panel, tessary::StartMode::Playing);
    Pump(300);
    const int framesBefore = player.FramesRendered();
    const std::int64_t positionBefore = player.CurrentPosition();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    Pump(static_cast<int>(playSeconds * 1000));
    const double ourWall = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double ourCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double played = static_cast<double>(player.CurrentPosition() - positionBefore) / 1e6;
    const int frames = player.FramesRendered() - framesBefore;
    player.Stop(tessary::StopMode::Wait);

    // mpv on the same file and core, decoding and timing without showing.
    const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer mpvWall;
    mpvWall.start();
    const std::string mpv = "mpv --no-config --really-quiet --vo=null --ao=null --length=" +
                            std::to_string(playSeconds) + " \"" + file.string() + "\"";
    const int status = std::system(mpv.c_str());
    const double theirWall = static_cast<double>(mpvWall.nsecsElapsed()) / 1e9;
    const double theirCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;

    std::printf("1280x720 H.264, 30 fps, %s\n", allCores ? "all cores" : "one core");
    std::printf("  Play to first picture in the panel: %.3f s, %.3f s, %.3f s (goal 0.3 s)\n", firstPictureSeconds[0],
                firstPictureSeconds[1], firstPictureSeconds[2]);
    std::printf("  tessary panel: %.2f s played in %.2f s wall (%.2fx real time), %d pictures drawn, CPU %.2f s "
                "= %.0f%% of one core\n",
                played, ourWall, played / ourWall, frames, ourCpu, 100.0 * ourCpu / ourWall);
    if (status == 0) {
        std::printf("  mpv --vo=null: %.1f s played in %.2f s wall, CPU %.2f s = %.0f%% of one core\n", playSeconds,
                    theirWall, theirCpu, 100.0 * theirCpu / theirWall);
        std::printf("  CPU per second played, tessary / mpv --vo=null: %.2f\n",
                    (ourCpu / played) / (theirCpu / playSeconds));
    } else {
        std::printf("  mpv --vo=null: not run (is the mpv program installed?)\n");
    }
    return 0;
}
