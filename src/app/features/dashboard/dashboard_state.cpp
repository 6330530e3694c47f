/*
 * Resets the editing part of the dashboard's state and refits the chosen devices to a fresh
 * listing.
 */
#include "features/dashboard/dashboard_state.h"

#include "features/dashboard/dashboard_handlers.h"

namespace kestrum::app {

namespace {

// The chosen device while it is still listed, else the first one listed.
std::optional<MediaDevice> keptOrFirst(const std::optional<MediaDevice>& chosen, const QList<MediaDevice>& devices)
{
    // With B chosen, a list of A, B keeps B, a list of A, C gives A, and an empty list gives none.
    if (chosen && devices.contains(*chosen))
        return chosen;
    if (devices.isEmpty())
        return std::nullopt;
    return devices.first();
}

}  // namespace

void DashboardState::resetEditingState()
{
    // The stroke width and colour stay as they are, so the next image is drawn on with the same
    // pen.
    selectedTool.reset();
    editedImage.reset();
    // The callbacks go together with their flags, so undo is not offered without something to
    // call.
    undoCallback = nullptr;
    redoCallback = nullptr;
    canUndo = false;
    canRedo = false;
}

void DashboardState::clearCapturedImage()
{
    capturedImage.reset();
    editedImage.reset();
    resetEditingState();
}

void DashboardState::updateDevices(const DashboardDeviceSource& devices)
{
    selectedCamera = keptOrFirst(selectedCamera, devices.cameras());
    selectedSystemAudioDevice = keptOrFirst(selectedSystemAudioDevice, devices.audioOutputs());
    selectedMicrophone = keptOrFirst(selectedMicrophone, devices.audioInputs());
}

}  // namespace kestrum::app
