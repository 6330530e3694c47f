/*
 * Clears the editing part of the shared dashboard record and picks the devices in use from the
 * source's lists.
 */
#include "features/dashboard/dashboard_state.h"

#include "features/dashboard/dashboard_handlers.h"

namespace kestrum::app {

namespace {

std::optional<MediaDevice> firstOf(const QList<MediaDevice>& devices)
{
    // QList::first() must not be called on an empty list.
    if (devices.isEmpty())
        return std::nullopt;
    return devices.first();
}

}  // namespace

void DashboardState::resetEditingState()
{
    selectedTool.reset();
    editedImage.reset();
    // An empty function tests false, which is what the undo and redo hotkeys check before calling
    // it.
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
    selectedCamera = firstOf(devices.cameras());
    selectedSystemAudioDevice = firstOf(devices.audioOutputs());
    selectedMicrophone = firstOf(devices.audioInputs());
}

}  // namespace kestrum::app
