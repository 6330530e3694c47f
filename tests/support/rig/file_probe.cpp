/*
 * Runs ffprobe on a file and turns its JSON report into a FileProbe; output that is not a JSON
 * object leaves the defaults, empty names and zeros.
 */
#include "support/rig/file_probe.h"

#include "support/rig/x11_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrum::test::rig {

FileProbe ffprobe(const QString& path)
{
    QByteArray out;
    run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration", "-of",
                    "json", path},
        &out);
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    FileProbe probe;
    // ffprobe writes the duration as a JSON string, unlike width and height, so it is converted
    // from text; a missing one becomes 0.
    probe.duration = root.value("format").toObject().value("duration").toString().toDouble();
    // With several streams of one type, the last one listed wins.
    for (const QJsonValue& s : root.value("streams").toArray()) {
        const QJsonObject stream = s.toObject();
        if (stream.value("codec_type").toString() == "video") {
            probe.videoCodec = stream.value("codec_name").toString();
            probe.width = stream.value("width").toInt();
            probe.height = stream.value("height").toInt();
        } else if (stream.value("codec_type").toString() == "audio") {
            probe.audioCodec = stream.value("codec_name").toString();
        }
    }
    return probe;
}

}  // namespace kestrum::test::rig
