/*
 * Formats a probe's facts about a media file into the texts of the information dialog.
 * FormatMediaInfo is the entry point: it splits the path into a file name and a folder, then
 * passes each fact to its own small formatter. The video and audio fields stay empty when the file
 * lacks that stream, and InfoStreamText adds one line per stream. The creation time comes
 * separately from CreationTimeOf, which uses statx. Decimals get the locale's separator, and
 * unknown values read as fixed words such as "N/A" or "unknown".
 */
#include "edit/media_info.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "core/time_text.h"
#include "platform/media/probe.h"
#include "platform/text.h"

namespace tessary {
namespace {

// The locale's decimal separator in a number written with '.'.
std::string WithLocaleSeparator(std::string text) {
    const char separator = LocaleDecimalSeparator();
    for (char& c : text) {
        if (c == '.') c = separator;
    }
    return text;
}

// Empty when the text shows a fact that reads -1 (the file lacks the stream).
std::string UnlessNegative(std::string text) {
    // A '-' anywhere blanks the text: -1 gives "-1 Hz", which becomes empty. FormatMediaInfo
    // clamps to 0 first, so there an unknown rate reads "0 Hz".
    return text.find('-') == std::string::npos ? text : std::string();
}

}  // namespace

std::optional<FileCreationTime> CreationTimeOf(const std::string& path) {
    struct statx facts {};
    // With flags 0, a symbolic link is followed and its target's times are read. If the call
    // fails, for example on a missing file, the result is empty.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &facts) != 0) return std::nullopt;
    // The birth time is used only when statx reports it in stx_mask and it is nonzero. Otherwise
    // the inode change time is used.
    if ((facts.stx_mask & STATX_BTIME) != 0 && facts.stx_btime.tv_sec != 0) {
        return FileCreationTime{static_cast<std::time_t>(facts.stx_btime.tv_sec), FileTimeKind::Birth};
    }
    return FileCreationTime{static_cast<std::time_t>(facts.stx_ctime.tv_sec), FileTimeKind::StatusChange};
}

std::string InfoDurationText(std::int64_t durationUs) {
    return durationUs < 0 ? "N/A" : FormatMicroseconds(durationUs);
}

std::string InfoBitRateText(std::int64_t bitsPerSecond) {
    // Zero and negative rates both read "N/A kbps". Integer division truncates, so 1999 bps gives
    // "1 kbps".
    if (bitsPerSecond < 1) return "N/A kbps";
    return std::to_string(bitsPerSecond / 1000) + " kbps";
}

std::string InfoSizeText(std::int64_t bytes) {
    const double b = static_cast<double>(bytes);
    // The bounds are inclusive: exactly 1024 bytes reads "1024 Byte", while 1025 bytes reads "1.00
    // KB".
    if (bytes <= 1024) return std::to_string(bytes) + " Byte";
    if (bytes <= 1048576LL) return FixedText(b / 1024.0, 2) + " KB";
    if (bytes <= 1073741824LL) return FixedText(b / 1048576.0, 2) + " MB";
    return FixedText(b / 1073741824.0, 2) + " GB";
}

std::string InfoTimeText(std::time_t seconds) {
    std::tm local{};
    // If localtime_r cannot convert the time, the text is empty.
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d,%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::string InfoCodecText(const std::string& description) {
    // With no comma, find returns npos and substr keeps the whole description.
    return description.substr(0, description.find(','));
}

std::string InfoFrameRateText(int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) return {};
    // At most two decimals, no trailing zeros.
    const double hundredths = static_cast<double>(RoundHalfEven(100.0 * numerator / denominator));
    return WithLocaleSeparator(DecimalText(hundredths / 100.0)) + " fps";
}

std::string InfoAudioBitRateText(std::int64_t bitsPerSecond) {
    if (bitsPerSecond < 0) return "unknown";
    // Only negative rates read "unknown"; 0 reads "0 kbps". Fractions are kept, unlike in
    // InfoBitRateText.
    return WithLocaleSeparator(DecimalText(static_cast<double>(bitsPerSecond) / 1000.0)) + " kbps";
}

std::string InfoStreamText(const StreamFacts& stream) {
    std::string text;
    switch (stream.kind) {
    case StreamFacts::Kind::Video:
        text = stream.coverPicture ? "Cover picture: " : "Video: ";
        break;
    case StreamFacts::Kind::Audio:
        text = "Audio: ";
        break;
    case StreamFacts::Kind::Subtitle:
        text = "Subtitle: ";
        break;
    case StreamFacts::Kind::Other:
        text = "Data: ";
        break;
    }
    text += stream.codecName;
    if (stream.width > 0 && stream.height > 0) {
        text += ", " + std::to_string(stream.width) + " X " + std::to_string(stream.height);
    }
    // Channels and sample rate are added for any stream kind whenever they are positive.
    if (stream.channels > 0) text += ", " + std::to_string(stream.channels) + (stream.channels == 1 ? " channel" : " channels");
    if (stream.sampleRate > 0) text += ", " + InfoSampleRateText(stream.sampleRate);
    // Cover pictures get no bit-rate part. Other video and audio streams with a zero or negative
    // rate read "bit rate unknown", and video rates also go through the audio formatter.
    if (stream.kind == StreamFacts::Kind::Video || stream.kind == StreamFacts::Kind::Audio) {
        if (!stream.coverPicture) {
            text += stream.bitRateBps > 0 ? ", " + InfoAudioBitRateText(stream.bitRateBps) : ", bit rate unknown";
        }
    }
    if (!stream.language.empty()) text += ", language " + stream.language;
    if (!stream.title.empty()) text += ", title " + stream.title;
    return text;
}

std::string InfoSampleRateText(int hertz) {
    return UnlessNegative(std::to_string(hertz) + " Hz");
}

std::string InfoChannelsText(int channels) {
    return UnlessNegative(std::to_string(channels));
}

MediaInfoTexts FormatMediaInfo(const std::string& path, const MediaFacts& facts,
                               const std::optional<FileCreationTime>& created) {
    MediaInfoTexts t;
    const std::filesystem::path file(path);
    t.fileName = file.filename().string();
    std::error_code ignored;
    // If absolute fails, the path is empty, so the folder reads "/". A root folder that already
    // ends in '/' gets no second separator.
    std::filesystem::path folder = std::filesystem::absolute(file, ignored).parent_path();
    t.folder = folder.string();
    if (t.folder.empty() || t.folder.back() != '/') t.folder += '/';
    t.duration = InfoDurationText(facts.durationUs);
    t.bitRate = InfoBitRateText(facts.bitRateBps);
    // A negative, unknown size reads "0 Byte".
    t.size = InfoSizeText(facts.fileSizeBytes >= 0 ? facts.fileSizeBytes : 0);
    if (created) t.created = InfoTimeText(created->seconds);
    if (facts.hasVideo()) {
        t.videoCodec = InfoCodecText(facts.videoCodecText);
        t.pictureSize = std::to_string(facts.width) + " X " + std::to_string(facts.height) + " pixels";
        t.frameRate = InfoFrameRateText(facts.frameRateNum, facts.frameRateDen);
    }
    if (facts.hasAudio()) {
        // A sound stream that does not declare a fact (FLAC, Vorbis and Opus
        // in Matroska declare no bit rate) says so; only a missing stream
        // leaves the fields empty.
        t.audioCodec = InfoCodecText(facts.audioCodecText);
        t.audioBitRate = InfoAudioBitRateText(facts.audioBitRateBps);
        // Clamping to 0 makes an unknown rate read "0 Hz" and unknown channels read "0", not
        // empty.
        t.sampleRate = InfoSampleRateText(std::max(facts.sampleRate, 0));
        t.channels = InfoChannelsText(std::max(facts.channels, 0));
    }
    for (const StreamFacts& stream : facts.streams) t.streams.push_back(InfoStreamText(stream));
    return t;
}

}  // namespace tessary
