#pragma once

// What a recorder wrote, read back for the recording benchmark: how many
// frames, how long the video lasts, and how close its last frame is to the
// picture that was on the screen.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace kestrum::bench {

struct RecordedFile {
    int frames = 0;
    // When each frame shows, in seconds from the first.
    std::vector<double> times;
    // The video stream's duration, as a player (and ffprobe) reads it.
    double videoSeconds = 0;
    // The last frame, YUV 4:2:0 planes one after the other.
    QByteArray lastFrame;
    QSize size;
};

RecordedFile readRecording(const QString& path);

struct Ssim {
    // Of the luma, against the source's (which no chroma filter changes),
    // and of the picture a player shows, in RGB, against the source's pixels:
    // the encoder's choice of chroma filter weighs in the second only.
    double y = 0, rgb = 0;
    bool valid = false;
};

// ffmpeg's SSIM of the file's last frame against source; scratch is a folder
// for the two pictures.
Ssim ssimOfLastFrame(const RecordedFile& file, const QImage& source, const QString& scratch);

}  // namespace kestrum::bench
