#include "platform/media/stream_choice.h"

namespace tessary::media {

namespace {

bool IsMovingPicture(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
           stream->codecpar->width > 0 && stream->codecpar->height > 0;
}

// av_find_best_stream ranks every picture stream, cover pictures too; a
// cover it prefers (one marked default beside a film that is not) gives way
// to the first moving picture.
int ChooseVideo(const AVFormatContext* input) {
    AVFormatContext* context = const_cast<AVFormatContext*>(input);
    const int best = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && IsMovingPicture(input->streams[best])) return best;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (IsMovingPicture(input->streams[i])) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void SetProbeLimits(AVDictionary** options) {
    av_dict_set(options, "probesize", kProbeSizeBytes, 0);
    av_dict_set(options, "analyzeduration", kAnalyzeDurationUs, 0);
}

InputStreams ChooseInputStreams(const AVFormatContext* input) {
    InputStreams choice;
    choice.video = ChooseVideo(input);
    // av_find_best_stream only reads the context; its parameter predates const.
    const int audio = av_find_best_stream(const_cast<AVFormatContext*>(input), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    choice.audio = audio >= 0 ? audio : -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            choice.subtitle = static_cast<int>(i);
            break;
        }
    }
    return choice;
}

}  // namespace tessary::media
