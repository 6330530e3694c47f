/*
 * Checks the file-writing functions on real temporary folders: creating a new file, moving on to a
 * free numbered name, replacing a file, copying, and testing whether a folder can be written to.
 * Most tests plant a file or a link in the way, call one function, and then look at both its
 * result and what is left on disk. A file named victim serves as the target of planted links, and
 * its contents must survive every call. The last test repeats the writes on a small, nearly full
 * disk.
 */
#include "platform/safe_file.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrum::platform;

namespace {

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of passing by accident.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failure ends only
// this helper; the calling test is marked as failed but runs on.
void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

mode_t permissionsOf(const QString& path)
{
    // Starts zeroed, so if lstat fails the result is 0, which matches none of the expected modes.
    // A link would report its own mode and not its target's.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

class SafeFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QString at(const QString& name) const { return dir_.filePath(name); }
};

}  // namespace

TEST_F(SafeFileTest, WritesNewFileWithAllBytes)
{
    const QByteArray bytes(100000, 'p');
    const FileWriteResult result = writeNewFile(at("a.png"), bytes);
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_EQ(result.path, at("a.png"));
    EXPECT_EQ(readAll(at("a.png")), bytes);
}

TEST_F(SafeFileTest, NeverOpensAnExistingNameOrFollowsALinkThere)
{
    writePlain(at("victim"), "precious");
    writePlain(at("existing.png"), "old");
    ASSERT_TRUE(QFile::link(at("victim"), at("link.png")));
    // The target does not exist, so a check that follows links would take this name for free, and
    // writing through it would create the file nowhere. The last expectation of the test looks for
    // exactly that.
    ASSERT_TRUE(QFile::link(at("nowhere"), at("dangling.png")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.png"));

    for (const char* name : {"existing.png", "link.png", "dangling.png", "folder.png"}) {
        const FileWriteResult result = writeNewFile(at(name), "new");
        EXPECT_EQ(result.failure, FileFailure::nameTaken) << name;
        EXPECT_FALSE(result.message.isEmpty()) << name;
    }
    EXPECT_EQ(readAll(at("victim")), "precious");
    EXPECT_EQ(readAll(at("existing.png")), "old");
    EXPECT_FALSE(QFileInfo::exists(at("nowhere")));
}

TEST_F(SafeFileTest, TakenNameMovesOnToTheNextFreeNumberedName)
{
    writePlain(at("victim"), "precious");
    writePlain(at("shot.png"), "first");
    // A name held by a link is as taken as one held by a file. With shot.png and shot_1.png both
    // occupied, shot_2.png is the first free one.
    ASSERT_TRUE(QFile::link(at("victim"), at("shot_1.png")));

    const FileWriteResult result = writeNewFileWithFreeName(dir_.path(), "shot.png", "third");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_EQ(result.path, at("shot_2.png"));
    EXPECT_EQ(readAll(at("shot_2.png")), "third");
    EXPECT_EQ(readAll(at("victim")), "precious");
    EXPECT_EQ(readAll(at("shot.png")), "first");
}

TEST(SafeFileNames, NumbersGoBeforeTheLastExtension)
{
    // Number 0 leaves the name as it is, so the plain name can be the first one tried.
    EXPECT_EQ(numberedFileName("shot.png", 0), "shot.png");
    EXPECT_EQ(numberedFileName("shot.png", 1), "shot_1.png");
    EXPECT_EQ(numberedFileName("a.b.mp4", 12), "a.b_12.mp4");
    EXPECT_EQ(numberedFileName("noext", 2), "noext_2");
    // A leading dot does not start an extension, so the number goes to the end and not in front of
    // the dot.
    EXPECT_EQ(numberedFileName(".hidden", 3), ".hidden_3");
}

TEST_F(SafeFileTest, ReplacingALinkReplacesTheLinkNotItsTarget)
{
    writePlain(at("victim"), "precious");
    ASSERT_TRUE(QFile::link(at("victim"), at("chosen.png")));
    writePlain(at("plain.png"), "old");
    // The source lives in another folder so that it does not show up in the file count at the end.
    QTemporaryDir elsewhere;
    writePlain(elsewhere.filePath("source"), "copied");

    // With bytes, and streamed from another file.
    for (const bool copy : {false, true}) {
        // A link, an existing file and, in the first round, a name not yet in use. Before the
        // second round the link is planted again, because the first has replaced it with a regular
        // file.
        for (const char* name : {"chosen.png", "plain.png", "fresh.png"}) {
            const FileWriteResult result = copy ? replaceFileWithCopy(elsewhere.filePath("source"), at(name))
                                                : replaceFile(at(name), "picture");
            ASSERT_TRUE(result.ok()) << result.message.toStdString();
            EXPECT_EQ(result.path, at(name));
            EXPECT_FALSE(QFileInfo(at(name)).isSymLink()) << name;
            EXPECT_EQ(readAll(at(name)), copy ? "copied" : "picture") << name;
        }
        if (!copy)
            ASSERT_TRUE(QFile::remove(at("chosen.png")) && QFile::link(at("victim"), at("chosen.png")));
    }
    // The folder then holds four files: victim, chosen.png, plain.png and fresh.png. Hidden ones
    // are counted too, so a leftover under a dotted name would be noticed.
    EXPECT_EQ(readAll(at("victim")), "precious");
    // No staging file is left beside them.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
}

TEST_F(SafeFileTest, PrivateFilesAreOwnerOnly)
{
    ASSERT_TRUE(writeNewFile(at("private.png"), "x", FileAccess::ownerOnly).ok());
    EXPECT_EQ(permissionsOf(at("private.png")), 0600u);
    // Replacing creates the file here too, and the restricted mode has to hold on that path as
    // well.
    ASSERT_TRUE(replaceFile(at("private2.png"), "x", FileAccess::ownerOnly).ok());
    EXPECT_EQ(permissionsOf(at("private2.png")), 0600u);
}

TEST_F(SafeFileTest, CopiesAFileUnderAFreeName)
{
    // 3 MiB and 17 bytes is 3145745, not a round block size, so a copy made in blocks also has to
    // get a short last one right.
    const QByteArray bytes(3 * 1024 * 1024 + 17, 'v');
    writePlain(at("source.mp4"), bytes);
    QDir(dir_.path()).mkdir("out");
    writePlain(at("out/rec.mp4"), "earlier");
    const FileWriteResult result = copyToNewFileWithFreeName(at("source.mp4"), at("out"), "rec.mp4");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_EQ(result.path, at("out/rec_1.mp4"));
    EXPECT_EQ(readAll(result.path), bytes);
}

TEST_F(SafeFileTest, FolderProblemsAreToldApart)
{
    writePlain(at("file"), "x");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("readonly"));
    ::chmod(QFile::encodeName(at("readonly")).constData(), 0500);

    // A folder that is missing and a path that runs through a regular file are the same kind of
    // failure.
    EXPECT_EQ(writeNewFile(at("missing/a.png"), "x").failure, FileFailure::noFolder);
    EXPECT_EQ(writeNewFile(at("file/a.png"), "x").failure, FileFailure::noFolder);
    // Permission bits do not stop root, so the read-only folder proves nothing when the tests run
    // as root.
    if (::geteuid() != 0)  // root writes anywhere
        EXPECT_EQ(writeNewFile(at("readonly/a.png"), "x").failure, FileFailure::notWritable);
    ::chmod(QFile::encodeName(at("readonly")).constData(), 0700);
}

TEST_F(SafeFileTest, FolderCheckUsesAFreshNameAndLeavesNothing)
{
    // Takes a likely name for a trial file. Writing to it would go through the link into victim,
    // so the check has to use a different name and remove it again; the folder must still hold
    // just these two entries.
    writePlain(at("victim"), "precious");
    ASSERT_TRUE(QFile::link(at("victim"), at(".kestrum_test_access")));
    QString message;
    EXPECT_TRUE(canWriteInFolder(dir_.path(), &message)) << message.toStdString();
    EXPECT_EQ(readAll(at("victim")), "precious");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);

    EXPECT_FALSE(canWriteInFolder(at("missing"), &message));
    EXPECT_FALSE(message.isEmpty());
}

