/*
 * Gives libavformat a file to write through callbacks on a plain descriptor, and uses it to remux
 * a finished recording and to measure its length. The three callbacks share the descriptor held in
 * ExclusiveFile, so the object has to outlive every use of its I/O context. rewriteAsFastStart
 * reads packets with openInput, moves their time stamps, writes them to a file from createBeside,
 * then syncs, closes and renames it, in that order. playableSeconds uses the same reader but
 * writes nothing.
 */
#include "host/capture/recording/mp4_file.h"

#include "host/capture/recording/av_handles.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::host {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// libavformat takes a result below size as no retry request, so short writes are finished here. If
// 20000 of 32768 bytes go out, the next round writes 12768 from data + 20000.
int writeAll(void* opaque, uint8_t* data, int size)
{
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return size;
}

// May return fewer bytes than asked. The end of the file has to be reported as AVERROR_EOF, since
// libavformat does not accept 0 as its sign.
int readSome(void* opaque, uint8_t* data, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : int(n);
    }
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    // A size query, not a seek: the descriptor's position must stay where it is.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a libavformat hint that lseek does not know, so it is masked out of whence.
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

}  // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

platform::Result<std::unique_ptr<ExclusiveFile>> ExclusiveFile::create(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return platform::Error{QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    std::unique_ptr<ExclusiveFile> file(new ExclusiveFile);
    file->path_ = path;
    file->fd_ = fd;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    // The context keeps the address of fd_, not its value. That address stays good when the
    // unique_ptr is moved, because the object itself stays put on the heap.
    file->io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, &file->fd_, readSome, writeAll, seekTo) : nullptr;
    if (!file->io_) {
        av_free(buffer);
        ::unlink(native.constData());
        return platform::Error{QStringLiteral("Out of memory")};
    }
    return file;
}

platform::Result<std::unique_ptr<ExclusiveFile>> ExclusiveFile::createBeside(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    for (int attempt = 0;; ++attempt) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.%1.%2.part")
                                                            .arg(info.fileName())
                                                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto file = create(candidate);
        // Only a name already taken is worth another try; an error such as a missing directory
        // returns at once. Attempts run from 0 to 8, so the ninth failure is final.
        if (file || attempt >= 8 || !QFileInfo::exists(candidate))
            return file;
    }
}

bool ExclusiveFile::sync()
{
    if (!io_)
        return false;
    avio_flush(io_);
    // avio_flush returns nothing; a failed write shows only in the context's error field, which
    // also still holds failures from earlier writes.
    return io_->error >= 0 && ::fsync(fd_) == 0;
}

bool ExclusiveFile::truncate(int64_t size)
{
    if (fd_ < 0)
        return false;
    if (io_) {
        // What is still buffered belongs after the cut: it must never land.
        io_->buf_ptr = io_->buffer;
        // A context with an error set passes nothing more to writeAll, so the flush in close()
        // cannot add bytes behind the cut. An earlier error code is kept.
        if (io_->error >= 0)
            io_->error = AVERROR(EIO);
    }
    return ::ftruncate(fd_, off_t(size)) == 0 && ::fsync(fd_) == 0;
}

