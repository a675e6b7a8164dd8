// The player panel's cost: from a click on Play to the first picture in the
// panel for a 1280x720 H.264 file, and the CPU that playing it costs, beside
// `mpv --vo=null` on the same file. Both run on one core (the process's
// affinity is set to one CPU before either starts). Goals: the click returns
// at once, the first picture within 0.3 s, playback in real time on one core.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/player/player.h"
#include "preview/seek_arithmetic.h"
#include "preview/ui/player_panel.h"

namespace {

// Adds user and system time from getrusage. With RUSAGE_SELF it covers every thread of this
// process. With RUSAGE_CHILDREN it covers only children already waited for, so the difference
// around std::system, which waits for mpv, is mpv's CPU alone.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keeps the Qt event loop running for about ms milliseconds, so the player's signals, timers and
// the panel's drawing go on while main waits. Each pass handles events for at most 5 ms, then
// sleeps 1 ms so the loop does not spin on the single core.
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
    // Core 0 is chosen, and the affinity is set before QApplication and the player exist. Threads
    // created later inherit it, and so does the mpv child started by std::system.
    CPU_SET(0, &one);
    // Only the first argument is looked at.
    const bool allCores = argc > 1 && std::string(argv[1]) == "--all-cores";
    if (!allCores) sched_setaffinity(0, sizeof one, &one);

    QApplication app(argc, argv);
    const double playSeconds = 8.0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tessary-player-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "hd.mp4";
    // The clip is made once and reused from the temp folder. It is 12 s long, which covers the 0.3
    // s warm-up plus 8 s of measured playback.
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

    // Ours: a click on the panel's Play, until the first picture is drawn
    // into its display of 280x209; then play on and count the CPU.
    QWidget window;
    window.resize(300, 310);
    tessary::Player player(tessary::AudioOutput::Null);
    if (!player.Ready()) return 1;
    tessary::PlayerPanelLayout layout;
    layout.display = QRect(9, 9, 280, 209);
    layout.position = QRect(12, 224, 84, 16);
    layout.slash = QRect(98, 224, 8, 16);
    layout.duration = QRect(108, 224, 84, 16);
    layout.slider = QRect(14, 246, 270, 18);
    layout.sliderMaximum = tessary::kPanelSliderMaximum;
    layout.playedBarFactor = tessary::kPanelPlayedBarFactor;
    layout.play = QRect(12, 268, 28, 28);
    layout.pause = QRect(44, 268, 28, 28);
    layout.stop = QRect(76, 268, 28, 28);
    layout.speaker = QRect(196, 277, 15, 12);
    layout.volume = QRect(214, 274, 72, 18);
    tessary::PlayerPanel panel(player, layout, &window);
    // QAbstractButton::click emits clicked synchronously on this thread. So the time read right
    // after click() includes all the work Play does before returning.
    QObject::connect(panel.playButton, &QToolButton::clicked, [&] { panel.Play(file.string()); });
    // As the main window does once a file is chosen.
    panel.playButton->setEnabled(true);
    window.show();
    constexpr int kRuns = 5;
    double clickSeconds[kRuns] = {};
    double openedSeconds[kRuns] = {};
    double firstPictureSeconds[kRuns] = {};
    // Each run stops the panel and pumps 200 ms so the stop settles, then times one click from a
    // stopped state.
    for (int run = 0; run < kRuns; ++run) {
        panel.Stop();
        Pump(200);
        bool opened = false;
        const auto connection = QObject::connect(&player, &tessary::Player::fileOpened, [&] { opened = true; });
        QElapsedTimer clock;
        clock.start();
        const int before = player.FramesRendered();
        panel.playButton->click();
        clickSeconds[run] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // A change in the rendered-frame count marks the first picture, with a 5 s limit.
        // openedSeconds is taken on the first pass after fileOpened fired, so it is only as exact
        // as one processEvents pass. It stays 0 if the signal never comes.
        while (player.FramesRendered() == before && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (opened && openedSeconds[run] == 0) openedSeconds[run] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
        firstPictureSeconds[run] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        // An unchanged count here means the 5 s limit ran out.
        if (player.FramesRendered() == before) {
            std::fprintf(stderr, "no picture within 5 s\n");
            return 1;
        }
    }
    // Starts a fresh playback. The 300 ms pump lets start-up pass, so the measured window holds
    // steady playback only.
    panel.Stop();
    panel.playButton->click();
    Pump(300);
    const int framesBefore = player.FramesRendered();
    const std::int64_t positionBefore = player.CurrentPosition();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    Pump(static_cast<int>(playSeconds * 1000));
    const double ourWall = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double ourCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    // Position change is divided by 1e6 to give seconds. played divided by ourWall near 1.0 means
    // real time.
    const double played = static_cast<double>(player.CurrentPosition() - positionBefore) / 1e6;
    const int frames = player.FramesRendered() - framesBefore;
    panel.Stop();

    // mpv on the same file and core, decoding and timing without showing.
    const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer mpvWall;
    mpvWall.start();
    const std::string mpv = "mpv --no-config --really-quiet --vo=null --ao=null --length=" +
                            std::to_string(playSeconds) + " \"" + file.string() + "\"";
    // --length stops mpv after playSeconds. A nonzero status, from a missing program or a failed
    // run, skips its lines below.
    const int status = std::system(mpv.c_str());
    const double theirWall = static_cast<double>(mpvWall.nsecsElapsed()) / 1e9;
    const double theirCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;

    std::printf("1280x720 H.264, 30 fps, %s\n", allCores ? "all cores" : "one core");
    // Sorts a copy of the kRuns samples, prints the median (index 2) and the slowest (index 4),
    // and returns the median. For example, 0.12, 0.30, 0.15, 0.14, 0.13 sort to 0.12 … 0.30,
    // giving a median of 0.14 and a slowest of 0.30.
    const auto line = [](const char* what, const double (&seconds)[kRuns]) {
        double sorted[kRuns];
        std::copy(std::begin(seconds), std::end(seconds), sorted);
        std::sort(std::begin(sorted), std::end(sorted));
        std::printf("  %-38s median %.3f s, slowest %.3f s\n", what, sorted[kRuns / 2], sorted[kRuns - 1]);
        return sorted[kRuns / 2];
    };
    std::printf("  Play clicked, %d times:\n", kRuns);
    line("the click returned", clickSeconds);
    line("the file reported open", openedSeconds);
    const double first = line("the first picture drawn in the panel", firstPictureSeconds);
    // Below 1 meets the goal; a median of 0.14 s gives 0.47.
    std::printf("  first picture / goal of 0.3 s: %.2f\n", first / 0.3);
    std::printf("  tessary panel: %.2f s played in %.2f s wall (%.2fx real time), %d pictures drawn, CPU %.2f s "
                "= %.0f%% of one core\n",
                played, ourWall, played / ourWall, frames, ourCpu, 100.0 * ourCpu / ourWall);
    if (status == 0) {
        std::printf("  mpv --vo=null: %.1f s played in %.2f s wall, CPU %.2f s = %.0f%% of one core\n", playSeconds,
                    theirWall, theirCpu, 100.0 * theirCpu / theirWall);
        // Compares CPU per second played, counting mpv as having played the full playSeconds. For
        // example, 2.4 s CPU over 8 s played is 0.30 for us, and 1.2 s over 8 s is 0.15 for mpv,
        // which prints 2.00.
        std::printf("  CPU per second played, tessary / mpv --vo=null: %.2f\n",
                    (ourCpu / played) / (theirCpu / playSeconds));
    } else {
        std::printf("  mpv --vo=null: not run (is the mpv program installed?)\n");
    }
    return 0;
}
