/*
 * Answers --list-profiles and --info without converting anything. ListProfiles loads the catalogue
 * and writes each profile as one tab-separated line led by its index. Info probes each file under
 * a read deadline and prints its facts as label-value lines through PrintFacts, with a blank line
 * between files. A file that cannot be read is complained about and makes the status kSomeFailed,
 * but the remaining files are still read and printed.
 */
#include "convert/cli/info.h"

#include <iostream>

#include "convert/cli/complain.h"
#include "convert/cli/convert_setup.h"
#include "edit/media_info.h"
#include "platform/media/media_error.h"
#include "platform/media/probe.h"
#include "platform/media/probe_pool.h"
#include "platform/media/read_guard.h"
#include "platform/text.h"
#include "profiles/catalogue.h"

namespace tessary::cli {
namespace {

// The texts of the information dialog, through the same formatting, with a
// few more facts for scripts. A field the file does not have is left out.
void PrintFacts(const std::string& path, const MediaFacts& facts) {
    // The numeric fields below are built with std::to_string and are never empty, so they always
    // print, even as 0.
    auto line = [](const char* label, const std::string& value) {
        if (!value.empty()) std::cout << label << ": " << value << '\n';
    };
    const MediaInfoTexts info = FormatMediaInfo(path, facts, CreationTimeOf(path));
    line("File", path);
    line("File name", info.fileName);
    line("Folder", info.folder);
    line("Format", facts.formatName);
    line("Format description", facts.formatLongName);
    line("Duration", info.duration);
    line("Duration (microseconds)", std::to_string(facts.durationUs));
    line("Bit rate", info.bitRate);
    line("Size", info.size);
    // A negative size means the size is unknown, and it prints N/A rather than a negative count.
    line("Size (bytes)", facts.fileSizeBytes < 0 ? "N/A" : std::to_string(facts.fileSizeBytes));
    line("Created", info.created);
    line("Streams", std::to_string(facts.streamCount));
    line("Video streams", std::to_string(facts.videoStreamCount));
    line("Audio streams", std::to_string(facts.audioStreamCount));
    line("Subtitle streams", std::to_string(facts.subtitleStreamCount));
    // The video lines appear only for a file with video, and its bit rate and rotation only when
    // they are non-zero.
    if (facts.hasVideo()) {
        line("Video codec", info.videoCodec);
        line("Video", facts.videoCodecText);
        line("Picture size", info.pictureSize);
        line("Frame rate", info.frameRate);
        line("Pixel format", facts.pixelFormat);
        if (facts.videoBitRateBps > 0) line("Video bit rate", InfoBitRateText(facts.videoBitRateBps));
        if (facts.rotationDegrees != 0) line("Rotation", std::to_string(facts.rotationDegrees));
    }
    if (facts.hasAudio()) {
        line("Audio codec", info.audioCodec);
        line("Audio", facts.audioCodecText);
        line("Audio bit rate", info.audioBitRate);
        line("Sample rate", info.sampleRate);
        line("Channels", info.channels);
    }
    // Streams are numbered from 1 in the labels, while info.streams is indexed from 0.
    for (std::size_t i = 0; i < info.streams.size(); ++i) {
        line(("Stream " + std::to_string(i + 1)).c_str(), info.streams[i]);
    }
}

}  // namespace

int ListProfiles() {
    Catalogue catalogue;
    // LoadCatalogue has already complained about why the catalogue could not be loaded.
    if (!LoadCatalogue(catalogue)) return kSomeFailed;
    for (int k = 0; k < catalogue.size(); ++k) {
        const TFormat& p = catalogue.Profile(k);
        // The columns follow this order: index, category, name, extension, kind, encoders, size,
        // bit rates, frame rate, sample rate, channels.
        std::cout << k << '\t' << p.Category << '\t' << p.Name << '\t' << p.Extension << '\t' << p.Kind << '\t'
                  << p.VideoEncoder << '\t' << p.AudioEncoder << '\t' << p.Width << '\t' << p.Height << '\t'
                  << p.VideoBitrate << '\t' << p.AudioBitrate << '\t' << DecimalText(p.FrameRate) << '\t'
                  << p.SampleRate << '\t' << p.Channels << '\n';
    }
    return kAllFinished;
}

int Info(const std::vector<std::string>& files) {
    int status = kAllFinished;
    bool first = true;
    for (const std::string& path : files) {
        // A source that stops answering (a hung mount, a pipe nobody
        // writes to) is given up after the deadline.
        const ProbeOutcome read = ProbeWithDeadline(path, ReadDeadline());
        // Only the reason, plus its detail in parentheses when there is one, goes to standard
        // error; nothing of this file reaches standard output.
        if (!read.ok) {
            Complain(path + ": " + read.reason + (read.detail.empty() ? std::string() : " (" + read.detail + ")"));
            status = kSomeFailed;
            continue;
        }
        // The blank line goes before every printed file but the first, so files that fail leave no
        // extra gaps.
        if (!first) std::cout << '\n';
        first = false;
        PrintFacts(path, read.facts);
    }
    // The result is kAllFinished only if no file failed; an empty list also gives kAllFinished.
    return status;
}

}  // namespace tessary::cli
