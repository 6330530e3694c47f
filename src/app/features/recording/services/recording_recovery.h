#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace kestrum::app {

class FilePathService;
class ScreenCaptureService;

// What a start found of earlier runs' recordings.
struct RecoveryReport {
    QStringList recovered;  // where each recovered recording is now
    QStringList kept;       // what could not be read or moved, left where it was

    bool isEmpty() const { return recovered.isEmpty() && kept.isEmpty(); }
};

// Moves the recordings that earlier runs left in the private temporary folder
// (see AbandonedRecordings) to the recordings folder (with automatic saving on,
// the folder chosen for it while usable; else the default one), each first
// written again by the host as a plain MP4, without re-encoding. A file that cannot
// be read or moved stays where it is and is logged; nothing is deleted before
// its copy is complete. Never throws.
QCoro::Task<RecoveryReport> recoverAbandonedRecordings(ScreenCaptureService& capture, FilePathService& filePaths);

}  // namespace kestrum::app
