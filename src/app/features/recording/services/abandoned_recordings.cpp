#include "features/recording/services/abandoned_recordings.h"

#include "features/recording/services/mp4_layout.h"
#include "features/recording/services/temporary_recordings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrum::app {

struct AbandonedRecordings::LockedFolder {
    LockedFolder(QString p, int f) : path(std::move(p)), fd(f) {}
    ~LockedFolder() { ::close(fd); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    QString path;
    int fd;
};

namespace {

const QStringList kRecordingNames{QStringLiteral("*.mp4")};
const QStringList kLooseRecordingNames{QStringLiteral("screen_recording_*.mp4")};
constexpr int kLooseQuietSeconds = 30;

QStringList filesIn(const QDir& folder, const QStringList& patterns)
{
    QStringList paths;
    for (const QFileInfo& file : folder.entryInfoList(patterns, QDir::Files | QDir::NoSymLinks, QDir::Name))
        paths.append(file.absoluteFilePath());
    return paths;
}

}  // namespace

AbandonedRecordings::AbandonedRecordings() = default;
AbandonedRecordings::AbandonedRecordings(AbandonedRecordings&&) noexcept = default;
AbandonedRecordings& AbandonedRecordings::operator=(AbandonedRecordings&&) noexcept = default;
AbandonedRecordings::~AbandonedRecordings() = default;

AbandonedRecordings AbandonedRecordings::findIn(const QString& base)
{
    AbandonedRecordings found;
    const QDir root(base);
    const QStringList sessions = root.entryList({TemporaryRecordings::kSessionPrefix + QStringLiteral("*")},
                                                QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : sessions) {
        const QString path = root.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: a running Kestrum (here or on another display) owns it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        found.folders_.push_back(std::make_unique<LockedFolder>(path, fd));
        found.files_ += filesIn(QDir(path), kRecordingNames);
    }
    // Finished loose files are copies the user may have saved long ago; only
    // what a crash left unfinished is taken. Their writers held no lock, so one
    // still growing (an earlier version recording on another display writes a
    // fragment every second) is left for a later start.
    const QDateTime quietSince = QDateTime::currentDateTimeUtc().addSecs(-kLooseQuietSeconds);
    for (const QString& path : filesIn(root, kLooseRecordingNames)) {
        if (QFileInfo(path).lastModified().toUTC() < quietSince && isFragmentedMp4(path))
            found.files_.append(path);
    }
    return found;
}

void AbandonedRecordings::tidy()
{
    for (const auto& folder : folders_) {
        const QDir dir(folder->path);
        for (const QString& part : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(part));
        // Fails while a kept file is in it; the lock goes when this object does.
        ::rmdir(QFile::encodeName(folder->path).constData());
    }
}

}  // namespace kestrum::app
