#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/media/media_error.h"

namespace tessary {

class ReadGuard;

// One stream of a file, in the file's order.
struct StreamFacts {
    enum class Kind { Video, Audio, Subtitle, Other };
    Kind kind = Kind::Other;
    std::string codecName;          // short name, e.g. "aac"
    // Stated by the stream, or worked out from the size and length the
    // container's tags give it; -1 = unknown.
    std::int64_t bitRateBps = -1;
    int channels = -1;              // audio
    int sampleRate = -1;            // audio
    int width = -1;                 // video, as stored
    int height = -1;
    std::string language;           // the "language" tag, e.g. "eng"; empty when none
    std::string title;              // the "title" tag
    bool coverPicture = false;      // a picture attached to an audio file
};

// What the probe tells about an open file. Facts of a stream that the file
// does not have read -1 (texts stay empty).
struct MediaFacts {
    // The length of the picture and sound a conversion reads: from the first
    // of their streams' starts to the last of their ends (subtitle and data
    // streams left out); -1 = unknown.
    std::int64_t durationUs = -1;
    std::int64_t bitRateBps = -1;   // overall bit rate; -1 = unknown
    std::int64_t fileSizeBytes = -1;
    std::string formatName;         // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    std::string formatLongName;     // e.g. "QuickTime / MOV"

    int streamCount = 0;
    int videoStreamCount = 0;       // cover pictures of audio files are not counted
    int audioStreamCount = 0;
    int subtitleStreamCount = 0;

    // First video stream.
    std::string videoCodecName;     // short name, e.g. "h264"
    std::string videoCodecText;     // the decoding library's description, e.g. "h264 (High) (avc1 / 0x31637661), yuv420p(...), ..."
    int width = -1;                 // upright (a rotated phone video reports its turned size), in stored pixels
    int height = -1;
    // The shape of one stored pixel of the upright picture as displayed
    // (width over height); 1:1 when the file states none. The displayed
    // picture is width * sampleAspectNum / sampleAspectDen wide.
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
    int frameRateNum = -1;
    int frameRateDen = -1;
    std::string pixelFormat;
    std::int64_t videoBitRateBps = -1;
    int rotationDegrees = 0;        // clockwise rotation applied for display: 0, 90, 180 or 270

    // First audio stream.
    std::string audioCodecName;
    std::string audioCodecText;
    std::int64_t audioBitRateBps = -1;
    int sampleRate = -1;
    int channels = -1;

    // Every stream, cover pictures and data streams too.
    std::vector<StreamFacts> streams;

    bool hasVideo() const { return videoStreamCount > 0; }
    bool hasAudio() const { return audioStreamCount > 0; }
};

// A media probe: the facts of one file and its video pictures one by one.
// It holds the file open from Open to Close (or the next Open). Opening
// reads only what is needed for the facts; the video decoder is opened when
// the first frame is asked for. One thread at a time.
class Probe {
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Opens path (closing any file open before). False when the file is no
    // media file FFmpeg can read; ErrorText() then says why. Reads of the
    // file (also later ones, until Close) ask guard whether to give up; the
    // guard must stay until then. Without one nothing can give them up.
    bool Open(const std::string& path, ReadGuard* guard = nullptr);
    void Close();
    bool IsOpen() const;
    const std::string& Path() const;
    const std::string& ErrorText() const;
    // The same with FFmpeg's code, as a value.
    MediaError Error() const;

    // Valid after a successful Open; all fields -1/empty otherwise.
    const MediaFacts& Facts() const;

    // Decodes the next picture of the first video stream. True when a picture
    // was decoded; false at the end of the stream (EndOfStream() is then set),
    // without a video stream, or when the stream cannot be decoded at all (no
    // decoder: EndOfStream() stays clear, and trying again will not help).
    // Damaged pictures are skipped.
    bool DecodeNextFrame();
    // Set when decoding ran past the end of the stream; cleared by SeekToStart.
    bool EndOfStream() const;
    // Back to the first picture. False when the file cannot seek.
    bool SeekToStart();

    // The last decoded picture, upright, as a 24-bit bitmap at its own
    // display size. False when no picture has been decoded yet.
    bool CopyPicture(BgrBitmap& bitmap) const;
    // The same, scaled to width x height.
    bool CopyPicture(BgrBitmap& bitmap, int width, int height) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessary
