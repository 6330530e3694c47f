#pragma once

#include "core/widgets/material_icons.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace kestrum::app {

struct DashboardState;
class Localization;

// What the dashboard's tool bar shows, from left to right (the settings
// button, always last, stays at the right end outside the scrolling row).
enum class ToolbarItem {
    newButton,
    stopButton,
    tabSwitch,
    captureModeDropdown,
    recordingModeDropdown,
    cameraToggle,
    systemAudioToggle,
    microphoneToggle,
    countdownDropdown,
    editingTools,  // with a divider on each side
    imageActions,  // after a divider
    settingsButton,
};

QList<ToolbarItem> toolbarItems(const DashboardState& state);

// How long a recording runs, as the stop button shows it: "0:07", "12:30", "75:00".
QString elapsedTimeText(int seconds);

// One entry of a mode drop-down.
struct ModeOption {
    QString value;
    const char* labelKey;
    MaterialIcon icon;
};

const QList<ModeOption>& captureModeOptions();
const QList<ModeOption>& recordingModeOptions();

struct CountdownOption {
    int seconds;
    QString label;
};

// None, 1 second, 3 and 5 seconds, in the language of texts.
QList<CountdownOption> countdownOptions(const Localization& texts);
// The offered countdown nearest to a stored one (the shorter of two as near):
// a stored value no menu offers, hand-edited or corrupt, never counts down
// for longer than the longest offered.
int offeredCountdown(qint64 storedSeconds);
// The timer, crossed out when there is no countdown.
MaterialIcon countdownIcon(int seconds);

// The width of both mode drop-downs: narrower for the short Chinese labels.
int modeDropdownWidth(const QLocale& locale);

// Each toggle shows its state by its icon.
MaterialIcon cameraIcon(bool on);
MaterialIcon systemAudioIcon(bool on);
MaterialIcon microphoneIcon(bool on);

}  // namespace kestrum::app
