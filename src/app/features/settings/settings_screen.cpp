/*
 * Builds the settings page and keeps it in step with the stored preferences. The constructor
 * creates the widgets once and queues startLoading(), whose coroutines read the stored values into
 * members. rebuild() then copies those members into the dropdowns, auto-save switches and folder
 * rows, while retranslate() sets the texts and ends in rebuild(). A user's change runs as a
 * detached coroutine that updates the member, stores the value and calls rebuild() again; language
 * and theme changes are also passed to the application's root. Coroutines that use the page after
 * a wait hold a QPointer to it, since it may be closed meanwhile.
 */
#include "features/settings/settings_screen.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/hotkey_service.h"
#include "core/theme/theme_data.h"
#include "core/widgets/elegant_dropdown_button.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/icon_text_button.h"
#include "core/widgets/material_icons.h"
#include "core/widgets/toggle_switch.h"
#include "features/dashboard/notices/notice_bar.h"
#include "features/permissions/folder_choice.h"
#include "features/settings/app_root_scope.h"
#include "features/settings/clear_data_dialog.h"
#include "features/settings/keyboard_shortcuts_panel.h"
#include "features/settings/save_folder_row.h"
#include "features/settings/settings_preferences.h"
#include "page_stack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrum::app {

namespace {

// Shared by the danger card's border, the developer title and the warning icon, and taken from the
// button's constant so that they match the clear button.
const QColor kDangerRed = QColor::fromRgba(IconTextButton::kDangerColor);

// A rounded panel in the theme's card colour that groups one section's controls.
class SettingsCard : public QWidget {
public:
    explicit SettingsCard(QWidget* parent, bool danger = false) : QWidget(parent), danger_(danger)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(8);
    }
    // The cast holds because the constructor installs a QVBoxLayout; giving the card another kind
    // of layout would break it.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeData theme = ThemeData::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = danger_ ? kDangerRed : theme.textSecondary;
        border.setAlphaF(danger_ ? 0.6 : 0.25);
        p.setPen(QPen(border, 1));
        p.setBrush(theme.card);
        // A pen one pixel wide is centred on the outline, so the rectangle is moved in by half a
        // pixel on each side. A card of 200 x 100 is drawn as 199 x 99 starting at (0.5, 0.5),
        // which keeps the whole stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool danger_;
};

QLabel* sectionTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setContentsMargins(4, 12, 0, 0);
    return label;
}

// A label on the left, the switch on the right; the label names the switch.
QHBoxLayout* switchRow(QLabel* label, ToggleSwitch* toggle)
{
    // The layout has no parent yet; the caller's addLayout() takes ownership of it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    label->setBuddy(toggle);
    row->addWidget(label, 1);
    row->addWidget(toggle);
    return row;
}

// Used both for the dropdown's current value and for its entries, so the two are sure to match.
// ThemeManager::fromText() turns the answer back into a mode.
QString themeValue(ThemeMode mode) { return ThemeManager::toText(mode); }

}  // namespace

// The availability is read once, when the page is built, and decides whether the shortcuts section
// is shown.
SettingsScreen::SettingsScreen(QWidget* parent) : SettingsScreen(HotkeyService::instance().hotkeyAvailability(), parent)
{
}

