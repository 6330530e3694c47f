#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kestrum::test {

// What libav reads from a recorded file.
struct MediaInfo {
    bool opened = false;
    QString videoCodec;  // "h264"
    int videoProfile = -1;  // FF_PROFILE_H264_*
    int width = 0, height = 0;
    double videoDuration = 0;  // seconds, as the stream reports it
    double duration = 0;  // seconds, as the file reports it (what players show)
    double lastVideoEnd = 0;  // end of the last video packet (pts + duration), seconds from the first
    int videoPackets = 0;
    QString audioCodec;  // empty without an audio track
    int sampleRate = 0, channels = 0;
};
MediaInfo probe(const QString& path);

// Decodes every video frame, in presentation order: seconds since the first
// frame and the picture (RGB32). Returns the number of frames.
int forEachFrame(const QString& path, const std::function<void(double, const QImage&)>& visit);

// The audio track as mono samples (the channels averaged) and the time of the
// first sample relative to the first video frame, in seconds.
struct DecodedAudio {
    int sampleRate = 0;
    double start = 0;
    std::vector<float> samples;
};
DecodedAudio decodeAudio(const QString& path);

// The types of the file's top-level MP4 boxes, in order ("ftyp", "moov", ...).
QStringList topLevelBoxes(const QString& path);

// Strength of a frequency in a stretch of samples (Goertzel), 0..~0.5 for a full-scale sine.
double toneLevel(const float* samples, size_t count, int sampleRate, double frequency);

}  // namespace kestrum::test
