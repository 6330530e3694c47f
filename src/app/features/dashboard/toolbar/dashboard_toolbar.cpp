/*
 * Builds the main window's tool bar once and then repaints it from the dashboard state. The
 * constructor creates the controls, puts all but the settings button in a sideways scrolling row,
 * and wires them to the callbacks. A control does not change the state itself: it calls out, and
 * the new look appears at the next rebuild(), which sets texts, icons, options and visibility
 * together. The height of the scroll area follows its scroll bar, so the row keeps its full height
 * when it overflows.
 */
#include "features/dashboard/toolbar/dashboard_toolbar.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/widgets/elegant_dropdown_button.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/icon_dropdown_button.h"
#include "core/widgets/icon_text_button.h"
#include "core/widgets/image_action_buttons.h"
#include "core/widgets/image_editing_tools.h"
#include "core/widgets/rounded_box.h"
#include "core/widgets/vertical_divider.h"
#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/toolbar/tab_switch.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace kestrum::app {

namespace {

// Gives the three recording toggles one look. Width and height are both the control height, so the
// circle shape has a square to fill.
IconButton* makeToggle(MaterialIcon icon, const char* name, QWidget* parent)
{
    auto* button = new IconButton(icon, IconButton::Shape::circle, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setOutlined(true);
    button->setFixedSize(DashboardToolbar::kControlHeight, DashboardToolbar::kControlHeight);
    return button;
}

// Finishes at once without doing anything. It lets the export action hand back a task that can be
// awaited even when no export callback was given.
QCoro::Task<> nothingToExport() { co_return; }

}  // namespace

// The state is kept by reference and read again on clicks and in rebuild(), so it must outlive the
// bar. The callbacks are kept by value, and one left unset makes its control do nothing.
DashboardToolbar::DashboardToolbar(DashboardState& state, DashboardToolbarCallbacks callbacks, QWidget* parent)
    : QWidget(parent), state_(state), callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("DashboardToolbar"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("DashboardToolbarScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Only its controls take the keyboard focus, not the area that scrolls them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // Wheel events over a scroll area arrive at its viewport, so the filter that turns them
    // sideways has to sit there and not on the scroll area.
    scroll_->viewport()->installEventFilter(this);
    // The range changes when the row starts or stops fitting, after a resize as well as after a
    // rebuild that shows or hides controls. That is the moment the height has to be worked out
    // again.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &DashboardToolbar::syncHeight);

    // Created without a parent because the scroll area takes it over in setWidget() below.
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("DashboardToolbarRow"));
    row_->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    mainButton_ = new IconTextButton(MaterialIcon::add, row_);
    mainButton_->setObjectName(QStringLiteral("MainActionButton"));
    mainButton_->setFixedHeight(kControlHeight);
    // One button serves as New and Stop. The choice is made from the state at the time of the
    // click, so the connection stays the same when a recording starts or ends.
    connect(mainButton_, &QAbstractButton::clicked, this, [this] {
        if (state_.isRecording) {
            if (callbacks_.onStop)
                callbacks_.onStop();
        } else if (callbacks_.onMainAction) {
            callbacks_.onMainAction();
        }
    });

    tabSwitch_ = new TabSwitch(row_);
    tabSwitch_->setFixedHeight(kControlHeight);
    tabSwitch_->setOnTabChanged([this](const QString& tab) {
        if (callbacks_.onTabChanged)
            callbacks_.onTabChanged(tab);
    });

    // The drop-down sits inside a rounded box, and it is the box that gets the height, the width
    // and the visibility. Hiding the drop-down alone would leave its box in the row.
    captureMode_ = new ElegantDropdownButton;
    captureMode_->setObjectName(QStringLiteral("CaptureModeDropdown"));
    captureModeBox_ = new RoundedBox(captureMode_, 8, row_);
    captureModeBox_->setFixedHeight(kControlHeight);
    recordingMode_ = new ElegantDropdownButton;
    recordingMode_->setObjectName(QStringLiteral("RecordingModeDropdown"));
    recordingModeBox_ = new RoundedBox(recordingMode_, 8, row_);
    recordingModeBox_->setFixedHeight(kControlHeight);

    camera_ = makeToggle(MaterialIcon::videocamOff, "CameraToggle", row_);
    // Reports the opposite of the current state and leaves the button as it is. With the camera
    // off the callback gets true, and the icon and highlight change when rebuild() reads the new
    // state. The two audio toggles work the same way.
    connect(camera_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onRecordCameraChanged)
            callbacks_.onRecordCameraChanged(!state_.recordCamera);
    });
    systemAudio_ = makeToggle(MaterialIcon::volumeOff, "SystemAudioToggle", row_);
    connect(systemAudio_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onRecordSystemAudioChanged)
            callbacks_.onRecordSystemAudioChanged(!state_.recordSystemAudio);
    });
    microphone_ = makeToggle(MaterialIcon::micOff, "MicrophoneToggle", row_);
    connect(microphone_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onRecordMicAudioChanged)
            callbacks_.onRecordMicAudioChanged(!state_.recordMicAudio);
    });

    countdown_ = new IconDropdownButton(row_);
    countdown_->setObjectName(QStringLiteral("CountdownDropdown"));
    countdown_->setFixedHeight(kControlHeight);

    toolsDivider_ = new VerticalDivider(row_);
    toolsDivider_->setFixedHeight(kControlHeight);
    // A slot of its own around the editing tools, so rebuild() can show or hide them as one item
    // and check whether the slot holds anything.
    editingTools_ = new QWidget(row_);
    editingTools_->setObjectName(QStringLiteral("EditingToolsSlot"));
    auto* toolsLayout = new QHBoxLayout(editingTools_);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    imageEditingTools_ = new ImageEditingTools(editingTools_);
    imageEditingTools_->setCallbacks({
        .onToolSelected =
            [this](QString tool) {
                if (callbacks_.onToolSelected)
                    callbacks_.onToolSelected(std::move(tool));
            },
        .onConfigChanged =
            [this](int width, QColor color) {
                if (callbacks_.onStrokeStyleChanged)
                    callbacks_.onStrokeStyleChanged(width, color);
            },
    });
    toolsLayout->addWidget(imageEditingTools_);
    actionsDivider_ = new VerticalDivider(row_);
    actionsDivider_->setFixedHeight(kControlHeight);
    imageActions_ = new ImageActionButtons(row_);
    imageActions_->setFixedHeight(kControlHeight);
    // The three actions are given by position: save, copy, then export. Changing their order here
    // would connect the buttons to the wrong callbacks.
    imageActions_->setActions({
        [this] {
            if (callbacks_.onSave)
                callbacks_.onSave();
        },
        [this] {
            if (callbacks_.onCopy)
                callbacks_.onCopy();
        },
        // A copy may finish after this bar is gone, so the export is held by value.
        [export_ = callbacks_.onExportEditedImage] { return export_ ? export_() : nothingToExport(); },
    });

    // This list sets the order from left to right. Each divider stands just before the group it
    // introduces, and rebuild() shows and hides the two together.
    for (QWidget* w : std::initializer_list<QWidget*>{mainButton_, tabSwitch_, captureModeBox_, recordingModeBox_,
                                                      camera_, systemAudio_, microphone_, countdown_, toolsDivider_,
                                                      editingTools_, actionsDivider_, imageActions_})
        row->addWidget(w, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the controls stay together at the left in a wide window.
    row->addStretch(1);
    row_->setFixedHeight(kControlHeight);
    // Hands the row to the scroll area, which also switches on the row's background filling.
    // Turning that off must therefore come after this call; the earlier setting on the row does
    // not survive it.
    scroll_->setWidget(row_);
    // The scroll area paints the row in the window colour; the dashboard's gradient shows through instead.
    row_->setAutoFillBackground(false);

    // A child of the bar and not of the row, so it stays in view at the right end while the row
    // scrolls.
    settings_ = new IconButton(MaterialIcon::moreVert, IconButton::Shape::circle, this);
    settings_->setObjectName(QStringLiteral("SettingsButton"));
    settings_->setFixedSize(kControlHeight, kControlHeight);
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onSettings)
            callbacks_.onSettings();
    });

    outer->addWidget(scroll_, 1);
    // Aligned to the top so that it stays level with the row when the scroll bar adds height
    // underneath.
    outer->addWidget(settings_, 0, Qt::AlignTop);

    // New and Stop both lead to the main button, since they are two states of one widget. The
    // dividers are left out because they are not items of their own.
    items_ = {
        {ToolbarItem::newButton, mainButton_},
        {ToolbarItem::stopButton, mainButton_},
        {ToolbarItem::tabSwitch, tabSwitch_},
        {ToolbarItem::captureModeDropdown, captureModeBox_},
        {ToolbarItem::recordingModeDropdown, recordingModeBox_},
        {ToolbarItem::cameraToggle, camera_},
        {ToolbarItem::systemAudioToggle, systemAudio_},
        {ToolbarItem::microphoneToggle, microphone_},
        {ToolbarItem::countdownDropdown, countdown_},
        {ToolbarItem::editingTools, editingTools_},
        {ToolbarItem::imageActions, imageActions_},
        {ToolbarItem::settingsButton, settings_},
    };
    // Fills in the texts, icons and visibility first, so the height is then worked out for a row
    // that already has its contents.
    rebuild();
    syncHeight();
}

