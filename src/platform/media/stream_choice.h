#pragma once

// Internal to the media layer: which streams of an input are read, and how
// far into a file FFmpeg looks to find them. The probe, the converter and the
// read-back check all open and choose through here, so that the facts shown
// describe the streams that are converted.

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace tessary::media {

// How far avformat_find_stream_info reads, in bytes and in microseconds of
// the file. Wide enough for sound that starts seconds after the picture (FLV
// from video sites creates such a stream only at its first packet).
inline constexpr const char* kProbeSizeBytes = "10000000";
inline constexpr const char* kAnalyzeDurationUs = "10000000";

// avformat_open_input of the local file path with the limits above, into
// *context: the caller's, allocated with its interrupt callback (or nullptr),
// freed by FFmpeg when the open fails. format forces a demuxer; nullptr
// detects one. FFmpeg's code.
int OpenInputFile(AVFormatContext** context, const std::string& path, const AVInputFormat* format = nullptr);

// Stream indexes of an input, -1 for none.
struct InputStreams {
    int video = -1;     // a moving picture: never a cover picture, never without a size
    int audio = -1;
    int subtitle = -1;  // the first subtitle stream
};

// The streams a conversion reads, after avformat_find_stream_info. Picture
// and sound are chosen the way FFmpeg's av_find_best_stream ranks them: a
// stream the file marks as default and not for the hearing or visually
// impaired first, then one whose frames were seen, then the higher bit rate,
// then the earlier one. A sound stream without channels or rate is never
// chosen, nor a cover picture.
InputStreams ChooseInputStreams(const AVFormatContext* input);

}  // namespace tessary::media
