#pragma once

#include "platform/result.h"

#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

namespace kestrum::host {

// A file created exclusively (never an existing file, never through a link),
// written by libavformat through an I/O context over its descriptor.
class ExclusiveFile {
public:
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    static platform::Result<std::unique_ptr<ExclusiveFile>> create(const QString& path);
    // A new file next to finalPath, with a name no other file has.
    static platform::Result<std::unique_ptr<ExclusiveFile>> createBeside(const QString& finalPath);

    const QString& path() const { return path_; }
    AVIOContext* io() const { return io_; }
    // Flushes libavformat's buffer and the system's to the disk.
    bool sync();
    // Cuts the file to size bytes and flushes that to the disk; nothing
    // buffered is written any more.
    bool truncate(int64_t size);
    void close();

private:
    ExclusiveFile() = default;
    QString path_;
    int fd_ = -1;
    AVIOContext* io_ = nullptr;
};

// Turns the fragmented MP4 at path into a plain MP4 with its index before the
// media data, without re-encoding: written to a new file beside it, which then
// replaces it in one rename. On failure the fragmented file stays as it was.
platform::Result<bool> rewriteAsFastStart(const QString& path);

// How many seconds of the MP4 at path play: where its video ends (its sound
// where it has no video), read from the packets themselves, so that it holds
// for a fragmented file cut short as much as for a plain one.
platform::Result<double> playableSeconds(const QString& path);

}  // namespace kestrum::host
