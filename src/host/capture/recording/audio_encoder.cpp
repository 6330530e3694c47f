/*
 * Turns blocks of interleaved float sound into AAC packets. open() returns a configured codec or
 * an error. encode() copies one block into a planar frame, sends it and hands the finished packets
 * to the sink; a last call with a null block brings out what the codec still holds.
 */
#include "host/capture/recording/audio_encoder.h"

namespace kestrum::host {

platform::Result<std::unique_ptr<AudioEncoder>> AudioEncoder::open(int sampleRate, int channels)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return platform::Error{QStringLiteral("No AAC encoder")};
    std::unique_ptr<AudioEncoder> encoder(new AudioEncoder);
    encoder->context_.reset(avcodec_alloc_context3(codec));
    encoder->packet_.reset(av_packet_alloc());
    AVCodecContext* c = encoder->context_.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 512000;
    c->time_base = AVRational{1, sampleRate};
    // MP4 stores the codec configuration in the track header, so it must be in extradata rather
    // than in the packets.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
        return platform::Error{QStringLiteral("Cannot open the AAC encoder: %1").arg(avErrorText(rc))};
    return encoder;
}

bool AudioEncoder::encode(const std::vector<float>* interleaved, int64_t position, const PacketSink& sink)
{
    AVCodecContext* c = context_.get();
    int rc = 0;
    if (interleaved) {
        AvFramePtr frame(av_frame_alloc());
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        frame->nb_samples = c->frame_size;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        const int channels = c->ch_layout.nb_channels;
        for (int ch = 0; ch < channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->data[ch]);
            // Planar means one array per channel: in stereo, sample 3 of channel 1 comes from
            // index 3 * 2 + 1 = 7. The block must hold frame_size * channels floats.
            for (int i = 0; i < c->frame_size; ++i)
                plane[i] = (*interleaved)[size_t(i * channels + ch)];
        }
        frame->pts = position;
        rc = avcodec_send_frame(c, frame.get());
    } else {
        rc = avcodec_send_frame(c, nullptr);
    }
    // AVERROR_EOF means the codec was drained before, so a repeated drain is no failure.
    if (rc < 0 && rc != AVERROR_EOF)
        return false;
    while ((rc = avcodec_receive_packet(c, packet_.get())) >= 0) {
        sink(packet_.get());
        av_packet_unref(packet_.get());
    }
    // EAGAIN means the codec wants more input, EOF that it is drained; other codes are real
    // errors.
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
}

}  // namespace kestrum::host
