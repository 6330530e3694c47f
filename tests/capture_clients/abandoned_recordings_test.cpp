// Which files in the private temporary folder a start takes as left behind:
// the layout check of MP4 files, and the folder locks that mark an owner.

#include "features/recording/services/abandoned_recordings.h"
#include "features/recording/services/mp4_layout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kestrum::app;

namespace {

// The size field counts its own 8 header bytes, so an empty box says 8 and a 40-byte payload gives
// 48. A finished box can be passed as the payload of another, which is how the nested layouts
// below are built. Exactly four characters of the type are read, so a shorter one must not be
// passed.
QByteArray box(const char* type, const QByteArray& payload = {})
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), bytes.data());
    return bytes + QByteArray(type, 4) + payload;
}

// A box with a 64-bit size field.
QByteArray largeBox(const char* type, const QByteArray& payload)
{
    // A 32-bit size of 1 says that the real size follows the type as a 64-bit number. The header
    // is then 16 bytes, so 20 bytes of payload are announced as 36, and a reader that took the 1
    // literally would lose its place.
    QByteArray bytes(16, '\0');
    qToBigEndian<quint32>(1, bytes.data());
    std::memcpy(bytes.data() + 4, type, 4);
    qToBigEndian<quint64>(quint64(16 + payload.size()), bytes.data() + 8);
    return bytes + payload;
}

// Opening for writing only truncates, so one path can be reused for case after case. The file is
// closed on return, so readers see all the bytes, and the path comes back so that a call can stand
// inside an expression.
QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

const QByteArray kFtyp = box("ftyp", "isom\0\0\2\0isomiso6mp41");

}  // namespace

TEST(Mp4Layout, OnlyAFileThatAnnouncesOrHoldsFragmentsIsFragmented)
{
    // With its header this is 48 bytes. In the case that is cut short, moov is 8 + 48 + 8 = 64
    // bytes and left(60) applies to moov alone, so the size of mvex survives but not its type.
    const QByteArray trak = box("trak", QByteArray(40, 't'));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool fragmented;
    };
    const Case cases[] = {
        {"fragments announced", kFtyp + box("moov", box("mvhd", QByteArray(100, 0)) + trak + box("mvex", box("trex"))),
         true},
        {"header only, cut short", kFtyp + box("moov", trak + box("mvex")).left(60), false},
        {"a fragment after the header", kFtyp + box("moov", trak) + box("moof", box("mfhd")) + box("mdat", "x"), true},
        {"a fragment after a large box", kFtyp + largeBox("free", QByteArray(20, 0)) + box("moof"), true},
        {"plain, index in front", kFtyp + box("moov", trak) + box("mdat", QByteArray(500, 'v')), false},
        {"plain, index at the end", kFtyp + box("mdat", QByteArray(500, 'v')) + box("moov", trak), false},
        {"no file type first", box("moov", box("mvex")), false},
        {"nonsense", QByteArray(5000, 'x'), false},
        {"empty", QByteArray(), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFragmentedMp4(write(dir.filePath("f.mp4"), c.bytes)), c.fragmented);
    }
    // A file that cannot be opened counts as not fragmented, the same answer as for an empty one.
    EXPECT_FALSE(isFragmentedMp4(dir.filePath("missing.mp4")));
}

TEST(AbandonedRecordings, TakesUnlockedFoldersAndLooseFragmentsOnly)
{
    QTemporaryDir base;
    const QDir root(base.path());
    // The two layouts separate the rules: a file in an unlocked session folder is taken even when
    // plain, while one lying loose in the base folder must be fragmented.
    const QByteArray fragmented = kFtyp + box("moov", box("mvex")) + box("moof");
    const QByteArray plain = kFtyp + box("moov") + box("mdat", "v");
    for (const char* folder : {"session-dead", "session-owned", "session-empty", "other"})
        ASSERT_TRUE(root.mkdir(folder));
    const QString left = write(root.filePath("session-dead/screen_recording_a.mp4"), plain);
    const QString part = write(root.filePath("session-dead/.screen_recording_a.mp4.0badcafe.part"), plain);
    const QString owned = write(root.filePath("session-owned/screen_recording_b.mp4"), fragmented);
    write(root.filePath("other/screen_recording_c.mp4"), fragmented);
    const QString loose = write(root.filePath("screen_recording_d.mp4"), fragmented);
    const QString growing = write(root.filePath("screen_recording_g.mp4"), fragmented);  // written just now
    {
        // Without the older time this file would be passed over like the growing one, which has
        // the same bytes. setFileTime needs the file open, and the block closes it before the
        // search.
        QFile file(loose);  // left a minute ago
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    write(root.filePath("screen_recording_e.mp4"), plain);        // finished long ago, maybe saved
    write(root.filePath("kestrum_recording_f.mp4"), fragmented);  // a saved copy, not ours to move

    // The owner: a lock on the folder, as a running Kestrum holds it.
    const int lock = ::open(QFile::encodeName(root.filePath("session-owned")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    // flock belongs to the open file description, so the lock also holds against another open of
    // the same folder in this process. That lets the test play the owner itself.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    {
        // The result keeps its hold on the folders while it lives. The block ends that hold, so
        // that the last search further down can take session-dead again.
        AbandonedRecordings found = AbandonedRecordings::findIn(base.path());
        EXPECT_EQ(found.files(), (QStringList{left, loose}));
        // While it holds them, a second look finds no folder to take.
        EXPECT_EQ(AbandonedRecordings::findIn(base.path()).files(), QStringList{loose});
        // Tidying removes the partial file and the empty session folder, but not the recording
        // that is still there.
        found.tidy();
        EXPECT_FALSE(QFile::exists(part));
        EXPECT_TRUE(QFile::exists(left)) << "what was not recovered stays";
        EXPECT_FALSE(root.exists("session-empty"));
        EXPECT_TRUE(QFile::exists(owned));
        EXPECT_TRUE(QFile::exists(growing));
    }
    // The partial file went in the first tidying, so removing this recording leaves session-dead
    // empty, and the next pass can delete it. The locked folder must outlast that pass too.
    ASSERT_TRUE(QFile::remove(left));
    AbandonedRecordings::findIn(base.path()).tidy();
    EXPECT_FALSE(root.exists("session-dead"));
    EXPECT_TRUE(root.exists("session-owned"));
    ::close(lock);
}