void ExclusiveFile::close()
{
    // May be called repeatedly, as the destructor does after an explicit close. The flush needs
    // the descriptor, so that is closed last. The buffer is freed through io_->buffer because
    // libavformat may have replaced the one allocated in create(), and avio_context_free does not
    // free it.
    if (io_) {
        avio_flush(io_);
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

using InputPtr = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

// The file at path opened for reading, its streams looked at.
platform::Result<InputPtr> openInput(const QString& path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    AVFormatContext* opened = nullptr;
    int rc = avformat_open_input(&opened, nativePath.constData(), nullptr, nullptr);
    if (rc < 0)
        return platform::Error{QStringLiteral("Cannot read %1: %2").arg(path, avErrorText(rc))};
    // Ownership starts only here: avformat_open_input frees the context itself when it fails.
    InputPtr input(opened, [](AVFormatContext* c) { avformat_close_input(&c); });
    if ((rc = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return platform::Error{QStringLiteral("Cannot read %1: %2").arg(path, avErrorText(rc))};
    return input;
}

}  // namespace

platform::Result<bool> rewriteAsFastStart(const QString& path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    auto opened = openInput(path);
    if (!opened)
        return opened.error();
    AVFormatContext* input = opened.value().get();
    int rc = 0;

    auto created = ExclusiveFile::createBeside(path);
    if (!created)
        return created.error();
    std::unique_ptr<ExclusiveFile> file = std::move(created).value();
    const QByteArray tempPath = QFile::encodeName(file->path());
    bool keepTemp = false;
    // Every early return below, a failed rename included, removes the temporary file and leaves
    // the recording at path untouched.
    const auto cleanup = qScopeGuard([&] {
        if (!keepTemp)
            ::unlink(tempPath.constData());
    });
    const auto fail = [&](const QString& what, int code) -> platform::Result<bool> {
        return platform::Error{QStringLiteral("%1: %2").arg(what, avErrorText(code))};
    };

    AVFormatContext* output = nullptr;
    // The muxer reads the file back by its name to move the index to the front.
    if ((rc = avformat_alloc_output_context2(&output, nullptr, "mp4", tempPath.constData())) < 0)
        return fail(QStringLiteral("Cannot write MP4"), rc);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outputGuard(
        output, [](AVFormatContext* c) { avformat_free_context(c); });
    output->pb = file->io();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* in = input->streams[i];
        AVStream* out = avformat_new_stream(output, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return platform::Error{QStringLiteral("Cannot copy the streams")};
        // Zero lets the MP4 muxer pick its own tag; one carried over from the input might be
        // refused.
        out->codecpar->codec_tag = 0;
        // Only a wish: avformat_write_header may choose another time base, which is why writeHeld
        // rescales to the output stream's value.
        out->time_base = in->time_base;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(QStringLiteral("Cannot write MP4 header"), rc);

    // The fragmented file may start later than zero (its writer keeps decode
    // times from going negative); the plain file shows its first picture at zero.
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* videoStream = video >= 0 ? input->streams[video] : nullptr;
    const int64_t shift = videoStream && videoStream->start_time != AV_NOPTS_VALUE
                              ? av_rescale_q(videoStream->start_time, videoStream->time_base, AV_TIME_BASE_Q)
                              : 0;
    // The reader gives the packets no durations. The muxer takes a sample's
    // duration from the next one's decode time, and ends the track where the
    // last packet's presentation time plus its duration says; the last packet
    // would get none, and the file would end where the last frame starts, not
    // at the stop. So each track's latest packet waits for the next one, and
    // the last is given the time up to the track's end.
    struct Track {
        AvPacketPtr held;
        // Stands in when a packet's duration cannot be worked out or is not positive; 0 until the
        // track has had a usable one.
        int64_t lastDuration = 0;
    };
    std::vector<Track> tracks(input->nb_streams);
    // The track must hold a packet. Its stamps are still in input units here, so the duration is
    // set before rescaling and converted along with them.
    const auto writeHeld = [&](unsigned index, int64_t duration) {
        Track& track = tracks[index];
        AVPacket* held = track.held.get();
        if (duration > 0)
            track.lastDuration = duration;
        held->duration = track.lastDuration;
        av_packet_rescale_ts(held, input->streams[index]->time_base, output->streams[index]->time_base);
        held->pos = -1;
        const int written = av_interleaved_write_frame(output, held);
        // av_interleaved_write_frame has taken the content, even on failure; this frees the empty
        // packet.
        track.held.reset();
        return written;
    };
    AvPacketPtr packet(av_packet_alloc());
    while ((rc = av_read_frame(input, packet.get())) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        // All tracks move by the same time, which keeps sound and picture together. A video start
        // of 1024 at 1/12800 gives a shift of 80000 microseconds, which is 3840 units for sound at
        // 1/48000.
        const int64_t offset = av_rescale_q(shift, AV_TIME_BASE_Q, input->streams[index]->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= offset;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= offset;
        Track& track = tracks[index];
        if (track.held) {
            const int64_t heldDts = track.held->dts;
            const bool known = heldDts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE;
            if ((rc = writeHeld(index, known ? packet->dts - heldDts : 0)) < 0)
                return fail(QStringLiteral("Cannot write MP4 data"), rc);
        }
        track.held.reset(av_packet_alloc());
        av_packet_move_ref(track.held.get(), packet.get());
    }
    // The loop ends on any negative code, but only the end of the file means that everything was
    // copied.
    if (rc != AVERROR_EOF)
        return fail(QStringLiteral("Cannot read the recording"), rc);
    for (unsigned index = 0; index < tracks.size(); ++index) {
        const AVPacket* last = tracks[index].held.get();
        if (!last)
            continue;
        // A fragmented track's duration is where its last sample ends.
        const AVStream* in = input->streams[index];
        // The duration is on the input's time line while the held stamps are already shifted, so
        // the end is shifted too. With a duration of 10240, a shift of 1024 and a last stamp of
        // 8704, the end is 9216 and the last packet gets 512.
        const int64_t end = in->duration - av_rescale_q(shift, AV_TIME_BASE_Q, in->time_base);
        const int64_t shown = last->pts != AV_NOPTS_VALUE ? last->pts : last->dts;
        const bool known = in->duration > 0 && shown != AV_NOPTS_VALUE;
        if ((rc = writeHeld(index, known ? end - shown : 0)) < 0)
            return fail(QStringLiteral("Cannot write MP4 data"), rc);
    }
    if ((rc = av_write_trailer(output)) < 0)
        return fail(QStringLiteral("Cannot finish MP4"), rc);
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!file->sync())
        return platform::Error{QStringLiteral("Cannot write %1").arg(file->path())};
    file->close();
    if (::rename(tempPath.constData(), nativePath.constData()) != 0)
        return platform::Error{QStringLiteral("Cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    keepTemp = true;
    return true;
}

platform::Result<double> playableSeconds(const QString& path)
{
    auto opened = openInput(path);
    if (!opened)
        return opened.error();
    AVFormatContext* input = opened.value().get();
    int rc = 0;
    int counted = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (counted < 0)
        counted = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (counted < 0)
        return 0.0;
    const AVStream* stream = input->streams[counted];
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    AvPacketPtr packet(av_packet_alloc());
    while ((rc = av_read_frame(input, packet.get())) >= 0) {
        if (packet->stream_index == counted && packet->pts != AV_NOPTS_VALUE) {
            // Packets come in decode order, so neither the first nor the last one read need bound
            // the time line. Stamps 0, 1536, 512, 1024, each lasting 512, give 0 to 2048, or 0.16
            // seconds at 1/12800.
            first = first == AV_NOPTS_VALUE ? packet->pts : std::min(first, packet->pts);
            const int64_t packetEnd = packet->pts + std::max<int64_t>(packet->duration, 0);
            end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
        }
        av_packet_unref(packet.get());
    }
    if (rc != AVERROR_EOF)
        return platform::Error{QStringLiteral("Cannot read %1: %2").arg(path, avErrorText(rc))};
    if (first == AV_NOPTS_VALUE)
        return 0.0;
    // The span from the earliest start, so an offset before the first packet is not counted.
    return double(end - first) * av_q2d(stream->time_base);
}

}  // namespace kestrum::host
