#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kestrum::app {

// This process's recordings in the private temporary folder: the one being
// written, and finished ones not saved yet or still on show.
//
// They live in a folder of this process's own ("session-XXXXXX" inside the
// private recording folder), locked (flock on the folder) for as long as the
// process lives. Every Kestrum of this user shares the temporary folder (one
// runs per display), so the lock is what tells the others that these files
// have an owner; it goes with the process, also when the process is killed,
// and what is left then is recovered at the next start.
//
// A file is removed once it is saved somewhere and no longer shown; one never
// saved stays when the process ends.
class TemporaryRecordings : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String kSessionPrefix{"session-"};

    // The shared instance, created on first use; it tidies up when the
    // application object goes.
    static TemporaryRecordings& instance();

    explicit TemporaryRecordings(QObject* parent = nullptr);
    ~TemporaryRecordings() override;

    // A fresh path for a recording in this process's folder (made and locked
    // on first use). Throws ServiceError when no private folder can be had.
    QString newRecordingPath();
    // The folder, or empty before the first recording.
    const QString& folder() const { return folder_; }
    bool holds(const QString& path) const;

    // The recording at path has been copied to where the user keeps it.
    void markSaved(const QString& path);
    // What the main window shows now (none, or a file anywhere).
    void setShown(const std::optional<QString>& path);

private:
    void openFolder();
    void removeIfDone(const QString& path);

    QString folder_;
    int lock_ = -1;  // the open folder, flocked
    std::vector<std::pair<QString, int>> earlier_;  // folders given up, still locked
    QSet<QString> saved_;
    std::optional<QString> shown_;
};

}  // namespace kestrum::app
