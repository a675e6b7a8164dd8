#include "convert/output_options.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/program_folder.h"
#include "platform/text.h"

namespace tessary {
namespace {

// Extensions, without their dot, of files whose video streams are ignored
// (cover pictures of songs). A substring test on this one text.
constexpr std::string_view kAudioExtensions = "aac ac3 mp2 mp3 wav wma mka au aiff flac";

// Picture sizes the H.263 encoder takes.
constexpr std::array<std::string_view, 5> kH263Sizes = {"128x96", "176x144", "352x288", "704x576",
                                                         "1408x1152"};

constexpr const char* kCrLf = "\r\n";

// The 64-bit record fields narrowed to the converter's 32-bit ones; values
// beyond the range saturate instead of wrapping into a different setting.
std::int32_t To32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string NormalisedEncoder(const std::string& name) {
    if (EqualsIgnoreCase(name, "Default")) return {};
    return ToLowerAscii(name);
}

void MapVideoEncoder(const std::string& encoder, TOutputOptions& out) {
    if (encoder == "divx") {
        out.OutVideoCodec = "mpeg4";
        out.OutVideoTag = "DIVX";
    } else if (encoder == "xvid") {
        out.OutVideoCodec = "libxvid";
    } else if (encoder == "wmv3") {
        out.OutVideoCodec = "wmv2";
    } else if (encoder == "x264" || encoder == "h264") {
        out.OutVideoCodec = "libx264";
        out.OutVideoPreset = "libx264-default";
    } else {
        out.OutVideoCodec = encoder;
    }
}

std::string MappedAudioEncoder(const std::string& encoder) {
    if (encoder == "aac") return "libfaac";
    if (encoder == "mp3") return "libmp3lame";
    if (encoder == "mp2a") return "mp2";
    if (encoder == "wma7") return "wmav2";
    return encoder;  // "ac3", "flac" and every other name stay as they are
}

// H.263 takes five picture sizes and narrow-band audio; anything else in a
// 3GP container becomes MPEG-4 video with AAC audio.
void ApplyH263Rule(TOutputOptions& out) {
    bool h263Size = false;
    for (const auto size : kH263Sizes) h263Size = h263Size || out.OutFrameSize == size;
    if (out.OutVideoCodec != "mpeg4" && !h263Size) {
        out.OutVideoCodec = "mpeg4";
        out.OutAudioCodec = "libfaac";
        out.OutAudioBitrate = 128000;
        out.OutSampleRate = 44100;
    }
    if (out.OutVideoCodec != "mpeg4") {
        out.OutChannels = 1;
        out.OutSampleRate = 8000;
        if (out.OutAudioBitrate > 12200) out.OutAudioBitrate = 12200;
    }
}

// The per-container rules: the first row whose condition holds applies and
// the rest are skipped. May change ext (the RealMedia rows).
void ApplyContainerRules(const TTree& task, std::string& ext, TOutputOptions& out) {
    const std::string& video = task.VideoEncoder;
    const std::string& audio = task.AudioEncoder;
    if (ext == ".flv" || ext == ".swf") {
        if (out.OutSampleRate != 11025 && out.OutSampleRate != 22050 && out.OutSampleRate != 44100) {
            out.OutSampleRate = 22050;
        }
    } else if (ext == ".ogg") {
        // Left to the muxer's defaults.
    } else if (Contains(task.ProfileName, "PSP") || Contains(task.ProfileName, "PS3")) {
        out.OutFormat = "psp";
    } else if (ext == ".mp4" && video.empty()) {
        if (task.OutputKind == "PS3 ") out.OutFormat = "psp";
    } else if (ext == ".rm10") {
        out.OutVideoCodec = "rv10";
        ext = "_rv10.rm";
    } else if (ext == ".rm20") {
        out.OutVideoCodec = "rv20";
        ext = "_rv20.rm";
    } else if (ext == ".mp4" && audio.empty()) {
        out.OutAudioCodec = "libfaac";
    } else if (ext == ".wmv") {
        out.OutVideoCodec = video.empty() ? "wmv2" : video;
        out.OutAudioCodec = audio.empty() ? "wmav2" : audio;
    } else if (ext == ".mkv") {
        out.OutVideoCodec = "libx264";
        out.OutVideoPreset = "libx264-default";
    } else if (ext == ".wma") {
        out.OutNoVideo = true;
        out.OutAudioCodec = "wmav2";
    } else if (ext == ".asf") {
        // Left to the muxer's defaults.
    } else if (ext == ".3gp" || ext == ".3g2") {
        ApplyH263Rule(out);
    } else if (ext == ".mpg") {
        if (task.OutputKind == "mpg1" || task.OutputKind == "MPG1") {
            out.OutVideoCodec = "mpeg1video";
        } else if (task.OutputKind == "mpg2" || task.OutputKind == "MPG2") {
            out.OutVideoCodec = "mpeg2video";
        }
    }
}

// Fits a picture of the given displayed shape (width over height, as the
// player shows it: a stored size with non-square pixels is not its shape)
// into width x height of square pixels with its shape kept: the picture is
// scaled down on one side and the rest becomes black bars of even height (or
// width). width and height become the scaled size.
void FitByPadding(double shape, std::int64_t& width, std::int64_t& height, TOutputOptions& out) {
    if (width <= 0 || height <= 0) return;
    out.OutAspect = DecimalText(static_cast<double>(width) / static_cast<double>(height));
    // Without a source size the shape is unknown: the picture is only scaled.
    if (!(shape > 0) || !std::isfinite(shape)) return;

    bool letterbox = false;
    std::int64_t spare = 0;
    const auto letterboxed = [&] { return RoundHalfEven(static_cast<double>(width) / shape); };
    const auto pillarboxed = [&] { return RoundHalfEven(static_cast<double>(height) * shape); };
    if (shape > 1) {
        const std::int64_t h = letterboxed();
        if (h <= height) {
            letterbox = true;
            spare = height - h;
        } else {
            spare = width - pillarboxed();
        }
    } else {
        const std::int64_t w = pillarboxed();
        if (w <= width) {
            spare = width - w;
        } else {
            letterbox = true;
            spare = height - letterboxed();
        }
    }

    // Each bar even, so that 4:2:0 chroma lines up with the picture.
    const std::int64_t pad = 2 * ((spare / 2) / 2);
    const std::int32_t bar = To32(pad);
    if (letterbox) {
        out.OutPadTop = out.OutPadBottom = bar;
        out.OutPadLeft = out.OutPadRight = 0;
        height -= 2 * pad;
    } else {
        out.OutPadLeft = out.OutPadRight = bar;
        out.OutPadTop = out.OutPadBottom = 0;
        width -= 2 * pad;
    }
    out.OutPadColor = 0x000000;
    if (width > 0 && height > 0) out.OutFrameSize = SizeText(width, height);
}

// The file-name part of a path without its extension. Only the name is taken,
// so a base path can never move the output out of its folder.
std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().stem().string();
}

// An extension never carries a folder part into the output name.
std::string SafeExtension(std::string ext) {
    for (auto& c : ext) {
        if (c == '/') c = '_';
    }
    return ext;
}

// Whether a file, a folder or a link (even a dangling one) holds the name.
// A name that cannot be examined (a folder without search permission) counts
// as free: every other name would fail the same way, and attaching the output
// then refuses it, since the converter never opens an existing file.
bool NameTaken(const std::string& name) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(name, error);
    if (error) return false;
    return std::filesystem::exists(status);
}

