#include "platform/media/stream_choice.h"

#include "platform/media/av_util.h"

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

int OpenInputFile(AVFormatContext** context, const std::string& path, const AVInputFormat* format) {
    AVDictionary* limits = nullptr;
    av_dict_set(&limits, "probesize", kProbeSizeBytes, 0);
    av_dict_set(&limits, "analyzeduration", kAnalyzeDurationUs, 0);
    const int result = avformat_open_input(context, LocalFileUrl(path).c_str(), format, &limits);
    av_dict_free(&limits);
    return result;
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
