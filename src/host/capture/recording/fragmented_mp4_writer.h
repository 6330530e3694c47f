#pragma once

#include "host/capture/recording/av_handles.h"
#include "host/capture/recording/mp4_file.h"

#include <QString>

#include <array>
#include <mutex>
#include <vector>

namespace kestrum::host {

// Writes H.264 (and AAC) packets into a fragmented MP4 as they come, so that
// whatever has been written plays even if the process dies: each fragment
// (at most one second) is complete on disk before the next one starts.
// write() may be called from the video and the audio thread at once.
class FragmentedMp4Writer {
public:
    enum Track { Video = 0, Audio = 1 };

    ~FragmentedMp4Writer();
    // Creates the file at path (exclusively) and writes the header. audio may be null.
    static platform::Result<std::unique_ptr<FragmentedMp4Writer>> create(const QString& path,
                                                                         const AVCodecContext* video,
                                                                         const AVCodecContext* audio);

    // A packet in its encoder's time base; takes its content.
    bool write(Track track, AVPacket* packet);
    // Writes what is held back, giving the last video frame the time up to
    // videoEnd (in the video encoder's time base), and closes the file. After
    // a failed write (a full disk, an I/O error) nothing more is written: the
    // file is cut back to its last complete fragment, which plays.
    platform::Result<bool> finish(int64_t videoEnd);
    bool hasAudio() const { return stream_[Audio] != nullptr; }
    // Whether a write has failed; from then on write() takes nothing.
    bool failed() const;
    // Why it failed ("No space left on device"), empty while it has not.
    QString failure() const;

private:
    FragmentedMp4Writer() = default;
    bool writeHeld(Track track, int64_t nextDts);
    bool append(Track track, AVPacket* packet);
    int64_t offset(Track track) const;
    void abandon();
    void noteFailure(int code);
    void noteWritten();

    mutable std::mutex mutex_;
    std::unique_ptr<ExclusiveFile> file_;
    AVFormatContext* context_ = nullptr;
    std::array<AVStream*, 2> stream_{};
    std::array<AVRational, 2> codecTimeBase_{};
    // Each track's latest packet waits for the next one, which tells its duration.
    std::array<AvPacketPtr, 2> held_;
    bool failed_ = false;
    QString failure_;
    // Where the file ends after the last packet that was written whole: the
    // muxer writes a fragment at a time, so this is a fragment's end.
    int64_t completeEnd_ = 0;
    // Decode times must not go below zero. Every time stamp is moved by the
    // same amount, fixed when the first video packet (the most negative one)
    // arrives; sound that comes before it waits.
    bool started_ = false;
    int64_t shift_ = 0;  // AV_TIME_BASE units
    int64_t audioPriming_ = 0;  // AV_TIME_BASE units
    std::vector<AvPacketPtr> pendingAudio_;
};

}  // namespace kestrum::host
