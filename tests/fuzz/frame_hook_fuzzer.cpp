// Pictures of any size through every path that turns a frame into a bitmap
// and back: a tiny clip of the input's size and bytes converted with the
// frame hook (effects from the input), a crop, a scale and the preview on;
// and the same pictures turned by each rotation and scaled to a preview box.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "platform/bitmap.h"
#include "platform/media/converter.h"
#include "platform/media/picture.h"

namespace {

using namespace tessary;

// Reads the input's bytes one at a time; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    int Below(int n) { return static_cast<int>((Next() | (Next() << 8)) % n); }
    const std::uint8_t* rest() const { return data_ + at_; }
    std::size_t restSize() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Chroma {
    const char* tag;  // YUV4MPEG2 colour space
    AVPixelFormat format;
};
constexpr Chroma kChromas[] = {{"420jpeg", AV_PIX_FMT_YUV420P},
                               {"422", AV_PIX_FMT_YUV422P},
                               {"444", AV_PIX_FMT_YUV444P},
                               {"mono", AV_PIX_FMT_GRAY8}};

// Plane bytes of one picture of the format, in the order a YUV4MPEG2 frame
// holds them.
std::size_t PictureBytes(AVPixelFormat format, int width, int height) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    std::size_t bytes = static_cast<std::size_t>(width) * height;
    if (d->nb_components > 1) {
        const int cw = -((-width) >> d->log2_chroma_w);
        const int ch = -((-height) >> d->log2_chroma_h);
        bytes += 2 * static_cast<std::size_t>(cw) * ch;
    }
    return bytes;
}

class Quiet : public ConverterObserver {
public:
    void OnProgress(const TProgressInfo&) override {}
    void OnPreviewBitmap(const TPreviewInfo& info) override {
        if (info.bitmap.empty()) return;
        // Every byte of the preview picture is readable.
        unsigned sum = 0;
        for (std::size_t i = 0; i < info.bitmap.size_bytes(); ++i) sum += info.bitmap.data()[i];
        sink_ += sum;
    }
    void OnTerminate(const TTerminateInfo&) override {}

private:
    unsigned sink_ = 0;
};

std::string TempFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/tessary-fuzz-hook-XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    // Widths up to 400 cover every remainder of the scalers' vector steps.
    const int width = 1 + in.Below(400);
    const int height = 1 + in.Below(40);
    const Chroma chroma = kChromas[in.Below(4)];
    const int rotation = 90 * in.Below(4);
    EffectSnapshot effect;
    effect.hasEffect = true;
    effect.wholeFrame = in.Next() & 1;
    effect.left = in.Below(width + 1);
    effect.top = in.Below(height + 1);
    effect.right = in.Below(width + 2);
    effect.bottom = in.Below(height + 2);
    effect.settings.Brightness = in.Next() - 128;
    effect.settings.Mosaic = in.Below(16);
    effect.settings.Contrast = in.Next() - 128;
    effect.settings.Blur = in.Below(4);
    effect.settings.Sharpen = in.Below(4);
    effect.settings.Emboss = in.Below(2);
    effect.settings.Red = in.Next() - 128;
    effect.settings = effect.settings.Limited();
    const int cropLeft = in.Below(width);
    const int cropTop = in.Below(height);
    const int outWidth = 1 + in.Below(320);
    const int outHeight = 1 + in.Below(240);
    const std::size_t pictureBytes = PictureBytes(chroma.format, width, height);

    // The same picture turned and scaled as the probe, the crop and effects
    // previews and the progress preview do.
    {
        AVFrame* frame = av_frame_alloc();
        frame->format = chroma.format;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) == 0) {
            for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
                const int lines = plane == 0 ? height : -((-height) >> av_pix_fmt_desc_get(chroma.format)->log2_chroma_h);
                for (int y = 0; y < lines; ++y) {
                    std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
                    for (int x = 0; x < frame->linesize[plane]; ++x) {
                        row[x] = in.restSize() > 0 ? in.rest()[(y * 31 + x) % in.restSize()] : 128;
                    }
                }
            }
            media::BitmapScaler scaler;
            BgrBitmap bitmap;
            if (!media::FrameToBitmap(frame, rotation, 0, 0, bitmap, &scaler)) __builtin_trap();
            const bool turned = rotation == 90 || rotation == 270;
            if (bitmap.width() != (turned ? height : width) || bitmap.height() != (turned ? width : height)) {
                __builtin_trap();
            }
            media::FrameToBitmap(frame, rotation, outWidth, outHeight, bitmap, &scaler);
            FrameEffects effects(7);
            ApplyEffectSnapshot(effect, bitmap, effects);
            media::BgrFramePool pool;
            AVFrame* filled = av_frame_alloc();
            if (!pool.Fill(bitmap, filled)) __builtin_trap();
            av_frame_free(&filled);
        }
        av_frame_free(&frame);
    }

    // A two-picture YUV4MPEG2 clip of the input's bytes, converted with the
    // hook, a crop, a scale and the preview.
    const std::string folder = TempFolder();
    const std::string input = folder + "/in.y4m";
    const std::string output = folder + "/out.nut";
    {
        std::ofstream clip(input, std::ios::binary | std::ios::trunc);
        clip << "YUV4MPEG2 W" << width << " H" << height << " F10:1 Ip A1:1 C" << chroma.tag << "\n";
        for (int picture = 0; picture < 2; ++picture) {
            clip << "FRAME\n";
            for (std::size_t i = 0; i < pictureBytes; ++i) {
                const std::size_t n = in.restSize();
                clip.put(static_cast<char>(n > 0 ? in.rest()[(i + picture * 7) % n] : 16));
            }
        }
    }
    std::filesystem::remove(output);
    FrameEffects effects(11);
    Quiet observer;
    {
        Converter converter;
        converter.SetObserver(&observer);
        converter.SetPreviewBitmap(true);
        converter.SetCustomHook([&](int, BgrBitmap& frame) { ApplyEffectSnapshot(effect, frame, effects); });
        TOutputOptions options;
        options.OutFileName = output;
        options.OutVideoCodec = "ffv1";
        options.OutFrameHook = true;
        options.OutFrameSize = std::to_string(outWidth) + "x" + std::to_string(outHeight);
        options.OutExtraOptions = "cropleft=" + std::to_string(cropLeft) + "\r\ncroptop=" + std::to_string(cropTop);
        const int index = converter.AddTask(input, {});
        if (index >= 0 && converter.SetOutputFile(index, options) && converter.Start(1)) {
            while (converter.IsWorking()) usleep(2000);
        }
    }
    return 0;
}
