// The encoder settings of a task as tables over the encoders of the
// catalogue: what each is set to for sources of several shapes (and that the
// encoder opens with them), and what the plan refuses before a run.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/media/audio_stage.h"
#include "platform/media/encoder_settings.h"
#include "platform/media/pipeline.h"
#include "platform/media/plan.h"
#include "platform/media/video_stage.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

using namespace tessary;
using namespace tessary::media;

namespace {

// avcodec_find_encoder_by_name gives null when the linked FFmpeg registers no encoder of that
// name.
const AVCodec* Encoder(const char* name) { return avcodec_find_encoder_by_name(name); }

// The encoder of a row of a table, or null (and the row left out) where this
// FFmpeg has none.
const AVCodec* EncoderOfRow(const char* name, const char* row) {
    const AVCodec* encoder = Encoder(name);
    // The note goes to standard output, so a left-out row shows in the test log but does not fail
    // the test.
    if (encoder == nullptr) std::printf("no %s encoder in this FFmpeg: %s left out\n", name, row);
    return encoder;
}

// Writes the fraction as it stands, without reducing it, so the tables compare exact values:
// {30000, 1001} gives "30000/1001", and {0, 0} would give "0/0".
std::string RateText(AVRational rate) { return std::to_string(rate.num) + "/" + std::to_string(rate.den); }

// Builds the facts a probed video source would report; av_get_pix_fmt turns the format's name into
// its enum, and an unknown name gives AV_PIX_FMT_NONE.
VideoSourceFacts Source(int width, int height, const char* format, AVRational rate, int rotation = 0,
                        AVRational sar = {1, 1}) {
    VideoSourceFacts facts;
    facts.width = width;
    facts.height = height;
    facts.format = av_get_pix_fmt(format);
    facts.frameRate = rate;
    facts.rotation = rotation;
    facts.sampleAspect = sar;
    return facts;
}

// One row of the video table: the source, what the plan asks for, and what ChooseVideoSettings
// must choose.
struct VideoCase {
    const char* what;
    const char* encoder;
    VideoSourceFacts source;
    // What the task asks for: "WxH" (empty: the source's), a rate ({0,0}:
    // the source's), pads top and bottom, a display aspect ({0,0}: keep).
    const char* size;
    AVRational rate;
    int padTop, padBottom;
    AVRational aspect;
    // Expected.
    const char* format;
    // The frame is the whole coded picture, pads included.
    int frameWidth, frameHeight;
    // The scale is the picture before pads, so it differs from the frame only where the row pads.
    int scaleWidth, scaleHeight;
    const char* frameRate;
    const char* sampleAspect;
};

// Each row is checked twice: the chosen settings against the table, then the encoder is opened
// with the same source and plan to show it takes the first size.
TEST(EncoderSettingsTest, VideoSettingsOfEachEncoder) {
    // An odd size: rounded up to even, the pixels take the shape back (255/254).
    const VideoSourceFacts odd = Source(161, 121, "yuvj444p", {20, 1});
    const VideoSourceFacts small = Source(320, 240, "yuv420p", {25, 1});
    const VideoSourceFacts phone = Source(1280, 720, "yuv420p", {30, 1}, 90);  // a portrait phone clip
    const VideoSourceFacts wide = Source(640, 360, "yuv420p", {25, 1});
    const VideoSourceFacts anamorphic = Source(120, 120, "yuv420p", {25, 1}, 0, {4, 3});
    const VideoSourceFacts ntsc = Source(320, 240, "yuv420p", {30000, 1001});
    const VideoSourceFacts noRate = Source(320, 240, "yuv420p", {0, 0});
    // Worked rows: the phone clip, 1280x720 turned by 90, comes out 720x1280; the letterbox scales
    // to 640x360 and pads 60 above and below, so 360 + 60 + 60 = 480; the odd pads of 7 and 7 give
    // a frame of 372, so the two pads add up to 12, not 14.
    const VideoCase cases[] = {
        {"x264 rounds an odd size to its chroma", "libx264", odd, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 162, 122, 162, 122, "20/1", "255/254"},
        {"mpeg4", "mpeg4", odd, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 162, 122, 162, 122, "20/1", "255/254"},
        {"xvid", "libxvid", small, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "25/1", "1/1"},
        {"flv", "flv", small, "176x144", {0, 0}, 0, 0, {0, 0}, "yuv420p", 176, 144, 176, 144, "25/1", "12/11"},
        {"h263 takes the nearest of its sizes", "h263", small, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 352, 288, 352, 288, "25/1", "12/11"},
        {"wmv2", "wmv2", small, "", {12, 1}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "12/1", "1/1"},
        {"mpeg-1 takes the nearest of its rates", "mpeg1video", small, "", {20, 1}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "24000/1001", "1/1"},
        {"mpeg-2 keeps NTSC's rate", "mpeg2video", ntsc, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "30000/1001", "1/1"},
        {"dv at 25 frames is PAL", "dvvideo", small, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 720, 576, 720, 576, "25/1", "16/15"},
        {"dv near 30 frames is NTSC", "dvvideo", ntsc, "", {0, 0}, 0, 0, {0, 0}, "yuv411p", 720, 480, 720, 480, "30000/1001", "8/9"},
        {"rv10 in sixteens", "rv10", Source(160, 120, "yuv420p", {25, 1}), "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 160, 128, 160, 128, "25/1", "16/15"},
        {"a source without a rate gets 25", "libx264", noRate, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "25/1", "1/1"},
        {"a turned phone clip is upright", "libx264", phone, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 720, 1280, 720, 1280, "30/1", "1/1"},
        {"letterbox into 4:3", "libx264", wide, "640x360", {25, 1}, 60, 60, {4, 3}, "yuv420p", 640, 480, 640, 360, "25/1", "1/1"},
        {"odd pads are taken to the chroma", "libx264", wide, "640x360", {0, 0}, 7, 7, {0, 0}, "yuv420p", 640, 372, 640, 360, "25/1", "1/1"},
        {"non-square pixels keep their shape", "libx264", anamorphic, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 120, 120, 120, 120, "25/1", "4/3"},
        {"hevc", "libx265", small, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "25/1", "1/1"},
        {"theora", "libtheora", odd, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 162, 122, 162, 122, "20/1", "255/254"},
        {"vp9", "libvpx-vp9", small, "", {0, 0}, 0, 0, {0, 0}, "yuv420p", 320, 240, 320, 240, "25/1", "1/1"},
    };
    // Rows whose encoder this FFmpeg lacks are skipped with a printed note, so the same table runs
    // on builds with fewer encoders.
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AVCodec* encoder = EncoderOfRow(c.encoder, c.what);
        if (encoder == nullptr) continue;
        OutputPlan plan;
        // An empty size leaves plan.width and plan.height as OutputPlan sets them, which the rows
        // read as the source's size; a negative result means the row's text is no size.
        if (*c.size != '\0') {
            ASSERT_GE(av_parse_video_size(&plan.width, &plan.height, c.size), 0);
        }
        plan.frameRate = c.rate;
        plan.padTop = c.padTop;
        plan.padBottom = c.padBottom;
        plan.displayAspect = c.aspect;
        // Every row asks for the same bit rate and expects it back unchanged, so choosing a size
        // or rate must never touch it.
        plan.videoBitRate = 800000;
        VideoEncoderSettings settings;
        std::string error;
        // Attempt 0 is the first and finest size; the next test walks the coarser attempts.
        ASSERT_TRUE(ChooseVideoSettings(c.source, plan, VideoCapsOf(encoder), 0, settings, error)) << error;
        EXPECT_STREQ(av_get_pix_fmt_name(settings.format), c.format);
        EXPECT_EQ(settings.frameWidth, c.frameWidth);
        EXPECT_EQ(settings.frameHeight, c.frameHeight);
        EXPECT_EQ(settings.scaleWidth, c.scaleWidth);
        EXPECT_EQ(settings.scaleHeight, c.scaleHeight);
        // The pads must add up exactly to the frame, on both axes, for every row, not only the
        // padded ones.
        EXPECT_EQ(settings.frameWidth, settings.scaleWidth + settings.padLeft + settings.padRight);
        EXPECT_EQ(settings.frameHeight, settings.scaleHeight + settings.padTop + settings.padBottom);
        EXPECT_EQ(RateText(settings.frameRate), c.frameRate);
        EXPECT_EQ(RateText(settings.sampleAspect), c.sampleAspect);
        EXPECT_EQ(settings.bitRateBps, 800000);
        // OpenVideoEncoder reports a refusal by throwing TaskError; catching it makes that row
        // fail alone, and the later rows still run.
        try {
            const OpenedVideoEncoder opened = OpenVideoEncoder(encoder, c.source, plan, false, nullptr);
            // A different width here means the encoder took a later, coarser attempt, not the
            // first.
            EXPECT_EQ(opened.context->width, c.frameWidth) << "the encoder refused the first size";
            EXPECT_EQ(opened.context->height, c.frameHeight);
        } catch (const TaskError& failure) {
            ADD_FAILURE() << "the encoder does not open: " << failure.what();
        }
    }
}

// An encoder that refuses a size is tried with coarser ones; each attempt
// keeps the pads and the chroma's multiple.
TEST(EncoderSettingsTest, CoarserSizesForEachAttempt) {
    // Each expected size is 161 and 121 rounded up to a multiple of 2, then 4, then 16: 162x122,
    // 164x124, 176x128.
    const VideoSourceFacts source = Source(161, 121, "yuv420p", {25, 1});
    // The table lists three attempts; a larger kVideoSizeAttempts would leave rows of zeros that
    // fail, and a smaller one does not compile.
    const int expected[kVideoSizeAttempts][2] = {{162, 122}, {164, 124}, {176, 128}};
    // One plan serves every attempt; it asks for nothing, so each attempt starts from the source's
    // size.
    OutputPlan plan;
    for (int attempt = 0; attempt < kVideoSizeAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        VideoEncoderSettings settings;
        std::string error;
        ASSERT_TRUE(ChooseVideoSettings(source, plan, VideoCapsOf(Encoder("mpeg4")), attempt, settings, error));
        EXPECT_EQ(settings.frameWidth, expected[attempt][0]);
        EXPECT_EQ(settings.frameHeight, expected[attempt][1]);
    }
    // A crop of 100 + 61 = 161 columns takes the whole width of 161, leaving no picture, so the
    // choice must fail with a reason that names the crop.
    plan.cropLeft = 100;
    plan.cropRight = 61;
    VideoEncoderSettings settings;
    std::string error;
    EXPECT_FALSE(ChooseVideoSettings(source, plan, VideoCapsOf(Encoder("mpeg4")), 0, settings, error));
    EXPECT_NE(error.find("crop"), std::string::npos) << error;
}

// One row of the sound table: the source, the encoder and container names, what the plan asks for,
// and what ChooseAudioSettings must give.
struct AudioCase {
    const char* what;
    const char* encoder;
    const char* container;
    AudioSourceFacts source;
    int askedRate, askedChannels;  // 0: the source's
    std::int64_t askedBitRate;
    // Expected.
    int sampleRate, channels;
    const char* format;
    std::int64_t bitRate;
};

// Each row chooses settings for a source, an encoder and a container, then opens the encoder from
// parameters built from the same source.
TEST(EncoderSettingsTest, SoundSettingsOfEachEncoder) {
    const AudioSourceFacts stereo44{44100, 2, AV_SAMPLE_FMT_FLTP, true};
    const AudioSourceFacts stereo48{48000, 2, AV_SAMPLE_FMT_FLTP, true};
    const AudioSourceFacts mono22{22050, 1, AV_SAMPLE_FMT_S16, true};
    const AudioSourceFacts surround{48000, 6, AV_SAMPLE_FMT_FLTP, true};
    // A source that reports no rate, channels or format; the row that uses it expects aac's choice
    // of 44100 Hz stereo fltp.
    const AudioSourceFacts unknown{0, 0, AV_SAMPLE_FMT_NONE, false};
    const AudioCase cases[] = {
        {"aac keeps the source", "aac", "mp4", stereo44, 0, 0, 128000, 44100, 2, "fltp", 128000},
        {"aac in flv keeps 48 kHz", "aac", "flv", stereo48, 0, 0, 128000, 48000, 2, "fltp", 128000},
        {"mp3 in flv takes a Flash rate", "libmp3lame", "flv", stereo48, 0, 0, 128000, 44100, 2, "fltp", 128000},
        {"mp3 in flv has two channels at most", "libmp3lame", "flv", surround, 0, 0, 128000, 44100, 2, "fltp", 128000},
        {"mp3 takes the nearest of its rates", "libmp3lame", "mp3", stereo44, 50000, 0, 128000, 48000, 2, "fltp", 128000},
        {"mp2 in 16 bits", "mp2", "mpeg", stereo44, 0, 0, 128000, 44100, 2, "s16", 128000},
        {"ac3 five-one", "ac3", "ac3", surround, 0, 0, 128000, 48000, 6, "fltp", 128000},
        {"ac3 asked for eight channels gives six", "ac3", "ac3", surround, 0, 8, 128000, 48000, 6, "fltp", 128000},
        {"wma", "wmav2", "asf", stereo44, 0, 0, 128000, 44100, 2, "fltp", 128000},
        {"vorbis", "libvorbis", "ogg", stereo44, 0, 0, 128000, 44100, 2, "fltp", 128000},
        {"opus takes 48 kHz and the packed twin", "libopus", "ogg", stereo44, 0, 0, 128000, 48000, 2, "flt", 128000},
        {"flac mono", "flac", "flac", mono22, 0, 0, 128000, 22050, 1, "s16", 128000},
        {"flac from float stays 16 bits", "flac", "flac", stereo44, 0, 0, 128000, 44100, 2, "s16", 128000},
        {"alac takes the first it lists", "alac", "ipod", stereo44, 0, 0, 128000, 44100, 2, "s32p", 128000},
        {"pcm little-endian", "pcm_s16le", "wav", stereo44, 0, 0, 128000, 44100, 2, "s16", 128000},
        {"pcm big-endian, asked rate and channels", "pcm_s16be", "aiff", stereo44, 32000, 1, 128000, 32000, 1, "s16", 128000},
        {"dv takes 48 or 32 kHz in pairs", "pcm_s16le", "dv", mono22, 0, 0, 128000, 32000, 2, "s16", 128000},
        {"a source that says nothing", "aac", "mp4", unknown, 0, 0, 128000, 44100, 2, "fltp", 128000},
        {"tta is never 8 bits", "tta", "tta", stereo44, 0, 0, 128000, 44100, 2, "s16", 128000},
        {"wavpack takes the planar twin", "wavpack", "wv", mono22, 0, 0, 128000, 22050, 1, "s16p", 128000},
        {"wma has two channels at most", "wmav2", "asf", surround, 0, 0, 96000, 48000, 2, "fltp", 96000},
        {"mp2 takes the nearest of its bit rates", "mp2", "mp2", stereo44, 0, 0, 100000, 44100, 2, "s16", 96000},
        {"mp2 below 32 kHz has bit rates of its own", "mp2", "mp2", mono22, 0, 0, 200000, 22050, 1, "s16", 160000},
        {"mp2 five-one is mixed down to two", "mp2", "mpeg", surround, 0, 0, 384000, 48000, 2, "s16", 384000},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AVCodec* encoder = EncoderOfRow(c.encoder, c.what);
        if (encoder == nullptr) continue;
        OutputPlan plan;
        plan.sampleRate = c.askedRate;
        plan.channels = c.askedChannels;
        plan.audioBitRate = c.askedBitRate;
        // The container goes by its short name and changes the result: mp3 from a 48 kHz source
        // stays 48 kHz elsewhere but takes 44100 in "flv", and the "dv" row turns 22050 Hz mono
        // into 32000 Hz stereo.
        const AudioEncoderSettings settings = ChooseAudioSettings(c.source, plan, AudioCapsOf(encoder), c.container);
        EXPECT_EQ(settings.sampleRate, c.sampleRate);
        EXPECT_EQ(settings.channels, c.channels);
        EXPECT_STREQ(av_get_sample_fmt_name(settings.format), c.format);
        EXPECT_EQ(settings.bitRateBps, c.bitRate);
        // The encoder opens with them.
        AVCodecParameters* par = avcodec_parameters_alloc();
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->sample_rate = c.source.sampleRate;
        par->format = c.source.format;
        // With no channel count, as for the source that says nothing, the layout is left as
        // allocated and the encoder must pick its own.
        if (c.source.channels > 0) av_channel_layout_default(&par->ch_layout, c.source.channels);
        try {
            const CodecContextPtr opened = OpenAudioEncoder(encoder, par, plan, c.container, false, nullptr);
            EXPECT_EQ(opened->sample_rate, c.sampleRate);
            EXPECT_EQ(opened->ch_layout.nb_channels, c.channels);
        } catch (const TaskError& failure) {
            ADD_FAILURE() << "the encoder does not open: " << failure.what();
        }
        // The catch does not rethrow, so the parameters are freed whether or not the encoder
        // opened.
        avcodec_parameters_free(&par);
        // Only where the channel count is kept and the encoder lists no layouts must the settings
        // carry the source's own layout; other rows skip this check.
        if (c.source.channels == settings.channels && AudioCapsOf(encoder).layouts.empty()) {
            EXPECT_TRUE(settings.sourceLayout) << "the source's own layout where the encoder takes any";
        }
    }
}

// What would only fail in the middle of a run is refused when the task's
// output is planned, with a reason that names it.
TEST(EncoderSettingsTest, ThePlanRefusesWhatTheEncoderOrContainerCannotTake) {
    // One input serves every row: 320x240 yuv420p at 25 frames with sound, so a refusal can only
    // come from the codecs, the container or the options.
    InputPlan input;
    input.hasVideo = true;
    input.hasAudio = true;
    input.displayWidth = 320;
    input.displayHeight = 240;
    input.pixelFormat = AV_PIX_FMT_YUV420P;
    input.frameRate = AVRational{25, 1};
    struct Case {
        const char* what;
        const char* file;
        const char* video;
        const char* audio;
        const char* preset;
        const char* extra;
        const char* refusal;  // empty: planned
    };
    // The container comes from the file's extension; extra is "key=value" text for the encoders or
    // the muxer, and the refusal is a piece of the expected error text.
    const Case cases[] = {
        {"mp4 with x264 and its preset", "a.mp4", "libx264", "aac", "libx264-default", "crf=23", ""},
        {"avi with xvid and mp3, a GOP", "a.avi", "libxvid", "libmp3lame", "", "g=12", ""},
        {"wmv", "a.wmv", "wmv2", "wmav2", "", "", ""},
        {"flv with its own codec", "a.flv", "flv", "libmp3lame", "", "", ""},
        {"mpeg with mpeg-2 and mp2", "a.mpg", "mpeg2video", "mp2", "", "", ""},
        {"3gp with h263 and aac", "a.3gp", "h263", "aac", "", "", ""},
        {"a muxer option", "a.mp4", "libx264", "aac", "", "movflags=faststart", ""},
        {"flv cannot hold mpeg-2", "b.flv", "mpeg2video", "libmp3lame", "", "", "cannot hold video encoded with mpeg2video"},
        {"wav cannot hold h264", "b.wav", "libx264", "pcm_s16le", "", "", "cannot hold video encoded with libx264"},
        {"flv cannot hold ac3", "c.flv", "flv", "ac3", "", "", "cannot hold sound encoded with ac3"},
        {"a value x264 does not take", "b.mp4", "libx264", "aac", "", "crf=soft", "option crf: \"soft\""},
        {"a GOP that is no number", "b.avi", "mpeg4", "libmp3lame", "", "g=twelve", "option g: \"twelve\""},
        {"a sound option value", "c.mp4", "libx264", "aac", "", "aac_coder=loud", "option aac_coder"},
        {"a muxer option value", "d.mp4", "libx264", "aac", "", "movflags=sideways", "option movflags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOutputOptions options;
        options.OutFileName = c.file;
        options.OutVideoCodec = c.video;
        options.OutAudioCodec = c.audio;
        options.OutVideoPreset = c.preset;
        options.OutExtraOptions = c.extra;
        OutputPlan plan;
        std::string error;
        // Standard error is captured so the next line can check that planning wrote nothing there;
        // each capture is ended by GetCapturedStderr before the next row starts one.
        testing::internal::CaptureStderr();
        const bool planned = PlanOutput(options, input, plan, error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the refusal is said once, by the caller";
        // A row with an empty refusal must plan; otherwise the error need only contain the row's
        // text, so the rest of the message can change.
        if (*c.refusal == '\0') {
            EXPECT_TRUE(planned) << error;
        } else {
            EXPECT_FALSE(planned);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

}  // namespace