SettingsScreen::SettingsScreen(platform::HotkeyRegistrar::Availability hotkeys, QWidget* parent)
    : QWidget(parent),
      _currentLocale(Localization::getSystemLocale()),
      _filePathService(FilePathService::instance()),
      hotkeys_(std::move(hotkeys))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    // Lets the page itself hold the keyboard focus, so that keyPressEvent() can receive Escape
    // even when no control is focused.
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    back_ = new IconButton(MaterialIcon::arrowBack, IconButton::Shape::circle, this);
    back_->setObjectName(QStringLiteral("SettingsBackButton"));
    back_->setFixedSize(40, 40);
    back_->setIconSize(22);
    connect(back_, &QAbstractButton::clicked, this, &SettingsScreen::goBack);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("SettingsTitle"));
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    header->addWidget(back_);
    header->addWidget(title_, 1);
    layout->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("SettingsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The page's controls take the focus, not the area that scrolls them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The page follows the width of the viewport, which is why the horizontal scroll bar can be
    // switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 24);
    column_ = new QWidget(page);
    column_->setObjectName(QStringLiteral("SettingsColumn"));
    column_->setMaximumWidth(kMaxColumnWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only the column has a stretch factor, so it takes the available width first. Once it reaches
    // kMaxColumnWidth, the rest is shared by the two empty stretches, which keeps the column in
    // the middle.
    centring->addStretch(0);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    scroll_->setWidget(page);
    layout->addWidget(scroll_, 1);

    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // 1. Language.
    languageTitle_ = sectionTitle(column_);
    col->addWidget(languageTitle_);
    auto* languageCard = new SettingsCard(column_);
    language_ = new ElegantDropdownButton(languageCard);
    language_->setObjectName(QStringLiteral("LanguageDropdown"));
    language_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    languageCard->column()->addWidget(language_);
    col->addWidget(languageCard);

    // 2. Theme.
    themeTitle_ = sectionTitle(column_);
    col->addWidget(themeTitle_);
    auto* themeCard = new SettingsCard(column_);
    theme_ = new ElegantDropdownButton(themeCard);
    theme_->setObjectName(QStringLiteral("ThemeDropdown"));
    theme_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    themeCard->column()->addWidget(theme_);
    col->addWidget(themeCard);

    // 3. Screenshots. Every screenshot goes to the clipboard, so that switch stays on.
    screenshotTitle_ = sectionTitle(column_);
    col->addWidget(screenshotTitle_);
    auto* screenshotCard = new SettingsCard(column_);
    autoCopyLabel_ = new QLabel(screenshotCard);
    autoCopy_ = new ToggleSwitch(screenshotCard);
    autoCopy_->setObjectName(QStringLiteral("AutoCopySwitch"));
    // Set once here. rebuild() leaves this switch out and its toggle handler does nothing, so no
    // stored setting stands behind it.
    autoCopy_->setChecked(true);
    screenshotCard->column()->addLayout(switchRow(autoCopyLabel_, autoCopy_));
    screenshotAutoSaveLabel_ = new QLabel(screenshotCard);
    screenshotAutoSaveSwitch_ = new ToggleSwitch(screenshotCard);
    screenshotAutoSaveSwitch_->setObjectName(QStringLiteral("ScreenshotAutoSaveSwitch"));
    screenshotCard->column()->addLayout(switchRow(screenshotAutoSaveLabel_, screenshotAutoSaveSwitch_));
    screenshotFolderRow_ = new SaveFolderRow(screenshotCard);
    screenshotFolderRow_->setObjectName(QStringLiteral("ScreenshotFolderRow"));
    screenshotCard->column()->addWidget(screenshotFolderRow_);
    col->addWidget(screenshotCard);

    // 4. Recordings.
    recordingTitle_ = sectionTitle(column_);
    col->addWidget(recordingTitle_);
    auto* recordingCard = new SettingsCard(column_);
    recordingAutoSaveLabel_ = new QLabel(recordingCard);
    recordingAutoSaveSwitch_ = new ToggleSwitch(recordingCard);
    recordingAutoSaveSwitch_->setObjectName(QStringLiteral("RecordingAutoSaveSwitch"));
    recordingCard->column()->addLayout(switchRow(recordingAutoSaveLabel_, recordingAutoSaveSwitch_));
    recordingFolderRow_ = new SaveFolderRow(recordingCard);
    recordingFolderRow_->setObjectName(QStringLiteral("RecordingFolderRow"));
    recordingCard->column()->addWidget(recordingFolderRow_);
    col->addWidget(recordingCard);

    // 5. Keyboard shortcuts, only where the desktop keeps global keys to itself.
    shortcutsTitle_ = sectionTitle(column_);
    shortcutsTitle_->setObjectName(QStringLiteral("ShortcutsTitle"));
    col->addWidget(shortcutsTitle_);
    auto* shortcutsCard = new SettingsCard(column_);
    shortcutsCard_ = shortcutsCard;
    shortcutsPanel_ = new KeyboardShortcutsPanel(HotkeyService::commandBindings(), shortcutsCard);
    shortcutsPanel_->setObjectName(QStringLiteral("ShortcutsPanel"));
    shortcutsCard->column()->addWidget(shortcutsPanel_);
    col->addWidget(shortcutsCard);
    // The section is built even where it is not needed and then hidden, so retranslate() can use
    // its title and panel without null checks. Title and card are separate widgets in the column
    // and have to be hidden together.
    shortcutsTitle_->setVisible(!hotkeys_.global);
    shortcutsCard_->setVisible(!hotkeys_.global);

    // 6. Developer options.
    col->addSpacing(16);
    auto* developerCard = new SettingsCard(column_, true);
    developerTitle_ = new QLabel(developerCard);
    QFont developerFont = developerTitle_->font();
    developerFont.setWeight(QFont::DemiBold);
    developerTitle_->setFont(developerFont);
    QPalette red = developerTitle_->palette();
    red.setColor(QPalette::WindowText, kDangerRed);
    developerTitle_->setPalette(red);
    developerCard->column()->addWidget(developerTitle_);
    auto* warningRow = new QHBoxLayout;
    developerWarningIcon_ = materialIconLabel(MaterialIcon::warning, 18, developerCard);
    developerWarningIcon_->setPalette(red);
    developerWarning_ = new QLabel(developerCard);
    developerWarning_->setWordWrap(true);
    developerWarning_->setForegroundRole(QPalette::PlaceholderText);
    warningRow->addWidget(developerWarningIcon_, 0, Qt::AlignTop);
    warningRow->addWidget(developerWarning_, 1);
    developerCard->column()->addLayout(warningRow);
    clearData_ = new IconTextButton(MaterialIcon::deleteIcon, developerCard);
    clearData_->setObjectName(QStringLiteral("ClearDataButton"));
    clearData_->setStyle(IconTextButton::Style::danger);
    developerCard->column()->addWidget(clearData_, 0, Qt::AlignLeft);
    col->addWidget(developerCard);
    col->addStretch(1);

    connect(autoCopy_, &ToggleSwitch::toggleRequested, this, [] {
        // Always on: every screenshot is copied to the clipboard.
    });
    // A slot cannot await, so the task is handed to runDetached() with a text that names the
    // operation. The handler passes on the wanted state, and the member behind the switch changes
    // only after that state has been stored.
    connect(screenshotAutoSaveSwitch_, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        runDetached(_toggleAutoSaveScreenshot(on), QStringLiteral("SettingsScreen: Saving the auto-save switch failed"));
    });
    connect(recordingAutoSaveSwitch_, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        runDetached(_toggleAutoSaveRecording(on), QStringLiteral("SettingsScreen: Saving the auto-save switch failed"));
    });
    connect(screenshotFolderRow_, &SaveFolderRow::chooseRequested, this, [this] {
        runDetached(_chooseScreenshotSaveFolder(), QStringLiteral("SettingsScreen: Choosing a folder failed"));
    });
    connect(recordingFolderRow_, &SaveFolderRow::chooseRequested, this, [this] {
        runDetached(_chooseRecordingSaveFolder(), QStringLiteral("SettingsScreen: Choosing a folder failed"));
    });
    connect(clearData_, &QAbstractButton::clicked, this, [this] {
        runDetached(_showClearDataConfirmation(), QStringLiteral("SettingsScreen: Clearing the preferences failed"));
    });

    // The chain follows the sections from top to bottom. Each call links one control to the next,
    // so a new control has to split a link: one between the theme and the copy switch needs theme_
    // to new and new to autoCopy_ in place of the direct call.
    setTabOrder(back_, language_);
    setTabOrder(language_, theme_);
    setTabOrder(theme_, autoCopy_);
    setTabOrder(autoCopy_, screenshotAutoSaveSwitch_);
    setTabOrder(screenshotAutoSaveSwitch_, screenshotFolderRow_->chooseButton());
    setTabOrder(screenshotFolderRow_->chooseButton(), recordingAutoSaveSwitch_);
    setTabOrder(recordingAutoSaveSwitch_, recordingFolderRow_->chooseButton());
    setTabOrder(recordingFolderRow_->chooseButton(), clearData_);

    // Needs every widget made above, so it has to stay after the last of them. Until the stored
    // values arrive, the page shows the members' starting values.
    retranslate();
    rebuild();
    // Loaded once the page sits in the window, so the root can be reached.
    QMetaObject::invokeMethod(this, &SettingsScreen::startLoading, Qt::QueuedConnection);
}

