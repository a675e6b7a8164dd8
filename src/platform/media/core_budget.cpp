/*
 * Works out how many cores a task claims and keeps count of the cores the running tasks hold. A
 * starting task's TaskCores result goes to CoreBudget::Take, and what Take returns is what Give
 * later hands back.
 */
#include "platform/media/core_budget.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tessary::media {

int TaskCores(const std::vector<InputPlan>& inputs, bool hasOutput, const OutputPlan& plan, int cores) {
    const bool picture =
        std::any_of(inputs.begin(), inputs.end(), [](const InputPlan& input) { return input.hasVideo; });
    // A task with no output, no picture in any input, or its picture dropped or copied, encodes no
    // video, so it claims a single core.
    if (!hasOutput || !picture || plan.noVideo || plan.video.copy) return 1;
    const AVCodec* encoder = plan.video.encoder;
    // When the plan names no video encoder, the encoder for the muxer's default video codec is
    // looked up.
    if (!encoder && plan.muxer && plan.muxer->video_codec != AV_CODEC_ID_NONE) {
        encoder = avcodec_find_encoder(plan.muxer->video_codec);
    }
    constexpr int kThreaded = AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS;
    return encoder && (encoder->capabilities & kThreaded) != 0 ? cores : 1;
}

void CoreBudget::Reset(int cores) {
    cores_ = std::max(cores, 0);
    busy_ = 0;
}

int CoreBudget::Take(int taskCores) {
    if (cores_ == 0) return 0;
    busy_ += taskCores;
    return taskCores;
}

}  // namespace tessary::media