TEST(SafeFileFullDisk, FailedWritesLeaveNoPartialFile)
{
    kestrum::test::SmallDisk disk;
    KESTRUM_REQUIRE_SMALL_DISK(disk);
    // Written while there is still room, because the later steps need an existing file to replace.
    writePlain(disk.filePath("existing.png"), "old picture");
    // Afterwards the 64 KiB below must no longer fit, while the four bytes at the end of the test
    // still do.
    disk.fill(4096);
    const QByteArray big(64 * 1024, 'p');

    const FileWriteResult fresh = writeNewFile(disk.filePath("new.png"), big);
    EXPECT_EQ(fresh.failure, FileFailure::noSpace) << fresh.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(disk.filePath("new.png")));

    // The old picture must survive the failure, so it may only be given up once the new contents
    // are written completely.
    const FileWriteResult replaced = replaceFile(disk.filePath("existing.png"), big);
    EXPECT_EQ(replaced.failure, FileFailure::noSpace);
    EXPECT_EQ(readAll(disk.filePath("existing.png")), "old picture");

    QTemporaryDir source;
    writePlain(source.filePath("rec.mp4"), big);
    const FileWriteResult copied = copyToNewFileWithFreeName(source.filePath("rec.mp4"), disk.path(), "rec.mp4");
    EXPECT_EQ(copied.failure, FileFailure::noSpace);
    EXPECT_FALSE(QFileInfo::exists(disk.filePath("rec.mp4")));
    // The same promise for a streamed copy: running out of space partway must not touch the
    // existing target.
    const FileWriteResult copiedOver = replaceFileWithCopy(source.filePath("rec.mp4"), disk.filePath("existing.png"));
    EXPECT_EQ(copiedOver.failure, FileFailure::noSpace);
    EXPECT_EQ(readAll(disk.filePath("existing.png")), "old picture");

    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // the filler and existing.png
    // A small file still goes through, so the failures above came from the size of the data, and
    // none of them used up the space that was left.
    EXPECT_TRUE(writeNewFile(disk.filePath("small.png"), "fits").ok());
}