// base + tail, with base shortened (at a character boundary of its UTF-8)
// where the whole would be longer than a file name in folder may be: a source
// whose name is near that limit still gets an output.
std::string FittingName(const std::string& folder, const std::string& base, const std::string& tail) {
    long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    const auto room = static_cast<std::size_t>(limit);
    if (base.size() + tail.size() <= room || tail.size() >= room) return base + tail;
    std::size_t keep = room - tail.size();
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return base.substr(0, keep) + tail;
}

}  // namespace

std::string ConverterFrameRate(double framesPerSecond) {
    // The NTSC family as the exact ratios devices and players expect.
    static constexpr struct {
        double rounded;
        const char* exact;
    } kNtsc[] = {{23.976, "24000/1001"}, {29.97, "30000/1001"}, {59.94, "60000/1001"},
                 {47.952, "48000/1001"}, {119.88, "120000/1001"}};
    for (const auto& rate : kNtsc) {
        if (std::abs(framesPerSecond - rate.rounded) < 0.005) return rate.exact;
    }
    return DecimalText(framesPerSecond);
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string FreeOutputName(const std::string& folder, const std::string& base, const std::string& ext) {
    std::string name = folder + FittingName(folder, base, "_(new)" + ext);
    for (std::int64_t n = 1; NameTaken(name); ++n) {
        name = folder + FittingName(folder, base, "_(new_" + std::to_string(n) + ")" + ext);
    }
    return name;
}

void SetClipTimes(TOutputOptions& out, const TTree& task, ClipMode clipMode) {
    if (!task.HasClip) return;
    if (clipMode == ClipMode::Accuracy) out.OutStartTime = task.ClipStart;
    out.OutDuration = task.ClipEnd - task.ClipStart;
}

TInputOptions BuildInputOptions(const TTree& task, ClipMode clipMode) {
    TInputOptions in;
    std::string ext = ToLowerAscii(std::filesystem::path(task.SourcePath).extension().string());
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    if (!ext.empty() && Contains(kAudioExtensions, ext)) in.InExtraOptions = "vn=1";
    if (task.HasClip && clipMode == ClipMode::Speed) in.InStartTime = task.ClipStart;
    return in;
}

std::optional<TOutputOptions> BuildOutputOptions(TTree& task, const OutputContext& context) {
    if (task.ProfileName == kStatusNone || task.Status == TaskStatus::Done) return std::nullopt;

    TOutputOptions out;
    std::int64_t width = task.Width;
    std::int64_t height = task.Height;

    out.OutJoinInputs = context.pass == Pass::Final;
    out.OutUserTag = task.TaskId;
    std::string ext = ToLowerAscii(task.OutputExt);
    if (task.Channels > 0) out.OutChannels = task.Channels;
    if (task.AudioVolume != -1) out.OutVolume = task.AudioVolume;
    if (task.SampleRate > 0) out.OutSampleRate = To32(task.SampleRate);
    if (width > 0 && height > 0) out.OutFrameSize = SizeText(width, height);
    if (task.FrameRate > 0) out.OutFrameRate = ConverterFrameRate(task.FrameRate);
    if (!task.AspectRatio.empty() && task.AspectRatio != "Auto") out.OutAspect = task.AspectRatio;
    if (task.VideoBitrate > 0) out.OutVideoBitrate = To32(task.VideoBitrate);
    if (task.AudioBitrate > 0) out.OutAudioBitrate = To32(task.AudioBitrate);

    task.VideoEncoder = NormalisedEncoder(task.VideoEncoder);
    task.AudioEncoder = NormalisedEncoder(task.AudioEncoder);
    if (!task.VideoEncoder.empty()) MapVideoEncoder(task.VideoEncoder, out);
    if (!task.AudioEncoder.empty()) out.OutAudioCodec = MappedAudioEncoder(task.AudioEncoder);

    ApplyContainerRules(task, ext, out);

    // Crop lines name the margins cut from the source picture, in its stored
    // pixels; the picture that is fitted below is the kept rectangle as it is
    // displayed.
    std::int64_t sourceWidth = task.SourceWidth;
    std::int64_t sourceHeight = task.SourceHeight;
    if (task.HasCrop) {
        out.OutExtraOptions = "croptop=" + std::to_string(task.CropTop) + kCrLf +
                              "cropbottom=" + std::to_string(std::int64_t{task.SourceHeight} - task.CropBottom) +
                              kCrLf + "cropleft=" + std::to_string(task.CropLeft) + kCrLf +
                              "cropright=" + std::to_string(std::int64_t{task.SourceWidth} - task.CropRight) +
                              kCrLf;
        sourceWidth = std::int64_t{task.CropRight} - task.CropLeft;
        sourceHeight = std::int64_t{task.CropBottom} - task.CropTop;
    }

    if (width + height == 0) {
        out.OutNoVideo = true;
    } else if (task.AspectRatio.empty() || task.AspectRatio == "Auto") {
        const double shape = sourceWidth > 0 && sourceHeight > 0
                                 ? static_cast<double>(sourceWidth) * SourcePixelAspect(task) / static_cast<double>(sourceHeight)
                                 : 0.0;
        FitByPadding(shape, width, height, out);
    }

    std::string folder;
    std::string base;
    if (task.IsMergeGroup) {
        folder = context.mergeFolder.empty() ? DefaultFolderPath(DefaultFolder::Merge) : context.mergeFolder;
        folder = WithTrailingSeparator(folder);
        base = "Merge_Temp";
    } else {
        if (context.outputFolder.empty()) {
            folder = WithTrailingSeparator(DefaultFolderPath(DefaultFolder::Output));
        } else {
            folder = WithTrailingSeparator(context.outputFolder);
        }
        base = BaseName(task.OutputPath);
    }
    out.OutFileName = FreeOutputName(folder, base, SafeExtension(ext));

    SetClipTimes(out, task, context.clipMode);
    out.OutNoSubtitles = true;

    if (context.pass == Pass::Final) {
        if (task.Width > 0 && task.Height > 0) {
            out.OutAspect = DecimalText(static_cast<double>(task.Width) / static_cast<double>(task.Height));
        }
        out.OutFrameHook = false;
    } else {
        out.OutFrameHook = task.HasEffect;
    }
    return out;
}

}  // namespace tessary
