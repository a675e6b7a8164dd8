// tessary-join-bench OUTPUT_FOLDER PART...
//
// Joins the parts into one file the way the merge join stage does: one
// converter task whose inputs are the parts, built from a working record
// with "copy" encoders in the final pass. Prints the written path. For the
// side-by-side timing in run.sh against ffmpeg's concat demuxer.

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "core/task_record.h"
#include "convert/output_options.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"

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
        std::cerr << "usage: tessary-join-bench OUTPUT_FOLDER PART PART...\n";
        return 2;
    }
    OutputContext context;
    context.outputFolder = argv[1];
    context.pass = Pass::Final;

    DoneObserver observer;
    Converter converter;
    converter.SetObserver(&observer);
    converter.SetPreviewBitmap(false);

    TTree record;
    int index = -1;
    for (int i = 2; i < argc; ++i) {
        record.SourcePath = record.OutputPath = argv[i];
        const TInputOptions input = BuildInputOptions(record, context.clipMode);
        if (index < 0) {
            index = converter.AddTask(argv[i], input);
            if (index < 0) {
                std::cerr << "cannot open " << argv[i] << ": " << converter.LastError() << "\n";
                return 1;
            }
        } else if (!converter.AddInputFile(index, argv[i], input)) {
            std::cerr << "cannot add " << argv[i] << ": " << converter.LastError() << "\n";
            return 1;
        }
    }
    // The group's record as the join stage fills it: the group's own
    // extension and size, "copy" encoders, an explicit aspect so no padding.
    // The group's size is the profile's; the parts were made at it.
    Probe probe;
    if (!probe.Open(argv[2])) {
        std::cerr << "cannot open " << argv[2] << ": " << probe.ErrorText() << "\n";
        return 1;
    }
    record.Width = probe.Facts().width;
    record.Height = probe.Facts().height;
    probe.Close();
    record.OutputPath = "joined";
    record.OutputExt = std::filesystem::path(argv[2]).extension().string();
    record.ProfileName.clear();
    record.StatusText = kStatusReady;
    record.AspectRatio = "1";
    record.AudioVolume = -1;
    record.VideoEncoder = "copy";
    record.AudioEncoder = "copy";
    const auto output = BuildOutputOptions(record, context);
    if (!output || !converter.SetOutputFile(index, *output)) {
        std::cerr << "output refused: " << converter.LastError() << "\n";
        return 1;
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
    std::cout << output->OutFileName << "\n";
    return 0;
}
