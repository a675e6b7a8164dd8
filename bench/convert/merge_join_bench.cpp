// tessary-merge-join-bench OUTPUT_FOLDER PART...
//
// Runs the merge join stage of a run on parts a first pass has written: a
// group row whose parts are listed as the run lists them, the join planned
// by QueueJoin (parts probed, copy or encode chosen) and converted. Prints
// the joined path. For the side-by-side timing in merge_join.sh against
// ffmpeg's concat demuxer.

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "convert/run/converter_queue.h"
#include "convert/run/merge_join.h"
#include "convert/run/part_probe.h"
#include "platform/media/converter.h"

namespace {

using namespace tessary;

class DoneObserver : public ConverterObserver {
public:
    void OnProgress(const TProgressInfo&) override {}
    void OnPreviewBitmap(const TPreviewInfo&) override {}
    void OnTerminate(const TTerminateInfo& info) override {
        std::lock_guard lock(mutex_);
        if (info.taskIndex >= 0) {
            ok_ = info.finished && !info.error;
            error_ = info.errorText;
        } else {
            done_ = true;
            ended_.notify_all();
        }
    }
    bool Wait(std::string& error) {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
        error = error_;
        return ok_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool ok_ = false;
    std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: tessary-merge-join-bench OUTPUT_FOLDER PART PART...\n";
        return 2;
    }
    PrepareConversionMemory();
    OutputContext context;
    context.outputFolder = argv[1];

    // The group row as the merge dialog and a profile leave it; its size is
    // the parts' (the first pass made them at the profile's).
    const auto first = ProbePartStreams(argv[2]);
    if (!first) {
        std::cerr << "cannot open " << argv[2] << "\n";
        return 1;
    }
    TaskList list;
    TTree group;
    group.SourcePath = group.OutputPath = group.Caption = "joined";
    group.IsMergeGroup = true;
    group.TaskId = TakeNextTaskId();
    group.ProfileName = "Bench";
    group.Status = TaskStatus::Waiting;
    group.OutputExt = std::filesystem::path(argv[2]).extension().string();
    group.Width = first->width;
    group.Height = first->height;
    group.VideoEncoder = "x264";
    group.AudioEncoder = "aac";
    group.AudioVolume = -1;
    list.AddRoot(group);

    RunState run;
    run.RunActive = true;
    run.MergeGroups.push_back({group.TaskId, std::vector<std::string>(argv + 2, argv + argc)});

    DoneObserver observer;
    Converter converter;
    converter.SetObserver(&observer);
    converter.SetPreviewBitmap(false);
    ConverterQueue queue(converter);
    if (QueueJoin(list, run, queue, context, ProbePartStreams) != JoinResult::Queued) {
        std::cerr << "the join was not queued: " << converter.LastError() << "\n";
        return 1;
    }
    const TOutputOptions output = converter.OutputOptions(0);
    if (output.OutVideoCodec != "copy" || output.OutAudioCodec != "copy") {
        std::cerr << "note: the parts do not fit together; the join encodes (" << output.OutVideoCodec << ", "
                  << output.OutAudioCodec << ")\n";
    }
    if (!converter.Start(1)) {
        std::cerr << "cannot start: " << converter.LastError() << "\n";
        return 1;
    }
    std::string error;
    const bool ok = observer.Wait(error);
    converter.Stop(true);
    converter.SetObserver(nullptr);
    if (!ok) {
        std::cerr << "join failed: " << error << "\n";
        return 1;
    }
    std::cout << output.OutFileName << "\n";
    return 0;
}
