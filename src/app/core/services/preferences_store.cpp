/*
 * Changes the stored preferences by replacing the whole file instead of editing it in place. Each
 * public method describes its edit as a function and hands it to a one-time Change, which copies
 * the current file, edits the copy, reads it back under another name, compares the two and renames
 * the result over the original. Until that last rename the stored file keeps its old contents, so
 * a failure at an earlier step returns false with nothing changed.
 */
#include "core/services/preferences_store.h"

#include "platform/log_text.h"
#include "platform/safe_file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace kestrum::app {

namespace {

// Uses the same folder because rename() cannot cross file systems. The leading dot hides the file
// and the random base-36 suffix avoids clashes: "app.conf" with "new" gives ".app.conf.new-" plus
// the suffix.
QString besideFile(const QString& path, const char* what)
{
    const QFileInfo info(path);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3")
                                           .arg(info.fileName(), QLatin1String(what))
                                           .arg(QRandomGenerator::system()->generate64(), 0, 36));
}

// Values as they read back from the INI text: scalars as their text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // A list of one entry can read back as a plain string, so both sides are compared as lists.
    if (a.userType() == QMetaType::QStringList || b.userType() == QMetaType::QStringList)
        return a.toStringList() == b.toStringList();
    // The INI file keeps text only: a bool true reads back as "true", which must count as equal.
    if (a.canConvert<QString>() && b.canConvert<QString>())
        return a.toString() == b.toString();
    return a == b;
}

bool sameContents(QSettings& expected, QSettings& found)
{
    QStringList keys = expected.allKeys();
    QStringList foundKeys = found.allKeys();
    keys.sort();
    foundKeys.sort();
    // Comparing the key lists first catches keys that are missing or extra, which the value loop
    // would not report as such.
    if (keys != foundKeys)
        return false;
    for (const QString& key : keys) {
        if (!sameValue(expected.value(key), found.value(key)))
            return false;
    }
    return true;
}

// Call it directly after the failed system call, before anything else can overwrite errno.
QString osError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// QSettings notices a changed file by its size and time; a file of the same
// size written within the same millisecond would look unchanged.
void makeTimeDiffer(const QString& next, const QString& current)
{
    struct stat old {};
    // With no current file there is no earlier time to differ from.
    if (::stat(QFile::encodeName(current).constData(), &old) != 0)
        return;
    struct stat now {};
    if (::stat(QFile::encodeName(next).constData(), &now) != 0)
        return;
    const qint64 oldMs = qint64(old.st_mtim.tv_sec) * 1000 + old.st_mtim.tv_nsec / 1000000;
    const qint64 newMs = qint64(now.st_mtim.tv_sec) * 1000 + now.st_mtim.tv_nsec / 1000000;
    // Strictly later in whole milliseconds is enough; equal or earlier, as after a clock change,
    // is moved forward.
    if (newMs > oldMs)
        return;
    // One millisecond past the old time: for 5000 ms this gives 5001, split into 5 s and 1000000
    // ns.
    const qint64 ms = oldMs + 1;
    const struct timespec when {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    const struct timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0);
}

// Carries out one edit of the preferences file and, when destroyed, removes the temporary files it
// left. The description passed in is used only for the log message.
class Change {
public:
    explicit Change(QString what) : what_(std::move(what)) {}
    ~Change()
    {
        for (const QString& path : leftovers_) {
            QFile::remove(path);
            // QSettings may create a lock file beside an INI file it writes, so that name is
            // cleaned up too.
            QFile::remove(path + QStringLiteral(".lock"));
        }
    }

    bool apply(const std::function<void(QSettings&)>& edit)
    {
        QSettings live;
        live.sync();  // anything this process still holds goes first
        const QString path = live.fileName();
        const QString folder = QFileInfo(path).absolutePath();
        // On a first run the settings folder may not exist yet, and the staged file needs it.
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create ") + folder);

        // Stays empty when there is no file yet, so the first save starts from an empty copy.
        QByteArray current;
        if (QFile file(path); file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                return fail(file.errorString());
            current = file.readAll();
        }

        // The change is made on a copy of the file as it is now.
        const QString staged = besideFile(path, "new");
        const platform::FileWriteResult copy = platform::writeNewFile(staged, current);
        if (!copy.ok())
            return fail(copy.message);
        // Listed only once the file exists, so every later return path removes it.
        leftovers_ << staged;
        QSettings expected(staged, QSettings::IniFormat);
        edit(expected);
        // Forces the write now; before it, status() could not report a write error.
        expected.sync();
        if (expected.status() != QSettings::NoError)
            return fail(QStringLiteral("the new file could not be written"));

        // Read back from disk under a name never read before, so nothing
        // cached stands in for what was really written.
        const QString checked = besideFile(path, "check");
        // The staged name stays in leftovers_: the file has moved, but its lock file may remain.
        if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(checked).constData()) != 0)
            return fail(osError());
        leftovers_ << checked;
        QSettings found(checked, QSettings::IniFormat);
        // Both checks are needed: a truncated file can still parse without an error but lack keys.
        if (found.status() != QSettings::NoError || !sameContents(expected, found))
            return fail(QStringLiteral("the new file is incomplete (disk full?)"));

        // Must come before the rename, while the old file's time can still be read.
        makeTimeDiffer(checked, path);
        // Replaces the old file in one step, so a reader sees either the complete old contents or
        // the complete new ones.
        if (::rename(QFile::encodeName(checked).constData(), QFile::encodeName(path).constData()) != 0)
            return fail(osError());
        leftovers_.removeAll(checked);
        return true;
    }

private:
    // Always returns false, so that apply() can log and leave in one statement.
    bool fail(const QString& reason)
    {
        qWarning().noquote() << QStringLiteral("Preferences: could not save %1: %2; the stored preferences are unchanged")
                                    .arg(what_, platform::logSafe(reason));
        return false;
    }

    QString what_;
    QStringList leftovers_;
};

}  // namespace

bool PreferencesStore::setValue(const QString& key, const QVariant& value)
{
    return setValues({{key, value}});
}

bool PreferencesStore::setValues(const QList<QPair<QString, QVariant>>& values)
{
    QStringList keys;
    for (const auto& [key, value] : values)
        keys << key;
    // All values go into one replacement, so either all of them are stored or none. The edit runs
    // before apply() returns, which keeps the captured reference valid.
    return Change(keys.join(QStringLiteral(", "))).apply([&](QSettings& settings) {
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
    });
}

// Removing a key in QSettings also removes the keys grouped below it: "a" takes "a/b" with it. A
// key that is not there is no error.
bool PreferencesStore::remove(const QStringList& keys)
{
    return Change(keys.join(QStringLiteral(", "))).apply([&](QSettings& settings) {
        for (const QString& key : keys)
            settings.remove(key);
    });
}

bool PreferencesStore::update(const QStringList& removed, const QList<QPair<QString, QVariant>>& values)
{
    QStringList keys = removed;
    for (const auto& [key, value] : values)
        keys << key;
    return Change(keys.join(QStringLiteral(", "))).apply([&](QSettings& settings) {
        // Removal comes first, so a key named in both lists ends up with its new value.
        for (const QString& key : removed)
            settings.remove(key);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
    });
}

bool PreferencesStore::clear()
{
    // Takes the same path as the other edits, so the old preferences survive if the emptied file
    // cannot be written.
    return Change(QStringLiteral("the cleared preferences")).apply([](QSettings& settings) { settings.clear(); });
}

}  // namespace kestrum::app
