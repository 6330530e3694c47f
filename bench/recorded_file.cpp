/*
 * Reads a video file back through libavformat and libavcodec, then has the ffmpeg program score
 * its final picture. Reading decodes the whole stream but keeps only the newest frame, as tightly
 * packed planes. Scoring takes those bytes and their size, writes them and the source picture to
 * the scratch folder and compares the two there. A read that fails leaves the frame empty, which
 * scoring answers with an invalid result.
 */
#include "recorded_file.h"

#include "host/capture/recording/av_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace kestrum::bench {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

}  // namespace

RecordedFile readRecording(const QString& path)
{
    RecordedFile file;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return file;
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return file;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return file;
    const AVStream* stream = input->streams[index];
    // Without a stream duration the container's counts, in microseconds. A stream duration of
    // 122880 at a time base of 1/15360 gives 8 seconds.
    file.videoSeconds = stream->duration != AV_NOPTS_VALUE ? double(stream->duration) * av_q2d(stream->time_base)
                                                           : double(input->duration) / AV_TIME_BASE;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    host::AvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return file;
    // Zero lets libavcodec choose the number of threads; it has to be set before the codec is
    // opened.
    decoder->thread_count = 0;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return file;
    host::AvPacketPtr packet(av_packet_alloc());
    host::AvFramePtr frame(av_frame_alloc()), last(av_frame_alloc());
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            // The older picture is released first, because av_frame_move_ref overwrites its target
            // without freeing it.
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // Counts packets, not decoded pictures, so a frame that fails to decode still counts.
            ++file.frames;
            // An unknown start time is a huge negative number, which the max turns into 0. With a
            // start of 1024, a pts of 1536 at 1/15360 becomes 0.033 s.
            if (packet->pts != AV_NOPTS_VALUE)
                file.times.push_back(double(packet->pts - std::max<int64_t>(stream->start_time, 0))
                                     * av_q2d(stream->time_base));
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet makes the decoder hand out the frames it still holds; without it, the picture
    // kept could be an earlier one.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    // Also true when nothing was decoded, since an empty frame has format -1.
    if (last->format != AV_PIX_FMT_YUV420P)
        return file;
    file.size = QSize(last->width, last->height);
    // Alignment 1 leaves no row padding, the layout ffmpeg's rawvideo input expects: 3,110,400
    // bytes at 1920x1080.
    file.lastFrame.resize(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, last->width, last->height, 1));
    av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(file.lastFrame.data()), int(file.lastFrame.size()),
                            last->data, last->linesize, AV_PIX_FMT_YUV420P, last->width, last->height, 1);
    return file;
}

Ssim ssimOfLastFrame(const RecordedFile& file, const QImage& source, const QString& scratch)
{
    Ssim ssim;
    if (file.lastFrame.isEmpty() || source.size() != file.size)
        return ssim;
    const QString frame = QDir(scratch).filePath(QStringLiteral("last.yuv"));
    const QString picture = QDir(scratch).filePath(QStringLiteral("source.png"));
    QFile out(frame);
    if (!out.open(QIODevice::WriteOnly) || out.write(file.lastFrame) != file.lastFrame.size())
        return ssim;
    out.close();
    if (!source.save(picture))
        return ssim;
    const auto ssimOf = [&](const QString& graph, const QString& pattern) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-hide_banner", "-nostats", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size",
                      QStringLiteral("%1x%2").arg(file.size.width()).arg(file.size.height()), "-i", frame, "-i",
                      picture, "-lavfi", graph, "-f", "null", "-"});
        ffmpeg.waitForFinished(-1);
        // The ssim filter logs its scores to standard error. No match, as when ffmpeg could not
        // start, gives -1.
        const auto match =
            QRegularExpression(pattern).match(QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    // Only the source is converted here; the recorded planes are compared as decoded.
    ssim.y = ssimOf(QStringLiteral("[1:v]format=yuv420p[source];[0:v][source]ssim"),
                    QStringLiteral("SSIM Y:([0-9.]+)"));
    ssim.rgb = ssimOf(QStringLiteral("[0:v]format=gbrp[shown];[1:v]format=gbrp[source];[shown][source]ssim"),
                      QStringLiteral("SSIM .*All:([0-9.]+)"));
    QFile::remove(frame);
    QFile::remove(picture);
    if (ssim.y < 0 || ssim.rgb < 0)
        return ssim;
    ssim.valid = true;
    return ssim;
}

}  // namespace kestrum::bench
