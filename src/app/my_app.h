#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/localization.h"
#include "core/theme/theme_data.h"
#include "core/theme/theme_manager.h"
#include "features/dashboard/dashboard_handlers.h"
#include "features/dashboard/notices/notice_bar.h"
#include "features/settings/app_root_scope.h"

#include <QCoroTask>
#include <QPointer>
#include <QTranslator>
#include <QVariantAnimation>
#include <QWidget>

namespace kestrum::app {

class DashboardScreen;
class PageStack;

// The main window's root. It holds the theme mode and the locale of the whole
// application, hands every screen its theme, string table and notice bar, and
// shows the dashboard as its home page.
//
// It starts in system theme and en_US, and switches when the saved values
// have been read.
class MyApp : public QWidget, public LocalizationScope, public ThemeScope, public NoticeScope, public AppRootScope {
    Q_OBJECT
public:
    static constexpr int kThemeAnimationMs = 200;

    explicit MyApp(DashboardServices services = defaultDashboardServices(), QWidget* parent = nullptr);
    ~MyApp() override;

    // The root above context, or nullptr (an overlay window has none).
    static MyApp* of(const QWidget* context);

    void setThemeMode(ThemeMode mode) override;
    void setLocale(const AppLocale& locale) override;
    QCoro::Task<> resetAppState() override;

    ThemeMode themeMode() const { return themeMode_; }
    const AppLocale& appLocale() const { return locale_; }
    // The theme that the application moves to (the colours on screen reach it
    // at the end of the transition).
    const ThemeData& targetTheme() const { return themeTo_; }
    bool isThemeTransitionRunning() const { return themeAnimation_.state() == QAbstractAnimation::Running; }

    const Localization& localization() const override { return localization_; }
    const ThemeData& themeData() const override { return theme_; }
    NoticeBar* noticeBar() const override { return notices_; }

    PageStack* pages() const { return pages_; }
    DashboardScreen* dashboard() const;

signals:
    void themeChanged();
    void localeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _loadSavedTheme();
    QCoro::Task<> _loadSavedLocale();
    QCoro::Task<> loadLocalization(AppLocale locale);
    void followThemeMode();
    void applyTheme(const ThemeData& theme);
    void applyLocalization(const AppLocale& locale, Localization localization);

    ThemeMode themeMode_ = ThemeMode::system;
    AppLocale locale_ = AppLocale::enUS();
    LocalizationDelegate delegate_;
    Localization localization_;
    ThemeData theme_;
    ThemeData themeFrom_;
    ThemeData themeTo_;
    QVariantAnimation themeAnimation_;
    QTranslator toolkitTexts_;
    bool toolkitTextsInstalled_ = false;

    PageStack* pages_;
    QPointer<DashboardScreen> dashboard_;
    NoticeBar* notices_;
};

}  // namespace kestrum::app
