#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kestrum::app {

// The recordings that earlier runs left in the private temporary folder and
// that no running Kestrum owns: every recording in a process's folder whose
// lock is free (its process is gone: crashed, killed, the power lost, or it
// quit with recordings never saved), and loose unfinished (fragmented) ones
// from versions that wrote there directly, once they have stopped changing
// for half a minute. A folder whose lock another
// process holds, this one's own included, is not touched.
//
// The folders found stay locked while this object lives, so that two starts
// at once never take the same files.
class AbandonedRecordings {
public:
    // Looks below base (the private recording folder).
    static AbandonedRecordings findIn(const QString& base);

    AbandonedRecordings();
    AbandonedRecordings(AbandonedRecordings&&) noexcept;
    AbandonedRecordings& operator=(AbandonedRecordings&&) noexcept;
    ~AbandonedRecordings();

    const QStringList& files() const { return files_; }
    // Removes the half-written copies of interrupted rewrites (the original
    // is always still there) and every folder left empty.
    void tidy();

private:
    struct LockedFolder;
    std::vector<std::unique_ptr<LockedFolder>> folders_;
    QStringList files_;
};

}  // namespace kestrum::app
