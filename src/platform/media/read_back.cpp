/*
 * Checks a finished task's output file against what the transcode reported writing, and turns a
 * failing check into a task error carrying the check's reason. When the check passes, a single
 * input converted whole that produced video is compared with where its pictures ended, and any
 * warning goes to the task log.
 */
#include "platform/media/read_back.h"

#include "platform/media/output_check.h"

namespace tessary::media {

void ReadBack(const std::string& outputPath, const std::vector<InputPlan>& inputs, const OutputPlan& plan,
              TranscodeResult& result, TaskLog& log, ReadGuard* guard) {
    ExpectedOutput expected;
    expected.video = result.wroteVideo;
    expected.audio = result.wroteAudio;
    // A converted length of zero or less is passed as -1, meaning unknown.
    expected.durationUs = result.convertedUs > 0 ? result.convertedUs : -1;
    expected.frameRateNum = result.frameRateNum;
    expected.frameRateDen = result.frameRateDen;
    const OutputCheckResult check = CheckOutput(outputPath, expected, guard);
    if (!check.ok) {
        result.finished = false;
        result.error = true;
        result.errorCode = 0;
        result.errorText = check.reason;
        return;
    }
    // One input, converted whole: its pictures should reach its stated end.
    if (plan.joinInputs || plan.durationUs > 0 || inputs.size() != 1 || !result.wroteVideo) return;
    const InputPlan& input = inputs.front();
    if (input.durationUs <= 0) return;
    // The expected span is the stated length less the seek: a 10 s input seeked to 2 s is compared
    // against 8 s of pictures.
    const std::int64_t seek = input.seekUs != kNoTime ? input.seekUs : 0;
    const std::string warning = InputEndWarning(input.durationUs - seek, result.picturesEndUs, result.frameRateNum,
                                                result.frameRateDen);
    if (!warning.empty()) log.Add(warning);
}

}  // namespace tessary::media
