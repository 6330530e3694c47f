/*
 * Walks the top-level boxes of an MP4 by their headers, seeking past the contents, and descends
 * only into "moov". readBox leaves the file just behind the header it read, and the callers work
 * out the start of the box, and so the next one, from there.
 */
#include "features/recording/services/mp4_layout.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstring>

namespace kestrum::app {

namespace {

struct Box {
    char type[4] = {};
    qint64 size = 0;  // the whole box, header included
    qint64 header = 8;
};

// The box header at the file's position; false at the end or on nonsense.
bool readBox(QFile& file, qint64 limit, Box& box)
{
    std::array<uchar, 16> bytes{};
    const qint64 at = file.pos();
    if (limit - at < 8 || file.read(reinterpret_cast<char*>(bytes.data()), 8) != 8)
        return false;
    std::memcpy(box.type, bytes.data() + 4, 4);
    box.size = qFromBigEndian<quint32>(bytes.data());
    box.header = 8;
    // A 32-bit size of 1 means that the real size follows as 64 bits, making the header 16 bytes
    // long.
    if (box.size == 1) {
        if (file.read(reinterpret_cast<char*>(bytes.data() + 8), 8) != 8)
            return false;
        box.size = qint64(qFromBigEndian<quint64>(bytes.data() + 8));
        box.header = 16;
    } else if (box.size == 0) {
        box.size = limit - at;  // up to the end
    }
    // A size below the header's would stall the walk or turn it back; a 64-bit size too large for
    // qint64 turns negative and fails here too.
    return box.size >= box.header && box.size <= limit - at;
}

bool is(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

}  // namespace

bool isFragmentedMp4(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 end = file.size();
    Box box;
    bool first = true;
    while (readBox(file, end, box)) {
        const qint64 start = file.pos() - box.header;
        if (first && !is(box, "ftyp"))
            return false;
        first = false;
        if (is(box, "moof"))
            return true;
        if (is(box, "moov")) {
            Box child;
            const qint64 moovEnd = start + box.size;
            while (readBox(file, moovEnd, child)) {
                if (is(child, "mvex"))
                    return true;
                // For a child at 100 with an 8-byte header and size 40, the position is 108 and
                // the next child starts at 140.
                if (!file.seek(file.pos() - child.header + child.size))
                    return false;
            }
        }
        if (!file.seek(start + box.size))
            return false;
    }
    return false;
}

}  // namespace kestrum::app
