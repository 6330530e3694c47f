#pragma once

#include <QString>

namespace kestrum::test::rig {

// What ffprobe reads from a file: what a player would show.
struct FileProbe {
    QString videoCodec;
    int width = 0, height = 0;
    double duration = 0;
    QString audioCodec;
};

FileProbe ffprobe(const QString& path);

}  // namespace kestrum::test::rig