QWidget* DashboardToolbar::itemWidget(ToolbarItem item) const { return items_.value(item); }

// Works from the widgets and not from the state, so it tells what the last rebuild() really
// showed. The map is sorted by key, which makes the order that of the ToolbarItem values.
// Visibility is asked relative to the bar, so the answer also holds while the window itself is
// hidden.
QList<ToolbarItem> DashboardToolbar::shownItems() const
{
    QList<ToolbarItem> shown;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        const ToolbarItem item = it.key();
        if (!it.value()->isVisibleTo(this))
            continue;
        // Both keys of the main button pass the visibility check, so its icon decides which one
        // counts: the plus means New, the stop sign means Stop.
        if (item == ToolbarItem::newButton && mainButton_->materialIcon() != MaterialIcon::add)
            continue;
        if (item == ToolbarItem::stopButton && mainButton_->materialIcon() != MaterialIcon::stop)
            continue;
        shown << item;
    }
    return shown;
}

// Brings every control in line with the state and the current language. The bar does not watch the
// state, so this has to be called after a change, including each step of the recording time if the
// Stop label is to keep up.
void DashboardToolbar::rebuild()
{
    const Localization texts = Localization::of(this);
    const QList<ToolbarItem> items = toolbarItems(state_);
    const auto shows = [&](ToolbarItem item) { return items.contains(item); };

    // 1. New, or a red Stop while recording.
    if (state_.isRecording) {
        mainButton_->setIcon(MaterialIcon::stop);
        mainButton_->setText(texts.translate(l10n::stop) + QLatin1Char(' ') +
                             elapsedTimeText(state_.recordingElapsedSeconds));
        mainButton_->setStyle(IconTextButton::Style::danger);
    } else {
        mainButton_->setIcon(MaterialIcon::add);
        mainButton_->setText(texts.translate(l10n::new_));
        mainButton_->setStyle(IconTextButton::Style::primary);
    }

    // 2. The tab switch.
    tabSwitch_->setActiveTab(state_.activeTab);
    tabSwitch_->setTooltips(texts.translate(l10n::capture), texts.translate(l10n::record));

    // 3, 4. Mode drop-downs, toggles and countdown.
    const int modeWidth = modeDropdownWidth(locale());
    // Builds the options of either mode drop-down from its list of modes, its chosen value and its
    // callback, so the two differ in nothing else.
    const auto modeOptions = [&](const QList<ModeOption>& options, const QString& value,
                                 std::function<void(const QString&)> onChanged) {
        ElegantDropdownButtonOptions o;
        o.value = value;
        for (const ModeOption& option : options)
            o.items << ElegantDropdownMenuItem{option.value, texts.translate(option.labelKey),
                                               DropdownIcon{option.icon, 20, std::nullopt}, std::nullopt};
        // The menu hands back a QVariant while the callbacks take a string, so the value is
        // converted here. The callback is held inside the options, and an unset one is skipped.
        o.onChanged = [onChanged = std::move(onChanged)](const QVariant& v) {
            if (onChanged)
                onChanged(v.toString());
        };
        o.hint = texts.translate(l10n::selectMode);
        o.isDense = true;
        o.padding = QMargins(14, 8, 8, 8);
        return o;
    };
    // The callback is passed by value, so moving it into the options uses up a copy and the
    // original is still there for the next rebuild.
    captureMode_->setOptions(modeOptions(captureModeOptions(), state_.captureMode, callbacks_.onCaptureModeChanged));
    captureModeBox_->setFixedWidth(modeWidth);
    recordingMode_->setOptions(
        modeOptions(recordingModeOptions(), state_.recordingMode, callbacks_.onRecordingModeChanged));
    recordingModeBox_->setFixedWidth(modeWidth);

    camera_->setIcon(cameraIcon(state_.recordCamera));
    camera_->setHighlighted(state_.recordCamera);
    camera_->setToolTip(texts.translate(l10n::recordCamera));
    systemAudio_->setIcon(systemAudioIcon(state_.recordSystemAudio));
    systemAudio_->setHighlighted(state_.recordSystemAudio);
    systemAudio_->setToolTip(texts.translate(l10n::recordSystemAudio));
    microphone_->setIcon(microphoneIcon(state_.recordMicAudio));
    microphone_->setHighlighted(state_.recordMicAudio);
    microphone_->setToolTip(texts.translate(l10n::recordMicAudio));

    IconDropdownButtonOptions countdown;
    countdown.icon = countdownIcon(state_.countdownTime);
    countdown.tooltip = texts.translate(l10n::countdownTime);
    countdown.value = state_.countdownTime;
    // Each entry's value is its number of seconds, the same number the state holds and the
    // callback below gets back as an int.
    for (const CountdownOption& option : countdownOptions(texts))
        countdown.items << ElegantDropdownMenuItem{option.seconds, option.label, std::nullopt, std::nullopt};
    countdown.onChanged = [this](const QVariant& v) {
        if (callbacks_.onCountdownChanged)
            callbacks_.onCountdownChanged(v.toInt());
    };
    countdown.menuConstraints = MenuConstraints{kCountdownMenuWidth};
    countdown_->setOptions(countdown);

    // 5, 6. Editing tools and the save and copy buttons for a shown result.
    imageActions_->refresh();
    imageEditingTools_->setState(state_.selectedTool, state_.canUndo, state_.canRedo, state_.undoCallback,
                                 state_.redoCallback);
    // Looks at direct children only, to learn whether the slot itself holds a widget. An empty
    // slot stays hidden along with its divider, even when the state asks for editing tools.
    const bool toolsPresent = !editingTools_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    const bool tools = shows(ToolbarItem::editingTools) && toolsPresent;

    // 7. Settings.
    settings_->setToolTip(texts.translate(l10n::settings));

    // These two are shown in every state; the others depend on what toolbarItems() lists.
    mainButton_->setVisible(true);
    tabSwitch_->setVisible(true);
    captureModeBox_->setVisible(shows(ToolbarItem::captureModeDropdown));
    recordingModeBox_->setVisible(shows(ToolbarItem::recordingModeDropdown));
    camera_->setVisible(shows(ToolbarItem::cameraToggle));
    systemAudio_->setVisible(shows(ToolbarItem::systemAudioToggle));
    microphone_->setVisible(shows(ToolbarItem::microphoneToggle));
    countdown_->setVisible(shows(ToolbarItem::countdownDropdown));
    toolsDivider_->setVisible(tools);
    editingTools_->setVisible(tools);
    actionsDivider_->setVisible(shows(ToolbarItem::imageActions));
    imageActions_->setVisible(shows(ToolbarItem::imageActions));
}

// Gives the scroll area the height of the controls plus that of the scroll bar when there is
// something to scroll. With a maximum of 0 the height is 40; with a maximum of 120 and a bar 14
// high it is 54. Without the extra room the bar would cover the lower part of the row.
void DashboardToolbar::syncHeight()
{
    // The scroll bar takes room under the row only while the row overflows.
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int barHeight = bar->maximum() > 0 ? bar->sizeHint().height() : 0;
    scroll_->setFixedHeight(kControlHeight + barHeight);
}

bool DashboardToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse wheel turned over the row scrolls it sideways.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Steps in only for a purely vertical turn; a wheel or touchpad that already moves
        // sideways is left to the scroll area.
        if (delta.x() == 0 && delta.y() != 0) {
            QScrollBar* bar = scroll_->horizontalScrollBar();
            // A usual wheel notch gives 120, which moves the row by 60 pixels: turning up goes
            // left, turning down goes right. The scroll bar keeps the value within its range at
            // both ends.
            bar->setValue(bar->value() - delta.y() / 2);
            // Marks the event as handled, so the scroll area does not act on the same turn again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrum::app
