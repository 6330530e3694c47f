#include "host/capture/recording/video_encoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QThread>

#include <algorithm>
#include <iterator>

namespace kestrum::host {

int64_t maximumBitRate(QSize size)
{
    const int64_t product = int64_t(size.width()) * int64_t(size.height()) * 200;
    return product <= 50'000'000 ? 50'000'000 : product;
}

H264Level h264LevelFor(QSize encodedSize, int frameRate)
{
    // Table A-1 of the H.264 standard: level, macroblocks a second, macroblocks
    // a frame, bit rate in kb/s (High profile allows 1.25 times that).
    struct Limits {
        int idc;
        int64_t macroblocksPerSecond;
        int64_t macroblocksPerFrame;
        int64_t kiloBitRate;
    };
    static constexpr Limits kLevels[] = {
        {41, 245760, 8192, 50000},     {42, 522240, 8704, 50000},     {50, 589824, 22080, 135000},
        {51, 983040, 36864, 240000},   {52, 2073600, 36864, 240000},  {60, 4177920, 139264, 240000},
        {61, 8355840, 139264, 480000}, {62, 16711680, 139264, 800000},
    };
    const int64_t perFrame = int64_t((encodedSize.width() + 15) / 16) * ((encodedSize.height() + 15) / 16);
    const int64_t perSecond = perFrame * std::max(frameRate, 1);
    const Limits* chosen = &kLevels[std::size(kLevels) - 1];
    for (const Limits& level : kLevels) {
        if (level.macroblocksPerFrame >= perFrame && level.macroblocksPerSecond >= perSecond) {
            chosen = &level;
            break;
        }
    }
    return {chosen->idc, chosen->kiloBitRate * 1250};
}

QString presetFor(QSize size, int frameRate, int processors)
{
    // Million pixels a second each processor has to encode.
    const double perProcessor =
        double(size.width()) * double(size.height()) * std::max(frameRate, 1) / std::max(processors, 1) / 1e6;
    return perProcessor <= 8 ? QStringLiteral("veryfast") : QStringLiteral("superfast");
}

namespace {

// Each of the encoder's frame threads holds a frame back: on a machine with
// many cores they would hold back more than a second, all of it lost with a
// crashed process. Four keep 1080p at 30 frames a second.
int encoderThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

}  // namespace

platform::Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(QSize size, int frameRate,
                                                                   const VideoEncoderSettings& settings)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        qWarning("The H.264 encoder (libx264) is not available");
        return platform::Error{};
    }
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder);
    encoder->context_.reset(avcodec_alloc_context3(codec));
    encoder->packet_.reset(av_packet_alloc());
    AVCodecContext* c = encoder->context_.get();
    const QSize encoded = encodedSize(size);
    c->width = encoded.width();
    c->height = encoded.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kTimeBase;
    c->framerate = AVRational{frameRate, 1};
    c->gop_size = settings.keyFrameInterval;
    const H264Level level = h264LevelFor(encoded, frameRate);
    c->level = level.idc;
    c->rc_max_rate = std::min(maximumBitRate(size), level.maxBitRate);
    c->rc_buffer_size = int(std::min<int64_t>(c->rc_max_rate, INT32_MAX));
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // sws converts with the BT.601 matrix into limited range; say so.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    const QString preset =
        settings.preset.isEmpty() ? presetFor(size, frameRate, encoderThreads()) : settings.preset;
    av_opt_set(c->priv_data, "preset", preset.toUtf8().constData(), 0);
    encoder->preset_ = preset;
    c->thread_count = encoderThreads();
    // Only the frame threads hold frames back (one each but the first), so
    // that a still picture needs a few frames to reach the file, not many:
    // no B-frames, no look-ahead, and rate control that does not wait for
    // the next frame's time. Sliced threads would hold none back, but cost
    // half as many bits again on text.
    av_opt_set(c->priv_data, "x264-params", "bframes=0:rc-lookahead=0:sync-lookahead=0:force-cfr=1", 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set_double(c->priv_data, "crf", settings.crf, 0);
    const int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        qWarning("The H.264 encoder refused %dx%d: %s", c->width, c->height, qPrintable(avErrorText(rc)));
        return platform::Error{};
    }
    qInfo("Video encoder: H.264 at %dx%d, preset \"%s\"", c->width, c->height, qPrintable(preset));
    return encoder;
}

bool VideoEncoder::encode(AVFrame* frame, const PacketSink& sink)
{
    int rc = avcodec_send_frame(context_.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return false;
    while ((rc = avcodec_receive_packet(context_.get(), packet_.get())) >= 0) {
        sink(packet_.get());
        av_packet_unref(packet_.get());
    }
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
}

}  // namespace kestrum::host
