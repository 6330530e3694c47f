/*
 * Opens recorded files and reports what a reader finds in them: stream facts, decoded frames, mono
 * sound and the order of MP4 boxes; it also measures the strength of a tone. Reading packets moves
 * an Input to its end, so each function that uses libav opens its own for a single pass. Frame and
 * audio times both count from the video stream's start, which makes them comparable. A file that
 * cannot be opened gives an empty result, not an error.
 */
#include "recording/media_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <cmath>
#include <memory>

namespace kestrum::test {

namespace {

// Holds an open file for one scope. After a failure context is null, so callers test it before
// they use a stream index; a kind of stream the file lacks has a negative index.
struct Input {
    explicit Input(const QString& path)
    {
        if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
            context = nullptr;
            return;
        }
        if (avformat_find_stream_info(context, nullptr) < 0) {
            avformat_close_input(&context);
            return;
        }
        video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    ~Input()
    {
        if (context)
            avformat_close_input(&context);
    }
    AVFormatContext* context = nullptr;
    int video = -1;
    int audio = -1;
};

struct Decoder {
    Decoder(const AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, stream->codecpar);
        // Lets the decoder correct a frame's timestamp when it drops samples at the start of an
        // audio track, which matters for the start time in decodeAudio().
        context->pkt_timebase = stream->time_base;
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) < 0)
            avcodec_free_context(&context);
    }
    ~Decoder() { avcodec_free_context(&context); }
    AVCodecContext* context = nullptr;
};

// Sends every packet of the stream (then a flush) and passes each decoded frame on.
void decodeStream(Input& input, int stream, const std::function<void(AVFrame*)>& visit)
{
    Decoder decoder(input.context->streams[stream]);
    if (!decoder.context)
        return;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Run after every packet, so the decoder's output is empty before the next send, which could
    // otherwise be refused. The frame is released after each visit: a visitor has to copy what it
    // keeps.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.context, frame) >= 0) {
            visit(frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input.context, packet) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder.context, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    // The null packet ends the stream and brings out frames the decoder still holds back for
    // reordering; without it the last ones would be missing.
    avcodec_send_packet(decoder.context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
}

double firstVideoTime(Input& input)
{
    const AVStream* v = input.context->streams[input.video];
    return v->start_time == AV_NOPTS_VALUE ? 0 : v->start_time * av_q2d(v->time_base);
}

}  // namespace

// Takes the stream facts from the headers, then reads the packets without decoding them. opened
// stays false for a file without video.
MediaInfo probe(const QString& path)
{
    MediaInfo info;
    Input input(path);
    if (!input.context || input.video < 0)
        return info;
    info.opened = true;
    const AVStream* v = input.context->streams[input.video];
    info.videoCodec = QString::fromLatin1(avcodec_get_name(v->codecpar->codec_id));
    info.videoProfile = v->codecpar->profile;
    info.width = v->codecpar->width;
    info.height = v->codecpar->height;
    info.videoDuration = v->duration == AV_NOPTS_VALUE ? 0 : v->duration * av_q2d(v->time_base);
    info.duration = input.context->duration == AV_NOPTS_VALUE ? 0 : double(input.context->duration) / AV_TIME_BASE;
    if (input.audio >= 0) {
        const AVStream* a = input.context->streams[input.audio];
        info.audioCodec = QString::fromLatin1(avcodec_get_name(a->codecpar->codec_id));
        info.sampleRate = a->codecpar->sample_rate;
        info.channels = a->codecpar->ch_layout.nb_channels;
    }
    AVPacket* packet = av_packet_alloc();
    // Packets come in decoding order, so the earliest start and the latest end are searched for
    // over all of them: pts 0, 3, 1, 2 with duration 1 give an end of 4, though the last packet
    // read ends at 3.
    int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
    while (av_read_frame(input.context, packet) >= 0) {
        if (packet->stream_index == input.video && packet->pts != AV_NOPTS_VALUE) {
            ++info.videoPackets;
            if (first == AV_NOPTS_VALUE || packet->pts < first)
                first = packet->pts;
            if (end == AV_NOPTS_VALUE || packet->pts + packet->duration > end)
                end = packet->pts + packet->duration;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (first != AV_NOPTS_VALUE)
        info.lastVideoEnd = (end - first) * av_q2d(v->time_base);
    return info;
}

int forEachFrame(const QString& path, const std::function<void(double, const QImage&)>& visit)
{
    Input input(path);
    if (!input.context || input.video < 0)
        return 0;
    const AVStream* v = input.context->streams[input.video];
    const double start = firstVideoTime(input);
    SwsContext* sws = nullptr;
    int count = 0;
    decodeStream(input, input.video, [&](AVFrame* frame) {
        // The context is reused while size and format stay the same. BGR0 is how Format_RGB32 lies
        // in memory on a little-endian machine.
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        QImage image(frame->width, frame->height, QImage::Format_RGB32);
        uint8_t* planes[1] = {image.bits()};
        const int strides[1] = {int(image.bytesPerLine())};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        const int64_t pts = frame->best_effort_timestamp;
        visit(pts * av_q2d(v->time_base) - start, image);
        ++count;
    });
    sws_freeContext(sws);
    return count;
}

DecodedAudio decodeAudio(const QString& path)
{
    DecodedAudio result;
    Input input(path);
    if (!input.context || input.audio < 0 || input.video < 0)
        return result;
    const AVStream* a = input.context->streams[input.audio];
    const double videoStart = firstVideoTime(input);
    result.sampleRate = a->codecpar->sample_rate;
    bool first = true;
    decodeStream(input, input.audio, [&](AVFrame* frame) {
        if (first) {
            result.start = frame->best_effort_timestamp * av_q2d(a->time_base) - videoStart;
            first = false;
        }
        // Each channel is read as its own plane of floats, the layout libav's AAC decoder gives.
        // Left 0.5 and right 0.1 become 0.3.
        const int channels = frame->ch_layout.nb_channels;
        for (int i = 0; i < frame->nb_samples; ++i) {
            float sum = 0;
            for (int ch = 0; ch < channels; ++ch)
                sum += reinterpret_cast<const float*>(frame->extended_data[ch])[i];
            result.samples.push_back(sum / float(channels));
        }
    });
    return result;
}

QStringList topLevelBoxes(const QString& path)
{
    QStringList boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    const qint64 size = file.size();
    while (at + 8 <= size) {
        file.seek(at);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        const auto byte = [&](int i) { return quint64(quint8(header[i])); };
        quint64 length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        boxes << QString::fromLatin1(header.mid(4, 4));
        // A length of 1 means that the real one follows the type in 64 bits; 0 means that the box
        // runs to the end of the file, so nothing comes after it.
        if (length == 1 && header.size() >= 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | byte(i);
        } else if (length == 0) {
            break;
        }
        // Lengths include the 8-byte header, so a smaller one is damage, and a zero would keep the
        // walk in place.
        if (length < 8)
            break;
        at += qint64(length);
    }
    return boxes;
}

double toneLevel(const float* samples, size_t count, int sampleRate, double frequency)
{
    if (count == 0)
        return 0;
    const double w = 2 * M_PI * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Rounding can push a power near zero just below it, where the root would be NaN.
    return std::sqrt(std::max(0.0, power)) / double(count);
}

}  // namespace kestrum::test
