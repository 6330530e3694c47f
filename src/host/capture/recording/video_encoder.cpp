#include "host/capture/recording/video_encoder.h"

#include "host/capture/recording/encoder_speed.h"

extern "C" {
#include <x264.h>
}

#include <QDebug>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>

#include <sched.h>

namespace kestrum::host {

int64_t maximumBitRate(QSize size)
{
    // Widened before multiplying, as large sizes overflow an int. 1920x1080 gives 414,720,000,
    // while 640x360 gives 46,080,000 and is raised to 50,000,000.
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

int64_t videoBitRateCeiling(QSize size, int frameRate)
{
    return std::min(maximumBitRate(size), h264LevelFor(encodedSize(size), frameRate).maxBitRate);
}

int usableProcessors()
{
    // Those a taskset or a container's cpuset leaves this process, not the
    // machine's (Qt's idealThreadCount counts these too, on Linux today).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return 1;
}

namespace {

void logFromX264(void*, int level, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    const QByteArray line = QByteArray(text).trimmed();
    if (level <= X264_LOG_ERROR)
        qWarning("x264: %s", line.constData());
    else
        qInfo("x264: %s", line.constData());
}

// Each thread encodes its slice of every frame. More slices than this make
// the file bigger for no speed a recording needs.
constexpr int kMostThreads = 16;

// P-frames split into 8x8 blocks at every speed: without them (the two
// fastest presets) a frame shared out in slices codes scrolling text at twice
// the size, and takes longer doing it.
void keepPartitions(x264_param_t& p)
{
    p.analyse.inter |= X264_ANALYSE_PSUB16x16;
}

bool fillParameters(x264_param_t& p, const char* preset, QSize encoded, int frameRate,
                    const VideoEncoderSettings& settings, const H264Level& level, int64_t ceiling)
{
    // "zerolatency": no B-frames, no look-ahead (for rate control or frame
    // types), slices rather than frames for the threads.
    if (x264_param_default_preset(&p, preset, "zerolatency") < 0)
        return false;
    // The fastest preset leaves the 8x8 transform out, and with it High
    // profile: its Baseline stream would signal a level whose bit rate is
    // below the ceiling. With it the stream stays High, CABAC or not.
    p.analyse.b_transform_8x8 = 1;
    keepPartitions(p);
    p.pf_log = logFromX264;
    p.i_log_level = X264_LOG_WARNING;
    p.i_threads = std::clamp(usableProcessors(), 1, kMostThreads);
    p.b_sliced_threads = 1;
    p.i_width = encoded.width();
    p.i_height = encoded.height();
    p.i_csp = X264_CSP_I420;
    // Frames keep their own times (they come when the screen changes), but
    // x264 would hold each back until the next told its duration: the rate
    // control counts every frame as one of the nominal rate instead. Frames
    // that come less often than that only leave the bit-rate ceiling room.
    p.b_vfr_input = 0;
    p.i_fps_num = uint32_t(std::max(frameRate, 1));
    p.i_fps_den = 1;
    p.i_timebase_num = uint32_t(VideoEncoder::kTimeBase.num);
    p.i_timebase_den = uint32_t(VideoEncoder::kTimeBase.den);
    p.i_keyint_max = std::max(1, settings.keyFrameInterval);
    // The SPS and PPS go once into the file's header.
    p.b_repeat_headers = 0;
    p.b_annexb = 1;
    p.i_level_idc = level.idc;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = float(settings.crf);
    p.rc.i_vbv_max_bitrate = int(std::min<int64_t>(ceiling / 1000, INT32_MAX));
    p.rc.i_vbv_buffer_size = p.rc.i_vbv_max_bitrate;
    // The converter writes the BT.601 matrix into limited range; say so.
    p.vui.i_colorprim = 1;  // BT.709
    p.vui.i_transfer = 13;  // IEC 61966-2-1 (sRGB)
    p.vui.i_colmatrix = 6;  // SMPTE 170M
    p.vui.b_fullrange = 0;
    return x264_param_apply_profile(&p, "high") == 0;
}

// The analysis a preset does, onto a running stream's parameters: what x264
// can change mid-stream. It keeps to what the stream was opened with (no
// more references, no 8x8 transform where the stream has none).
void takeAnalysis(x264_param_t& running, const x264_param_t& wanted)
{
    auto& a = running.analyse;
    const auto& w = wanted.analyse;
    a.intra = w.intra;
    a.inter = w.inter;
    a.i_me_method = w.i_me_method;
    a.i_me_range = w.i_me_range;
    a.i_subpel_refine = w.i_subpel_refine;
    a.i_trellis = w.i_trellis;
    a.b_mixed_references = w.b_mixed_references;
    a.b_fast_pskip = w.b_fast_pskip;
    a.b_dct_decimate = w.b_dct_decimate;
    a.b_chroma_me = w.b_chroma_me;
    a.b_transform_8x8 = w.b_transform_8x8;
    a.f_psy_rd = w.b_psy ? w.f_psy_rd : 0;
    a.f_psy_trellis = w.b_psy ? w.f_psy_trellis : 0;
    running.i_frame_reference = wanted.i_frame_reference;
    running.b_deblocking_filter = wanted.b_deblocking_filter;
}

}  // namespace

void VideoEncoder::X264Deleter::operator()(x264_t* encoder) const
{
    x264_encoder_close(encoder);
}

VideoEncoder::~VideoEncoder() = default;

platform::Result<std::unique_ptr<VideoEncoder>> VideoEncoder::openAt(QSize size, int frameRate,
                                                                     const VideoEncoderSettings& settings, int speed)
{
    const QSize encoded = encodedSize(size);
    if (speed < 0 || speed >= int(encoderSpeeds().size()))
        return platform::Error{QStringLiteral("No encoder speed %1").arg(speed)};
    const char* preset = encoderSpeeds()[size_t(speed)];
    const H264Level level = h264LevelFor(encoded, frameRate);
    const int64_t ceiling = videoBitRateCeiling(size, frameRate);
    x264_param_t p;
    if (!fillParameters(p, preset, encoded, frameRate, settings, level, ceiling)) {
        qWarning("The H.264 encoder (libx264) refused its settings");
        return platform::Error{QStringLiteral("The H.264 encoder refused its settings")};
    }
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder);
    encoder->x264_.reset(x264_encoder_open(&p));
    if (!encoder->x264_) {
        qWarning("The H.264 encoder refused %dx%d", encoded.width(), encoded.height());
        return platform::Error{QStringLiteral("The H.264 encoder refused %1x%2").arg(encoded.width()).arg(encoded.height())};
    }
    encoder->speed_ = speed;
    encoder->packet_.reset(av_packet_alloc());

    // The track's description for the file: what a libavcodec encoder would
    // have filled in, with the SPS and PPS (not x264's SEI) as extradata.
    encoder->context_.reset(avcodec_alloc_context3(nullptr));
    AVCodecContext* c = encoder->context_.get();
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = AV_CODEC_ID_H264;
    c->width = encoded.width();
    c->height = encoded.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kTimeBase;
    c->framerate = AVRational{frameRate, 1};
    c->gop_size = settings.keyFrameInterval;
    c->level = level.idc;
    c->rc_max_rate = ceiling;
    c->rc_buffer_size = int(std::min<int64_t>(ceiling, INT32_MAX));
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder->x264_.get(), &nals, &count) < 0) {
        qWarning("The H.264 encoder wrote no headers");
        return platform::Error{QStringLiteral("The H.264 encoder wrote no headers")};
    }
    QByteArray headers;
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_type == NAL_SPS || nals[i].i_type == NAL_PPS)
            headers.append(reinterpret_cast<const char*>(nals[i].p_payload), nals[i].i_payload);
        if (nals[i].i_type == NAL_SPS && nals[i].i_payload > 5)
            c->profile = nals[i].p_payload[4 + 1];  // after the start code and the NAL header
    }
    c->extradata = static_cast<uint8_t*>(av_mallocz(size_t(headers.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(c->extradata, headers.constData(), size_t(headers.size()));
    c->extradata_size = int(headers.size());

    encoder->threads_ = p.i_threads;
    return encoder;
}

QString VideoEncoder::preset() const
{
    return QString::fromLatin1(encoderSpeeds()[size_t(speed_.load())]);
}

int VideoEncoder::delayedFrames() const
{
    return x264_encoder_delayed_frames(x264_.get());
}

bool VideoEncoder::encode(AVFrame* frame, const PacketSink& sink)
{
    x264_picture_t in;
    x264_picture_init(&in);
    if (frame) {
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        for (int plane = 0; plane < 3; ++plane) {
            in.img.plane[plane] = frame->data[plane];
            in.img.i_stride[plane] = frame->linesize[plane];
        }
        in.i_pts = frame->pts;
        in.i_type = frame->pict_type == AV_PICTURE_TYPE_I ? X264_TYPE_IDR : X264_TYPE_AUTO;
    }
    // Without a frame: what x264 still holds (nothing, as it is set up).
    do {
        if (!frame && delayedFrames() == 0)
            return true;
        x264_picture_t out;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int bytes = x264_encoder_encode(x264_.get(), &nals, &count, frame ? &in : nullptr, &out);
        if (bytes < 0)
            return false;
        if (bytes == 0)
            continue;
        AVPacket* packet = packet_.get();
        if (av_new_packet(packet, bytes) < 0)
            return false;
        // The NAL units of a frame lie one after the other.
        std::memcpy(packet->data, nals[0].p_payload, size_t(bytes));
        packet->pts = out.i_pts;
        packet->dts = out.i_dts;
        if (out.b_keyframe)
            packet->flags |= AV_PKT_FLAG_KEY;
        sink(packet);
        av_packet_unref(packet);
    } while (!frame);
    return true;
}

bool VideoEncoder::stepFaster()
{
    return workAt(speed_.load() + 1);
}

bool VideoEncoder::workAt(int speed)
{
    if (speed < 0 || speed >= int(encoderSpeeds().size()))
        return false;
    if (speed == speed_.load())
        return true;
    x264_param_t running;
    x264_encoder_parameters(x264_.get(), &running);
    x264_param_t wanted;
    if (x264_param_default_preset(&wanted, encoderSpeeds()[size_t(speed)], "zerolatency") < 0)
        return false;
    keepPartitions(wanted);
    takeAnalysis(running, wanted);
    if (x264_encoder_reconfig(x264_.get(), &running) < 0)
        return false;
    speed_ = speed;
    return true;
}

}  // namespace kestrum::host
