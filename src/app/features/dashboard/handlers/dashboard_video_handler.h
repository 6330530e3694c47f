#pragma once

#include "features/dashboard/dashboard_handlers.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kestrum::app {

class FilePathService;

// What the save dialog is asked.
struct VideoSaveRequest {
    QString title;
    QString suggestedName;
    QString initialFolder;
    QString extension;  // "mp4"
};

// The save dialog: the chosen path, or none when cancelled.
using VideoSaveDialog = std::function<QCoro::Task<std::optional<QString>>(VideoSaveRequest)>;

// Copy and save of the recording the dashboard shows: save copies the file to
// where the user picks, copy puts the file itself on the clipboard (files over
// 200 MiB are refused).
class DashboardVideoHandler final : public DashboardVideoActions {
public:
    static constexpr qint64 kCopyLimitBytes = 200LL * 1024 * 1024;

    DashboardVideoHandler(DashboardState& state, FilePathService& filePaths,
                          VideoSaveDialog saveDialog = fileDialog());

    QCoro::Task<std::optional<QString>> saveVideo() override;
    std::optional<QString> takeSaveFailure() override { return std::exchange(saveFailure_, std::nullopt); }
    QCoro::Task<std::optional<bool>> copyVideo() override;

    // "recording_" + epoch milliseconds + ".mp4"
    static QString suggestedFileName(qint64 epochMilliseconds);
    // The path as given when it ends in ".mp4" in any letter case, else with ".mp4" appended.
    static QString withMp4Extension(const QString& path);
    // A modal file dialog over the active window.
    static VideoSaveDialog fileDialog();

private:
    DashboardState& state_;
    std::optional<QString> saveFailure_;
    FilePathService& filePaths_;
    VideoSaveDialog saveDialog_;
};

}  // namespace kestrum::app
