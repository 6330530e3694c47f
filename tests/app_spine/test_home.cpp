/*
 * Points HOME, TMPDIR and the XDG variables at one directory tree and seeds it with the folders
 * and user-dirs.dirs the tests start from. The constructor has to run before path, reset or
 * writeUserDirs, because those are static and find the tree only through the exported HOME. reset
 * also needs the application's organization and name to be set, since a default QSettings picks
 * its file by them.
 */
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdlib>

namespace kestrum::test {

TestHome::TestHome()
{
    QString home = qEnvironmentVariable("KESTRUM_TEST_HOME");
    if (home.isEmpty()) {
        // Without a directory the path would be empty, and the locations below would land in the
        // root of the file system.
        if (!dir_.isValid())
            std::abort();
        home = dir_.path();
        // Child processes inherit this variable and so take the other branch.
        qputenv("KESTRUM_TEST_HOME", home.toUtf8());
    } else {
        dir_.setAutoRemove(false);
    }
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/.runtime")).toUtf8());
    // Recordings in progress land in this home, never in the machine's shared
    // temporary folder, where a real Kestrum would find them.
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral(".runtime"));
    QDir(home).mkpath(QStringLiteral("tmp"));
    // The XDG specification wants the runtime directory open to its owner alone, mode 0700.
    QFile::setPermissions(home + QStringLiteral("/.runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeUserDirs(QStringLiteral("Downloads"), QStringLiteral("Documents"), QStringLiteral("Pictures"),
                  QStringLiteral("Videos"));
}

QString TestHome::path() { return qEnvironmentVariable("HOME"); }

void TestHome::writeUserDirs(const QString& download, const QString& documents, const QString& pictures,
                             const QString& videos)
{
    QFile file(path() + QStringLiteral("/.config/user-dirs.dirs"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/%1\"\nXDG_DOCUMENTS_DIR=\"$HOME/%2\"\n"
                              "XDG_PICTURES_DIR=\"$HOME/%3\"\nXDG_VIDEOS_DIR=\"$HOME/%4\"\n")
                   .arg(download, documents, pictures, videos)
                   .toUtf8());
}

void TestHome::reset()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    // XDG_DATA_HOME lies under .local, so stored application data goes too, while .cache and tmp
    // stay.
    for (const char* folder : {"Downloads", "Documents", "Pictures", "Videos", ".local"}) {
        QFile::remove(path() + QLatin1Char('/') + QLatin1String(folder));  // a file put in a folder's way
        QDir(path() + QLatin1Char('/') + QLatin1String(folder)).removeRecursively();
    }
    writeUserDirs(QStringLiteral("Downloads"), QStringLiteral("Documents"), QStringLiteral("Pictures"),
                  QStringLiteral("Videos"));
}

}  // namespace kestrum::test