SettingsScreen::~SettingsScreen() = default;

ElegantDropdown* SettingsScreen::languageDropdown() const { return language_->dropdown(); }
ElegantDropdown* SettingsScreen::themeDropdown() const { return theme_->dropdown(); }

// Runs after construction and again after the preferences were cleared. The loads do not wait for
// each other, and each one refreshes the page when it is done. QCoro tasks start as soon as they
// are called, so _loadLocale(), which never suspends, has finished before the next load begins.
void SettingsScreen::startLoading()
{
    // Counts up to 4 as the loads finish. A load that throws leaves the wrapper at its co_await
    // and is not counted.
    loadsFinished_ = 0;
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame, while
    // captures would be lost with the lambda object when startLoading() returns. The guard is
    // tested after the wait because the page may have been closed by then.
    const auto counted = [](QPointer<SettingsScreen> self, QCoro::Task<> task) -> QCoro::Task<> {
        co_await task;
        if (self)
            ++self->loadsFinished_;
    };
    const QString failed = QStringLiteral("SettingsScreen: Loading the settings failed");
    QPointer<SettingsScreen> self(this);
    runDetached(counted(self, _loadLocale()), failed);
    runDetached(counted(self, _loadThemeMode()), failed);
    runDetached(counted(self, _loadScreenshotSettings()), failed);
    runDetached(counted(self, _loadRecordingSettings()), failed);
}

