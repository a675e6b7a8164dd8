#pragma once

// The texts of the media information dialog, made from the probe's facts.
// The command line's --info prints the same texts.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

struct MediaFacts;
struct StreamFacts;

// Which of the file's times the information shows as its creation time.
enum class FileTimeKind { Birth, StatusChange };

struct FileCreationTime {
    std::time_t seconds = 0;  // since the epoch, UTC
    FileTimeKind kind = FileTimeKind::Birth;
};

// The file's birth time where the file system keeps one, else the time its
// inode last changed (which a copy or a download sets when the file is made).
// Empty when the file cannot be examined.
std::optional<FileCreationTime> CreationTimeOf(const std::string& path);

// The thirteen fields of the information dialog, top to bottom.
struct MediaInfoTexts {
    std::string fileName;
    std::string duration;
    std::string bitRate;
    std::string folder;         // ending with the separator
    std::string size;
    std::string created;
    std::string videoCodec;
    std::string pictureSize;
    std::string frameRate;
    std::string audioCodec;
    std::string audioBitRate;
    std::string sampleRate;
    std::string channels;
    // One line per stream of the file, in its order (InfoStreamText).
    std::vector<std::string> streams;
};

// The fields for the file at path with the probe's facts; created, when
// given, is the file's creation time.
MediaInfoTexts FormatMediaInfo(const std::string& path, const MediaFacts& facts,
                               const std::optional<FileCreationTime>& created);

// The single formatting rules.
std::string InfoDurationText(std::int64_t durationUs);      // "hh:mm:ss.fff" or "N/A"
std::string InfoBitRateText(std::int64_t bitsPerSecond);     // "1234 kbps" or "N/A kbps"
std::string InfoSizeText(std::int64_t bytes);                // "1024 Byte", "1.00 KB", ...
std::string InfoTimeText(std::time_t seconds);               // local time, "yyyy-mm-dd,hh:mm:ss"
std::string InfoCodecText(const std::string& description);   // up to the first comma
std::string InfoFrameRateText(int numerator, int denominator);  // "29.97 fps", "25 fps"
std::string InfoAudioBitRateText(std::int64_t bitsPerSecond);   // "128 kbps", "unknown" below 0
std::string InfoSampleRateText(int hertz);                   // "44100 Hz"; empty without audio
std::string InfoChannelsText(int channels);                  // "2"; empty without audio
// "Audio: aac, 2 channels, 48000 Hz, 128 kbps, language eng, title Director's
// comments"; a bit rate nobody states reads "bit rate unknown".
std::string InfoStreamText(const StreamFacts& stream);

}  // namespace tessary
