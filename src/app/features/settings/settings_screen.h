#pragma once

#include "core/localization/app_locale.h"
#include "core/theme/theme_manager.h"
#include "platform/hotkeys/hotkey_registrar.h"

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace kestrum::app {

class ElegantDropdown;
class ElegantDropdownButton;
class FilePathService;
class IconButton;
class IconTextButton;
class KeyboardShortcutsPanel;
class SaveFolderRow;
class ToggleSwitch;

// The settings page the dashboard opens over itself: language and theme (both
// take effect at once through the application root), automatic saving of
// screenshots and recordings with their folders, and wiping every stored
// preference. Every change is written at once; it is created afresh and loads
// everything each time it is opened. Where the desktop gives Kestrum no
// global keys, it also lists the commands to bind in the desktop's settings.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 600;

    // With the hotkey service's answer for this session.
    explicit SettingsScreen(QWidget* parent = nullptr);
    explicit SettingsScreen(platform::HotkeyRegistrar::Availability hotkeys, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    const AppLocale& currentLocale() const { return _currentLocale; }
    ThemeMode currentThemeMode() const { return _currentThemeMode; }
    bool followsSystemLocale() const { return followingSystem_; }
    bool screenshotAutoSave() const { return screenshotAutoSave_; }
    bool recordingAutoSave() const { return recordingAutoSave_; }
    const QString& screenshotFolder() const { return screenshotFolder_; }
    const QString& recordingFolder() const { return recordingFolder_; }
    // How many of the four loads have finished since the page opened (or was cleared).
    int loadsFinished() const { return loadsFinished_; }

    IconButton* backButton() const { return back_; }
    ElegantDropdown* languageDropdown() const;
    ElegantDropdown* themeDropdown() const;
    ToggleSwitch* autoCopySwitch() const { return autoCopy_; }
    ToggleSwitch* screenshotAutoSaveSwitch() const { return screenshotAutoSaveSwitch_; }
    ToggleSwitch* recordingAutoSaveSwitch() const { return recordingAutoSaveSwitch_; }
    SaveFolderRow* screenshotFolderRow() const { return screenshotFolderRow_; }
    SaveFolderRow* recordingFolderRow() const { return recordingFolderRow_; }
    IconTextButton* clearDataButton() const { return clearData_; }
    // The "Keyboard shortcuts" section: its title and its panel, hidden
    // where global hotkeys are available.
    QLabel* shortcutsTitle() const { return shortcutsTitle_; }
    KeyboardShortcutsPanel* shortcutsPanel() const { return shortcutsPanel_; }
    QWidget* column() const { return column_; }
    QScrollArea* scrollArea() const { return scroll_; }

    QCoro::Task<> _loadLocale();
    QCoro::Task<> _loadThemeMode();
    QCoro::Task<> _loadScreenshotSettings();
    QCoro::Task<> _loadRecordingSettings();
    // An answer of the language list ("system", "zh_TW"); anything else is ignored.
    void _onLanguageChosen(const QVariant& answer);
    // No locale: follow the system.
    QCoro::Task<> _changeLocale(std::optional<AppLocale> locale);
    QCoro::Task<> _changeThemeMode(ThemeMode mode);
    QCoro::Task<> _toggleAutoSaveScreenshot(bool value);
    QCoro::Task<> _toggleAutoSaveRecording(bool value);
    QCoro::Task<> _chooseScreenshotSaveFolder();
    QCoro::Task<> _chooseRecordingSaveFolder();
    QCoro::Task<> _showClearDataConfirmation();

signals:
    // Something the page shows has changed.
    void rebuilt();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startLoading();
    void rebuild();
    void retranslate();
    void goBack();
    void showSuccess(const QString& text);

    AppLocale _currentLocale;
    ThemeMode _currentThemeMode = ThemeMode::system;
    bool followingSystem_ = true;
    bool screenshotAutoSave_ = false;
    QString screenshotFolder_;
    bool recordingAutoSave_ = false;
    QString recordingFolder_;
    int loadsFinished_ = 0;
    FilePathService& _filePathService;

    IconButton* back_;
    QLabel* title_;
    QScrollArea* scroll_;
    QWidget* column_;
    QLabel* languageTitle_;
    ElegantDropdownButton* language_;
    QLabel* themeTitle_;
    ElegantDropdownButton* theme_;
    QLabel* screenshotTitle_;
    QLabel* autoCopyLabel_;
    ToggleSwitch* autoCopy_;
    QLabel* screenshotAutoSaveLabel_;
    ToggleSwitch* screenshotAutoSaveSwitch_;
    SaveFolderRow* screenshotFolderRow_;
    QLabel* recordingTitle_;
    QLabel* recordingAutoSaveLabel_;
    ToggleSwitch* recordingAutoSaveSwitch_;
    SaveFolderRow* recordingFolderRow_;
    platform::HotkeyRegistrar::Availability hotkeys_;
    QLabel* shortcutsTitle_;
    QWidget* shortcutsCard_;
    KeyboardShortcutsPanel* shortcutsPanel_;
    QLabel* developerTitle_;
    QLabel* developerWarningIcon_;
    QLabel* developerWarning_;
    IconTextButton* clearData_;
};

}  // namespace kestrum::app
