#pragma once

#include "core/services/save_report.h"
#include "features/dashboard/notices/notice.h"

#include <functional>
#include <optional>

namespace kestrum::app {

using TextLookup = std::function<QString(const char* key)>;

// After a new screenshot: the usual green notice when the automatic save went
// where it should (or was off), naming the saved file and offering its folder;
// orange with where the file went when the save
// folder could not be used; red with the reason when nothing could be saved.
Notice screenshotTakenNotice(const std::optional<SaveReport>& autoSave, const TextLookup& text);

// After saving the shown image: the same, for the save button's save.
Notice screenshotSavedNotice(const std::optional<QString>& path, const std::optional<SaveReport>& report,
                             const TextLookup& text);

// A short translated reason ("disk full", "folder not writable").
QString failureReason(platform::FileFailure failure, const TextLookup& text);

}  // namespace kestrum::app
