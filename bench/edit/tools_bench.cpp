// Speed of the crop and effects dialogs' preview on a 1280x720 clip, on one
// core: each preview tick decodes two frames, refreshes and draws both
// picture boxes. The goal the preview must meet is the timer's pace of 20
// shown pictures per second; the figures are printed beside it with the
// ratio.
//
// The dialogs run for real (offscreen), with every effect at the middle of
// its range (the colour values at half their positive range) over the whole
// picture, and the shipped film clip for the old-film texture. Ticks are
// driven by hand, one after the other, so the figure is the most the dialog
// could show.
//
// Usage: tessary-tools-bench [--ticks N] [--all-cores]

#include <sched.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSlider>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "../cpu_time.h"
#include "core/task_record.h"
#include "edit/film_clip.h"
#include "edit/frame_effects.h"
#include "edit/ui/crop_dialog.h"
#include "edit/ui/effects_dialog.h"
#include "edit/ui/picture_box.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"

namespace {

using namespace tessary;
namespace fs = std::filesystem;

constexpr double kGoalFps = 20;

// Runs the ticks once dialog shows (inside its modal loop, which execute
// starts) and returns the ticks per second.
template <typename Dialog>
double TicksPerSecond(Dialog& dialog, int ticks, const std::function<void()>& prepare,
                      const std::function<void()>& execute) {
    double fps = 0;
    std::function<void()> measure = [&] {
        if (!dialog.isVisible()) {
            QTimer::singleShot(10, &dialog, measure);
            return;
        }
        prepare();
        // The timer stays on (the tick does its work only then) but never
        // fires by itself.
        dialog.previewTimer->start(100000000);
        dialog.OnPreviewTimer();  // warm: decoders and buffers
        const double start = bench::ProcessCpuSeconds();
        for (int i = 0; i < ticks; ++i) dialog.OnPreviewTimer();
        fps = ticks / std::max(bench::ProcessCpuSeconds() - start, 1e-9);
        dialog.reject();
    };
    QTimer::singleShot(10, &dialog, measure);
    execute();
    return fps;
}

void Report(const char* what, double fps) {
    std::printf("%-46s %7.1f pictures/s   goal %4.0f   ratio %.2f  %s\n", what, fps, kGoalFps, fps / kGoalFps,
                fps >= kGoalFps ? "keeps up" : "TOO SLOW");
}

}  // namespace

int main(int argc, char* argv[]) {
    int ticks = 100;
    bool allCores = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) ticks = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--all-cores") == 0) allCores = true;
    }
    if (!allCores) {
        // One core: the decoders and the effects share it.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const fs::path folder = fs::temp_directory_path() / "tessary-tools-bench";
    fs::create_directories(folder);
    const fs::path clip = folder / "clip-1280x720.mp4";
    if (!fs::exists(clip)) {
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                                    "-i testsrc2=size=1280x720:rate=25 -t 10 -c:v libx264 -preset veryfast \"" +
                                    clip.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cannot make %s with ffmpeg\n", clip.string().c_str());
            return 1;
        }
    }
    SetProgramFolder(TESSARY_SOURCE_DIR);  // the shipped data/oldfilm.dat
    Probe filmProbe;
    if (!OpenFilmClip(filmProbe)) {
        std::fprintf(stderr, "cannot open %s\n", FilmClipPath().string().c_str());
        return 1;
    }
    ProbeFilmTexture film(filmProbe);
    FrameEffects effects;
    effects.SetFilm(&film);

    TTree task;
    task.SourcePath = clip.string();
    task.HasVideo = true;
    std::printf("Preview ticks on a 1280x720 H.264 clip, %s, %d ticks each:\n",
                allCores ? "all cores" : "one core", ticks);

    CropDialog crop;
    const double cropFps = TicksPerSecond(crop, ticks, [] {}, [&] { crop.Execute(task, clip.string()); });
    Report("crop dialog, selection of the whole picture", cropFps);

    EffectsDialog effect(effects);
    auto middle = [&] {
        effect.PREVIEW_CHECK->setChecked(false);
        for (const EffectTab& tab : EffectTabs()) {
            QSlider* slider = effect.SliderOf(tab.setting);
            slider->setValue(tab.min < 0 ? tab.max / 2 : (tab.min + tab.max) / 2);
        }
        effect.PREVIEW_CHECK->setChecked(true);
    };
    auto run = [&] { effect.Execute(task, clip.string()); };
    double effectFps = TicksPerSecond(effect, ticks, middle, run);
    Report("effects dialog, every effect at a middle value", effectFps);

    auto noFilm = [&] {
        middle();
        effect.SliderOf(&EffectSettings::OldFilm)->setValue(0);
    };
    effectFps = TicksPerSecond(effect, ticks, noFilm, run);
    Report("effects dialog, the same without old film", effectFps);
    return 0;
}