QCoro::Task<> SettingsScreen::_loadLocale()
{
    const LocaleChoice choice = loadLocaleChoice();
    // The two members belong together: while the system is followed, _currentLocale still holds
    // the concrete locale derived from it.
    followingSystem_ = choice.followsSystem;
    _currentLocale = choice.locale;
    rebuild();
    co_return;
}

QCoro::Task<> SettingsScreen::_loadThemeMode()
{
    QPointer<SettingsScreen> self(this);
    const ThemeMode mode = co_await ThemeManager::getThemeMode();
    if (!self)
        co_return;
    // The root is told as well, so the application takes on the stored mode along with the page.
    // That call does not write the preferences, so loading does not store the mode again. Without
    // a root above the page, only the dropdown changes.
    self->_currentThemeMode = mode;
    self->rebuild();
    if (AppRootScope* root = AppRootScope::of(self))
        root->setThemeMode(mode);
}

QCoro::Task<> SettingsScreen::_loadScreenshotSettings()
{
    QPointer<SettingsScreen> self(this);
    // Taken before the first wait. The second service call below runs even if the page was
    // destroyed in between, and reading the member through this would then touch freed memory.
    FilePathService& service = _filePathService;
    const bool enabled = co_await service.getAutoSaveScreenshotEnabled();
    // The resolved folder: opening the page creates the default one when none is chosen.
    const QString folder = co_await service.getScreenshotSavePath();
    if (!self)
        co_return;
    // Both values are set together after both waits, so the page does not show a freshly loaded
    // switch beside a folder that is still out of date.
    self->screenshotAutoSave_ = enabled;
    self->screenshotFolder_ = folder;
    self->rebuild();
}

