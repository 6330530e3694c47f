#pragma once

#include "core/widgets/elegant_dropdown_button.h"
#include "features/dashboard/toolbar/toolbar_contents.h"

#include <QColor>
#include <QCoroTask>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrum::app {

struct DashboardState;
class ElegantDropdownButton;
class IconButton;
class IconDropdownButton;
class IconTextButton;
class ImageActionButtons;
class ImageEditingTools;
class RoundedBox;
class TabSwitch;
class VerticalDivider;

// Everything the tool bar's controls call; the dashboard supplies each.
struct DashboardToolbarCallbacks {
    std::function<void()> onMainAction;
    std::function<void()> onStop;
    std::function<void()> onSettings;
    std::function<void(const QString&)> onTabChanged;
    std::function<void(const QString&)> onCaptureModeChanged;
    std::function<void(const QString&)> onRecordingModeChanged;
    std::function<void(bool)> onRecordCameraChanged;
    std::function<void(bool)> onRecordSystemAudioChanged;
    std::function<void(bool)> onRecordMicAudioChanged;
    std::function<void(int)> onCountdownChanged;
    std::function<void(std::optional<QString>)> onToolSelected;
    std::function<void(int, QColor)> onStrokeStyleChanged;
    std::function<void()> onSave;
    std::function<void()> onCopy;
    std::function<QCoro::Task<>()> onExportEditedImage;
};

// The bar across the top of the main window. It keeps no state of its own:
// rebuild() shows what the dashboard's state asks for, and every control
// reports straight back through the callbacks. When the window is too narrow
// for the row, its labels give way to their icons step by step (the texts stay
// as tooltips and accessible names); the settings button stays at the right end.
class DashboardToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlHeight = 40;
    static constexpr int kCountdownMenuWidth = 200;
    static constexpr int kCompactModeWidth = 76;

    // How far the row has given way to a narrow window, in the order applied.
    enum class Compactness {
        full,
        iconActions,     // Save and Copy show their icons alone
        iconMainButton,  // and New its plus (Stop keeps its running time)
        iconModes,       // and the mode drop-downs the chosen mode's icon
    };

    DashboardToolbar(DashboardState& state, DashboardToolbarCallbacks callbacks, QWidget* parent = nullptr);

    void rebuild();

    // The items shown right now, in order (tests and screenshots look here).
    QList<ToolbarItem> shownItems() const;
    QWidget* itemWidget(ToolbarItem item) const;

    IconTextButton* mainButton() const { return mainButton_; }
    TabSwitch* tabSwitch() const { return tabSwitch_; }
    ElegantDropdownButton* captureModeDropdown() const { return captureMode_; }
    ElegantDropdownButton* recordingModeDropdown() const { return recordingMode_; }
    IconButton* cameraToggle() const { return camera_; }
    IconButton* systemAudioToggle() const { return systemAudio_; }
    IconButton* microphoneToggle() const { return microphone_; }
    IconDropdownButton* countdownDropdown() const { return countdown_; }
    ImageActionButtons* imageActions() const { return imageActions_; }
    IconButton* settingsButton() const { return settings_; }
    Compactness compactness() const { return compactness_; }
    // The room the shown items of the row take at the current compactness.
    int rowWidth() const;
    // Where the image editing tools go; the dividers around it show only when it holds them.
    QWidget* editingToolsSlot() const { return editingTools_; }
    // Undo, redo and the six annotation tools, in the editing slot.
    ImageEditingTools* editingTools() const { return imageEditingTools_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Picks the least compact form of the row that fits the bar's width.
    void fitToWidth();
    void applyCompactness(Compactness level);

    DashboardState& state_;
    DashboardToolbarCallbacks callbacks_;
    QWidget* row_;
    QString mainLabel_;
    int modeWidth_ = 0;
    // The mode drop-downs' options as the full row shows them.
    ElegantDropdownButtonOptions captureOptions_;
    ElegantDropdownButtonOptions recordingOptions_;
    Compactness compactness_ = Compactness::full;
    bool fitting_ = false;
    IconTextButton* mainButton_;
    TabSwitch* tabSwitch_;
    ElegantDropdownButton* captureMode_;
    RoundedBox* captureModeBox_;
    ElegantDropdownButton* recordingMode_;
    RoundedBox* recordingModeBox_;
    IconButton* camera_;
    IconButton* systemAudio_;
    IconButton* microphone_;
    IconDropdownButton* countdown_;
    VerticalDivider* toolsDivider_;
    QWidget* editingTools_;
    ImageEditingTools* imageEditingTools_;
    VerticalDivider* actionsDivider_;
    ImageActionButtons* imageActions_;
    IconButton* settings_;
    QMap<ToolbarItem, QWidget*> items_;
};

}  // namespace kestrum::app
