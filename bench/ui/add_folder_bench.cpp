// tessary-add-folder-bench [--ours-only] [FILE_COUNT...]
//
// "Add Folder" on folders of small media files (500 and 5,000 files unless
// counts are given), timed beside the ffprobe program run once per file on
// the same files (on the first 500 of each folder: the time per file does
// not change with the count). Prints the time per file of each, the ratio,
// the CPU time per file (steadier than the wall time on a busy machine), and
// the longest time the window went without handling its events while it
// added. Each folder is added a second time with the task list kept for a
// restart after a crash, to show what keeping it costs. --ours-only leaves ffprobe out (for profiling). Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise; needs ffmpeg and
// ffprobe on the PATH.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/session.h"
#include "app/ui/task_list_keeper.h"
#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

constexpr int kPeerFiles = 500;

struct Result {
    std::size_t added = 0;
    double oursMs = 0;
    double cpuMs = 0;  // of the whole process, every thread
    double longestPauseMs = 0;
    double keptMs = 0;  // from the end of adding until the kept list is on disk
};

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Adds the folder to a new main window, with a timer that measures how long
// the window goes without turning its event loop; with keptList, the task
// list is kept there as the program keeps it.
Result AddFolderTimed(const fs::path& program, const fs::path& media, const fs::path& keptList = {}) {
    tessary::SetProgramFolder(program);
    tessary::Session session;
    tessary::MainWindow form(session);
    form.CheckLibraries = [] { return true; };
    if (!form.FormCreate()) return {};
    form.show();
    QCoreApplication::processEvents();
    std::unique_ptr<tessary::TaskListKeeper> keeper;
    if (!keptList.empty()) {
        keeper = std::make_unique<tessary::TaskListKeeper>(form, keptList.string());
        keeper->Start();
    }

    Result result;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        result.longestPauseMs = std::max(result.longestPauseMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer timer;
    const double cpuBefore = ProcessCpuMs();
    timer.start();
    sinceTick.start();
    tick.start();
    form.AddFolder(QString::fromStdString(media.string()));
    // The files are read in the background: the add is done when the last
    // row has its facts.
    while (form.ReadsPending() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    result.oursMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    result.cpuMs = ProcessCpuMs() - cpuBefore;
    result.longestPauseMs = std::max(result.longestPauseMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    result.added = form.list().roots().size();
    if (keeper) {
        timer.restart();
        keeper->SaveNowAndWait();
        result.keptMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool oursOnly = false;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ours-only") == 0) {
            oursOnly = true;
        } else {
            counts.push_back(std::max(1, std::atoi(argv[i])));
        }
    }
    if (counts.empty()) counts = {500, 5000};

    const fs::path work = fs::temp_directory_path() / ("tessary-add-folder-bench-" + std::to_string(::getpid()));
    const fs::path program = work / "program";
    fs::create_directories(program);
    fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "format.dat", program / "format.dat");

    // Three small originals, copied under many names.
    const fs::path originals[] = {work / "video.mp4", work / "sound.mp3", work / "clip.avi"};
    const std::string quiet = "ffmpeg -hide_banner -loglevel error -y ";
    if (!Run(quiet + "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine -t 1 -c:v mpeg4 -c:a aac -shortest " +
             Quoted(originals[0])) ||
        !Run(quiet + "-f lavfi -i sine -t 1 -c:a libmp3lame " + Quoted(originals[1])) ||
        !Run(quiet + "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 " + Quoted(originals[2]))) {
        std::cerr << "could not make the media files with ffmpeg\n";
        return 2;
    }

    bool allAdded = true;
    std::cout << "files | Add Folder ms/file (CPU ms/file) | ffprobe ms/file | ratio | longest pause of the window "
                 "(ms)\n";
    for (const int count : counts) {
        const fs::path media = work / ("media" + std::to_string(count));
        fs::create_directories(media);
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i) {
            const fs::path& original = originals[i % 3];
            const fs::path copy = media / ("file " + std::to_string(i) + original.extension().string());
            fs::copy_file(original, copy);
            files.push_back(copy);
        }

        const Result ours = AddFolderTimed(program, media);
        allAdded = allAdded && ours.added == files.size();
        const Result kept = AddFolderTimed(program, media, work / "state" / "task-list");

        double ffprobePerFile = 0;
        if (!oursOnly) {
            const int peers = std::min(count, kPeerFiles);
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < peers; ++i) {
                Run("ffprobe -v error -show_format -show_streams " + Quoted(files[static_cast<std::size_t>(i)]) +
                    " > /dev/null");
            }
            ffprobePerFile = static_cast<double>(timer.nsecsElapsed()) / 1e6 / peers;
        }
        const double oursPerFile = ours.oursMs / count;
        std::cout << count << " | " << oursPerFile << " (" << ours.cpuMs / count << ") | " << ffprobePerFile << " | "
                  << (ffprobePerFile > 0 ? oursPerFile / ffprobePerFile : 0) << " | " << ours.longestPauseMs
                  << "   (" << ours.added << " added)\n";
        std::cout << "  with the task list kept: " << kept.oursMs / count << " (" << kept.cpuMs / count
                  << ") ms/file, ratio to without " << kept.oursMs / ours.oursMs << ", longest pause "
                  << kept.longestPauseMs << " ms, list on disk " << kept.keptMs << " ms after the last file\n";
        fs::remove_all(media);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return allAdded ? 0 : 1;
}