QCoro::Task<> SettingsScreen::_loadRecordingSettings()
{
    // The guard and the service reference are taken up front for the same reason as in
    // _loadScreenshotSettings().
    QPointer<SettingsScreen> self(this);
    FilePathService& service = _filePathService;
    const bool enabled = co_await service.getAutoSaveRecordingEnabled();
    const QString folder = co_await service.getRecordingSavePath();
    if (!self)
        co_return;
    self->recordingAutoSave_ = enabled;
    self->recordingFolder_ = folder;
    self->rebuild();
}

void SettingsScreen::_onLanguageChosen(const QVariant& answer)
{
    // The outer optional says whether to act at all, the inner one what to do. "system" gives an
    // outer value with nothing inside, "zh_TW" gives a locale inside, and an empty outer optional
    // leaves everything as it is.
    const std::optional<std::optional<AppLocale>> wanted = parseLanguageAnswer(answer);
    if (!wanted)
        return;
    runDetached(_changeLocale(*wanted), QStringLiteral("SettingsScreen: Changing the language failed"));
}

QCoro::Task<> SettingsScreen::_changeLocale(std::optional<AppLocale> locale)
{
    followingSystem_ = !locale.has_value();
    // Following the system still resolves to a concrete locale, because the root's setLocale()
    // needs one.
    _currentLocale = locale.value_or(Localization::getSystemLocale());
    rebuild();
    if (AppRootScope* root = AppRootScope::of(this))
        root->setLocale(_currentLocale);
    // Stores the optional as chosen, not _currentLocale. Otherwise following the system would be
    // saved as today's system language and would no longer follow later changes.
    storeLocaleChoice(locale);
    co_return;
}

// The page and the root change first and the mode is stored last, so the user sees the effect
// without waiting for the write. No member is used after the co_await, so no guard is needed here.
QCoro::Task<> SettingsScreen::_changeThemeMode(ThemeMode mode)
{
    _currentThemeMode = mode;
    rebuild();
    if (AppRootScope* root = AppRootScope::of(this))
        root->setThemeMode(mode);
    co_await ThemeManager::setThemeMode(mode);
}

QCoro::Task<> SettingsScreen::_toggleAutoSaveScreenshot(bool value)
{
    QPointer<SettingsScreen> self(this);
    // Stored first and shown afterwards, the reverse of the theme change: if storing throws, the
    // member and the switch keep their old state.
    co_await _filePathService.setAutoSaveScreenshotEnabled(value);
    if (!self)
        co_return;
    self->screenshotAutoSave_ = value;
    self->rebuild();
}

QCoro::Task<> SettingsScreen::_toggleAutoSaveRecording(bool value)
{
    QPointer<SettingsScreen> self(this);
    co_await _filePathService.setAutoSaveRecordingEnabled(value);
    if (!self)
        co_return;
    // Reached only when the value has been stored and the page still exists, as for screenshots.
    self->recordingAutoSave_ = value;
    self->rebuild();
}

QCoro::Task<> SettingsScreen::_chooseScreenshotSaveFolder()
{
    QPointer<SettingsScreen> self(this);
    FilePathService& service = _filePathService;
    // No folder means there is nothing to store, so the coroutine ends without a notice and the
    // old path stays.
    const std::optional<QString> folder = co_await selectWritableFolder(this);
    if (!folder)
        co_return;
    // Goes through the local reference, so the chosen folder is stored even when the page was
    // closed while the user was picking. Only the refresh and the notice below need the page.
    co_await service.setScreenshotSavePath(*folder);
    if (!self)
        co_return;
    self->screenshotFolder_ = *folder;
    self->rebuild();
    self->showSuccess(Localization::of(self).translate(l10n::screenshotSaveFolderUpdated));
}

