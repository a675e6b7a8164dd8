// tessary-add-folder-bench [FILE_COUNT]
//
// "Add Folder" on a folder of small media files, timed beside the ffprobe
// program run once per file on the same files. Prints the time per file of
// each and the ratio. Runs on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise; needs ffmpeg and ffprobe on the PATH.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    const fs::path work = fs::temp_directory_path() / ("tessary-add-folder-bench-" + std::to_string(::getpid()));
    const fs::path program = work / "program";
    const fs::path media = work / "media";
    fs::create_directories(program);
    fs::create_directories(media);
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
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const fs::path& original = originals[i % 3];
        const fs::path copy = media / ("file " + std::to_string(i) + original.extension().string());
        fs::copy_file(original, copy);
        files.push_back(copy);
    }

    tessary::SetProgramFolder(program);
    tessary::TForm1 form;
    form.CheckLibraries = [] { return true; };
    if (!form.FormCreate()) return 2;
    form.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    form.AddFolder(QString::fromStdString(media.string()));
    const double oursMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const auto added = form.list().roots().size();

    timer.restart();
    int probed = 0;
    for (const fs::path& file : files) {
        if (Run("ffprobe -v error -show_format -show_streams " + Quoted(file) + " > /dev/null")) ++probed;
    }
    const double ffprobeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    std::cout << "files:                  " << count << " (" << added << " added, " << probed
              << " read by ffprobe)\n";
    std::cout << "Add Folder per file:    " << oursMs / count << " ms\n";
    std::cout << "ffprobe per file:       " << ffprobeMs / count << " ms\n";
    std::cout << "ratio Add Folder/ffprobe: " << (ffprobeMs > 0 ? oursMs / ffprobeMs : 0) << "\n";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return added == files.size() ? 0 : 1;
}
