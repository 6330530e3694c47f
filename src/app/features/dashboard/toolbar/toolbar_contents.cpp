/*
 * Works out what the dashboard's tool bar shows as plain functions, without building a widget or
 * keeping state beyond two constant option lists. toolbarItems turns the dashboard state into an
 * ordered list of items, and the other functions give the texts, icons, menu entries and widths
 * that go with them. The countdown seconds stand in both countdownOptions and offeredCountdown, so
 * a change to one needs the same change in the other.
 */
#include "features/dashboard/toolbar/toolbar_contents.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "features/dashboard/dashboard_state.h"

#include <algorithm>
#include <cstdlib>

namespace kestrum::app {

QString elapsedTimeText(int seconds)
{
    // A negative count shows as "0:00". Minutes are not carried into hours: 4500 seconds give 75
    // and 0, and the padding to two digits makes that "75:00".
    const int whole = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QList<ToolbarItem> toolbarItems(const DashboardState& state)
{
    QList<ToolbarItem> items;
    items << (state.isRecording ? ToolbarItem::stopButton : ToolbarItem::newButton) << ToolbarItem::tabSwitch;
    // While recording, neither tab's options are added, whichever tab is active.
    if (!state.isRecording && state.activeTab == QLatin1String("capture"))
        items << ToolbarItem::captureModeDropdown;
    if (!state.isRecording && state.activeTab == QLatin1String("record")) {
        items << ToolbarItem::recordingModeDropdown << ToolbarItem::cameraToggle << ToolbarItem::systemAudioToggle
              << ToolbarItem::microphoneToggle << ToolbarItem::countdownDropdown;
    }
    // The record tab is for setting up a recording: a screenshot still shown
    // there can be saved or copied, but it is edited in the capture tab.
    const bool recordTab = state.activeTab == QLatin1String("record");
    if (state.capturedImage && !state.recordedVideoPath && !recordTab)
        items << ToolbarItem::editingTools << ToolbarItem::imageActions;
    else if (state.capturedImage || state.recordedVideoPath)
        items << ToolbarItem::imageActions;
    items << ToolbarItem::settingsButton;
    return items;
}

const QList<ModeOption>& captureModeOptions()
{
    // Built on the first call and then shared by reference. The labels are keys rather than
    // translated text, so the list stays valid when the language changes.
    static const QList<ModeOption> options{
        {QStringLiteral("fullscreen"), l10n::fullscreenScreenshot, MaterialIcon::desktop},
        {QStringLiteral("window"), l10n::windowScreenshot, MaterialIcon::window},
        {QStringLiteral("rectangle"), l10n::areaScreenshot, MaterialIcon::crop},
    };
    return options;
}

const QList<ModeOption>& recordingModeOptions()
{
    // The third value is "area" here but "rectangle" in captureModeOptions, so a value from one
    // list cannot be looked up in the other.
    static const QList<ModeOption> options{
        {QStringLiteral("fullscreen"), l10n::fullscreenRecording, MaterialIcon::desktop},
        {QStringLiteral("window"), l10n::windowRecording, MaterialIcon::window},
        {QStringLiteral("area"), l10n::areaRecording, MaterialIcon::crop},
    };
    return options;
}

QList<CountdownOption> countdownOptions(const Localization& texts)
{
    // The labels are translated now, so a list made before a language change keeps the old
    // language.
    const QString second = texts.translate(l10n::second);
    const QString seconds = texts.translate(l10n::seconds);
    return {
        {0, texts.translate(l10n::none)},
        {1, QStringLiteral("1 ") + second},
        {3, QStringLiteral("3 ") + seconds},
        {5, QStringLiteral("5 ") + seconds},
    };
}

int offeredCountdown(qint64 storedSeconds)
{
    static constexpr int kOffered[] = {0, 1, 3, 5};  // as countdownOptions lists them
    int nearest = kOffered[0];
    for (const int offered : kOffered)
        if (std::abs(storedSeconds - offered) < std::abs(storedSeconds - nearest))
            nearest = offered;
    // The strict comparison lets the earlier, shorter entry win a tie: 2 is as near to 1 as to 3
    // and gives 1, and 4 gives 3. A stored 100 gives 5, and -7 gives 0.
    return nearest;
}

MaterialIcon countdownIcon(int seconds) { return seconds > 0 ? MaterialIcon::timer : MaterialIcon::timerOff; }

int modeDropdownWidth(const QLocale& locale) { return locale.language() == QLocale::Chinese ? 140 : 240; }

MaterialIcon cameraIcon(bool on) { return on ? MaterialIcon::videocam : MaterialIcon::videocamOff; }
MaterialIcon systemAudioIcon(bool on) { return on ? MaterialIcon::volumeUp : MaterialIcon::volumeOff; }
MaterialIcon microphoneIcon(bool on) { return on ? MaterialIcon::mic : MaterialIcon::micOff; }

}  // namespace kestrum::app