QCoro::Task<> SettingsScreen::_chooseRecordingSaveFolder()
{
    QPointer<SettingsScreen> self(this);
    FilePathService& service = _filePathService;
    // Takes the same steps as the screenshot folder, with the recording setting, member and notice
    // in their place.
    const std::optional<QString> folder = co_await selectWritableFolder(this);
    if (!folder)
        co_return;
    co_await service.setRecordingSavePath(*folder);
    if (!self)
        co_return;
    self->recordingFolder_ = *folder;
    self->rebuild();
    self->showSuccess(Localization::of(self).translate(l10n::recordingSaveFolderUpdated));
}

QCoro::Task<> SettingsScreen::_showClearDataConfirmation()
{
    QPointer<SettingsScreen> self(this);
    const bool confirmed = co_await ClearDataDialog::ask(this);
    if (!confirmed)
        co_return;
    // A static call that needs no page, so a confirmed wipe goes ahead even if the page has gone
    // in the meantime.
    co_await AppRootScope::clearAllPreferences();
    if (!self)
        co_return;
    // The root reloads its theme mode and locale from the emptied preferences. This is not
    // awaited, so the notice and the page's own reload do not wait for it.
    if (AppRootScope* root = AppRootScope::of(self))
        runDetached(root->resetAppState(), QStringLiteral("MyApp: Resetting the application state failed"));
    self->showSuccess(Localization::of(self).translate(l10n::preferencesCleared));
    // The members still hold the values from before the wipe; loading again replaces them with
    // what the services answer for an empty store.
    self->startLoading();
}

// Copies the members into the controls and reads nothing from the preferences, so it can be called
// at any time after construction and as often as needed. Code that changes one of these members
// has to call it, or the page keeps showing the old value.
void SettingsScreen::rebuild()
{
    const Localization texts = Localization::of(this);

    ElegantDropdownButtonOptions language;
    // Has to equal the value of one of the entries below to select it. A choice of {true, zh_TW}
    // gives "system", while {false, zh_TW} gives "zh_TW".
    language.value = localeChoiceValue({followingSystem_, _currentLocale});
    // The language names are written in their own language and not translated, so users can find
    // theirs whatever the page is currently shown in.
    language.items = {
        {QString::fromLatin1(kFollowSystemValue), texts.translate(l10n::followSystem), std::nullopt, std::nullopt},
        {QStringLiteral("en_US"), QStringLiteral("English"), std::nullopt, std::nullopt},
        {QStringLiteral("zh_CN"), QStringLiteral("简体中文"), std::nullopt, std::nullopt},
        {QStringLiteral("zh_TW"), QStringLiteral("繁體中文"), std::nullopt, std::nullopt},
    };
    language.onChanged = [this](const QVariant& value) { _onLanguageChosen(value); };
    language_->setOptions(language);

    ElegantDropdownButtonOptions theme;
    theme.value = themeValue(_currentThemeMode);
    theme.items = {
        {themeValue(ThemeMode::system), texts.translate(l10n::followSystem), std::nullopt, std::nullopt},
        {themeValue(ThemeMode::light), texts.translate(l10n::lightMode), std::nullopt, std::nullopt},
        {themeValue(ThemeMode::dark), texts.translate(l10n::darkMode), std::nullopt, std::nullopt},
    };
    theme.onChanged = [this](const QVariant& value) {
        // An empty answer means no mode was picked. It is dropped here so that fromText() does not
        // turn it into a mode that would then be applied and stored.
        const QString text = value.toString();
        if (text.isEmpty())
            return;
        runDetached(_changeThemeMode(ThemeManager::fromText(text)),
                    QStringLiteral("SettingsScreen: Changing the theme failed"));
    };
    theme_->setOptions(theme);

    screenshotAutoSaveSwitch_->setChecked(screenshotAutoSave_);
    // The path is set whether or not the row is visible, so the right folder is already there when
    // the row fades in.
    screenshotFolderRow_->setPath(screenshotFolder_);
    screenshotFolderRow_->setShown(screenshotAutoSave_);
    recordingAutoSaveSwitch_->setChecked(recordingAutoSave_);
    recordingFolderRow_->setPath(recordingFolder_);
    recordingFolderRow_->setShown(recordingAutoSave_);
    // Sent last, when the controls above have taken on the current state.
    emit rebuilt();
}

