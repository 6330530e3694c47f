#include "host/capture/recording/fragmented_mp4_writer.h"

#include <QFile>

#include <algorithm>

#include <cerrno>

#include <unistd.h>

namespace kestrum::host {

FragmentedMp4Writer::~FragmentedMp4Writer()
{
    abandon();
}

void FragmentedMp4Writer::abandon()
{
    // The context goes before the file because its pb points at the file's io. Both are null
    // afterwards, so a second call, such as the destructor's after finish(), does nothing.
    if (context_) {
        avformat_free_context(context_);
        context_ = nullptr;
    }
    file_.reset();
}

platform::Result<std::unique_ptr<FragmentedMp4Writer>> FragmentedMp4Writer::create(const QString& path,
                                                                                   const AVCodecContext* video,
                                                                                   const AVCodecContext* audio)
{
    auto created = ExclusiveFile::create(path);
    if (!created)
        return created.error();
    std::unique_ptr<FragmentedMp4Writer> writer(new FragmentedMp4Writer);
    writer->file_ = std::move(created).value();
    const QByteArray nativePath = QFile::encodeName(path);
    const auto fail = [&](const QString& what, int code) -> platform::Error {
        writer->abandon();
        ::unlink(nativePath.constData());
        return platform::Error{code ? QStringLiteral("%1: %2").arg(what, avErrorText(code)) : what};
    };

    int rc = avformat_alloc_output_context2(&writer->context_, nullptr, "mp4", nativePath.constData());
    if (rc < 0)
        return fail(QStringLiteral("Cannot write MP4"), rc);
    writer->context_->pb = writer->file_->io();
    writer->context_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    const AVCodecContext* codecs[2] = {video, audio};
    for (int t = 0; t < 2; ++t) {
        if (!codecs[t])
            continue;
        AVStream* stream = avformat_new_stream(writer->context_, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, codecs[t]) < 0)
            return fail(QStringLiteral("Cannot add a track"), 0);
        stream->time_base = codecs[t]->time_base;
        writer->stream_[t] = stream;
        writer->codecTimeBase_[t] = codecs[t]->time_base;
    }
    if (audio)
        writer->audioPriming_ = av_rescale_q(audio->initial_padding, AVRational{1, audio->sample_rate}, AV_TIME_BASE_Q) + 1;
    AVDictionary* options = nullptr;
    // A fragment at every key frame and at least every half second; the
    // header carries no sample table, so the file is valid after every
    // fragment. A frame reaches the file once the next one is known (its
    // duration), so a still picture sent twice a second is on disk at most a
    // second late.
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set(&options, "frag_duration", "500000", 0);
    // Time stamps are kept at zero or above here; the muxer must not move
    // them by the first packet, which may be a late sound packet.
    av_dict_set(&options, "avoid_negative_ts", "disabled", 0);
    rc = avformat_write_header(writer->context_, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(QStringLiteral("Cannot write MP4 header"), rc);
    avio_flush(writer->file_->io());
    if (writer->file_->io()->error < 0)
        return fail(QStringLiteral("Cannot write MP4 header"), writer->file_->io()->error);
    writer->noteWritten();
    return writer;
}

bool FragmentedMp4Writer::writeHeld(Track track, int64_t nextDts)
{
    AvPacketPtr& held = held_[track];
    if (!held)
        return true;
    if (nextDts != AV_NOPTS_VALUE && nextDts > held->dts)
        held->duration = nextDts - held->dts;
    if (held->duration <= 0)
        held->duration = 1;
    av_packet_rescale_ts(held.get(), codecTimeBase_[track], stream_[track]->time_base);
    held->stream_index = stream_[track]->index;
    const int rc = av_write_frame(context_, held.get());
    held.reset();
    if (rc < 0) {
        noteFailure(rc);
        return false;
    }
    noteWritten();
    return true;
}

void FragmentedMp4Writer::noteFailure(int code)
{
    if (!failed_) {
        qWarning("Failed to write a packet: %s", qPrintable(avErrorText(code)));
        failure_ = avErrorText(code);
    }
    failed_ = true;
}

void FragmentedMp4Writer::noteWritten()
{
    // The muxer flushes after every packet, so the position is what is on disk.
    const int64_t at = avio_tell(file_->io());
    if (at > 0 && file_->io()->error >= 0)
        completeEnd_ = at;
}

bool FragmentedMp4Writer::failed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}

QString FragmentedMp4Writer::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

int64_t FragmentedMp4Writer::offset(Track track) const
{
    // A shift of 33333 microseconds is 1600 units at 1/48000. Each track gets the same shift in
    // its own units, which keeps sound and picture together.
    return av_rescale_q(shift_, AV_TIME_BASE_Q, codecTimeBase_[track]);
}

bool FragmentedMp4Writer::write(Track track, AVPacket* packet)
{
    std::lock_guard lock(mutex_);
    if (!context_ || !stream_[track] || failed_)
        return false;
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (!started_) {
        if (track == Audio) {
            AvPacketPtr copy(av_packet_alloc());
            av_packet_move_ref(copy.get(), packet);
            pendingAudio_.push_back(std::move(copy));
            return true;
        }
        const int64_t firstDts = av_rescale_q(packet->dts, codecTimeBase_[Video], AV_TIME_BASE_Q);
        shift_ = std::max<int64_t>({0, -firstDts, audioPriming_});
        started_ = true;
        bool ok = append(Video, packet);
        for (AvPacketPtr& audio : pendingAudio_)
            ok = append(Audio, audio.get()) && ok;
        pendingAudio_.clear();
        return ok;
    }
    return append(track, packet);
}

// Takes the packet's content, except when its shifted dts is negative or not above the held one:
// then it is left out and true is returned, since that is no write error. The caller holds mutex_.
bool FragmentedMp4Writer::append(Track track, AVPacket* packet)
{
    const int64_t by = offset(track);
    packet->dts += by;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += by;
    // Time stamps must rise strictly within a track.
    if (packet->dts < 0 || (held_[track] && packet->dts <= held_[track]->dts))
        return true;
    // The held packet must be written before its slot is reused; this packet's dts gives it its
    // duration.
    const bool ok = writeHeld(track, packet->dts);
    AvPacketPtr copy(av_packet_alloc());
    av_packet_move_ref(copy.get(), packet);
    held_[track] = std::move(copy);
    return ok;
}

platform::Result<bool> FragmentedMp4Writer::finish(int64_t videoEnd)
{
    std::lock_guard lock(mutex_);
    if (!context_)
        return platform::Error{QStringLiteral("The file is closed")};
    // After a failure the muxer's buffered fragment is dropped instead: the
    // trailer only adds an optional index.
    if (!failed_) {
        writeHeld(Video, videoEnd + offset(Video));
        writeHeld(Audio, AV_NOPTS_VALUE);
        if (const int rc = av_write_trailer(context_); rc < 0)
            noteFailure(rc);
    }
    if (!failed_ && !file_->sync())
        noteFailure(file_->io()->error < 0 ? file_->io()->error : AVERROR(EIO));
    if (failed_) {
        // Whatever came after the last whole fragment is a cut one, which
        // players would stumble over; taking it away needs no room.
        avformat_free_context(context_);
        context_ = nullptr;
        if (!file_->truncate(completeEnd_))
            qWarning("Cannot cut the recording back to its last fragment");
    }
    abandon();
    if (failed_)
        return platform::Error{failure_};
    return true;
}

}  // namespace kestrum::host