// Accessible names are copied from labels and tooltips set just before, so each text has to be
// assigned ahead of the name that reads it.
void SettingsScreen::retranslate()
{
    const Localization texts = Localization::of(this);
    const QString settings = texts.translate(l10n::settings);
    title_->setText(settings);
    back_->setToolTip(texts.translate(l10n::back));
    // The back button has only an icon, so its tooltip also serves as the name for screen readers.
    back_->setAccessibleName(back_->toolTip());
    languageTitle_->setText(texts.translate(l10n::language));
    language_->dropdown()->setAccessibleName(languageTitle_->text());
    themeTitle_->setText(texts.translate(l10n::theme));
    theme_->dropdown()->setAccessibleName(themeTitle_->text());
    screenshotTitle_->setText(texts.translate(l10n::screenshotSettings));
    recordingTitle_->setText(texts.translate(l10n::recordingSettings));
    autoCopyLabel_->setText(texts.translate(l10n::autoCopyToClipboard));
    autoCopy_->setAccessibleName(autoCopyLabel_->text());
    const QString autoSave = texts.translate(l10n::autoSaveToFile);
    screenshotAutoSaveLabel_->setText(autoSave);
    // Both auto-save switches carry the same visible label. The section title in front, in the
    // form "title: label", lets a screen reader tell them apart.
    screenshotAutoSaveSwitch_->setAccessibleName(screenshotTitle_->text() + QStringLiteral(": ") + autoSave);
    recordingAutoSaveLabel_->setText(autoSave);
    recordingAutoSaveSwitch_->setAccessibleName(recordingTitle_->text() + QStringLiteral(": ") + autoSave);
    const QString savePath = texts.translate(l10n::defaultSavePath);
    const QString chooseFolder = texts.translate(l10n::chooseFolder);
    screenshotFolderRow_->retranslate(savePath, chooseFolder);
    recordingFolderRow_->retranslate(savePath, chooseFolder);
    shortcutsTitle_->setText(texts.translate(l10n::keyboardShortcuts));
    shortcutsPanel_->retranslate(texts, hotkeys_.reason);
    developerTitle_->setText(texts.translate(l10n::developerOptions));
    developerWarning_->setText(texts.translate(l10n::developerOptionsWarning));
    clearData_->setText(texts.translate(l10n::clearAppPreferences));
    clearData_->setAccessibleName(clearData_->text());
    // The dropdown entries contain translated texts too, and they are made in rebuild().
    rebuild();
}

void SettingsScreen::goBack()
{
    // Does nothing when the page is not inside a page stack.
    if (PageStack* pages = PageStack::of(this))
        pages->pop();
}

void SettingsScreen::showSuccess(const QString& text)
{
    // Without a notice bar above the page the message is dropped; the change it reports has
    // already been made.
    if (NoticeBar* notices = NoticeBar::of(this))
        notices->showNotice(Notice{text, NoticeKind::success});
}

void SettingsScreen::changeEvent(QEvent* event)
{
    // Changes the texts in place, so the loaded values and the scroll position are kept.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool SettingsScreen::event(QEvent* event)
{
    // Placed under the root: its texts are now reachable.
    if (event->type() == QEvent::ParentChange)
        retranslate();
    return QWidget::event(event);
}

void SettingsScreen::keyPressEvent(QKeyEvent* event)
{
    // Reaches the page only when no control wanted it (an open menu closes first).
    if (event->key() == Qt::Key_Escape) {
        // Returning without calling the base class leaves the event accepted, so Escape does not
        // travel on to the parent widgets. Other keys go to the base class, which lets them pass
        // upwards.
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is looked up at each paint, so a repaint is enough to show a changed theme.
    p.fillRect(rect(), ThemeData::of(this).windowBackground);
}

}  // namespace kestrum::app
