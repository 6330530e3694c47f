#include "my_app.h"

#include "core/services/detached_task.h"
#include "core/theme/tooltip_look.h"
#include "core/widgets/accessible_controls.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/handlers/dashboard_command_handler.h"
#include "page_stack.h"

#include <QApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QSettings>
#include <QVBoxLayout>

namespace kestrum::app {

namespace {

// The locale the application can show for a wanted one: the same locale, else
// the first with the same language, else the first supported.
AppLocale resolveLocale(const AppLocale& wanted)
{
    if (AppLocale::isSupported(wanted))
        return wanted;
    for (const AppLocale& supported : AppLocale::supported()) {
        if (supported.languageCode == wanted.languageCode)
            return supported;
    }
    return AppLocale::supported().first();
}

}  // namespace

MyApp::MyApp(DashboardServices services, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QStringLiteral("Kestrum"));
    // Before any control below is asked how screen readers are to see it.
    installAccessibleControls();
    setAutoFillBackground(true);

    theme_ = themeFrom_ = themeTo_ = ThemeManager::themeFor(themeMode_, ThemeManager::systemBrightness());
    applyTheme(theme_);
    themeAnimation_.setDuration(kThemeAnimationMs);
    themeAnimation_.setStartValue(0.0);
    themeAnimation_.setEndValue(1.0);
    themeAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&themeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        applyTheme(ThemeData::lerp(themeFrom_, themeTo_, t.toReal()));
    });
    qApp->installEventFilter(this);

    // The first frame already has its texts: the table of the initial locale
    // is read right away.
    Localization initial;
    initial.loadTable(locale_);
    applyLocalization(locale_, std::move(initial));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new PageStack(this);
    layout->addWidget(pages_);
    dashboard_ = new DashboardScreen(std::move(services), pages_);
    pages_->setRoot(dashboard_);
    // The command line reaches the dashboard of the main window through this.
    new DashboardCommandHandler(dashboard_, channel::Messenger::instance(), this);
    notices_ = new NoticeBar(this);

    runDetached(_loadSavedTheme(), QStringLiteral("MyApp: Loading the theme failed"));
    runDetached(_loadSavedLocale(), QStringLiteral("MyApp: Loading the locale failed"));
}

MyApp::~MyApp()
{
    qApp->removeEventFilter(this);
    if (toolkitTextsInstalled_)
        QCoreApplication::removeTranslator(&toolkitTexts_);
}

DashboardScreen* MyApp::dashboard() const { return dashboard_; }

MyApp* MyApp::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* root = qobject_cast<MyApp*>(const_cast<QWidget*>(w)))
            return root;
    }
    return nullptr;
}

void MyApp::setThemeMode(ThemeMode mode)
{
    themeMode_ = mode;
    followThemeMode();
}

void MyApp::followThemeMode()
{
    const ThemeData& target = ThemeManager::themeFor(themeMode_, ThemeManager::systemBrightness());
    if (target == themeTo_)
        return;
    themeAnimation_.stop();
    themeFrom_ = theme_;
    themeTo_ = target;
    themeAnimation_.start();
    emit themeChanged();
}

void MyApp::applyTheme(const ThemeData& theme)
{
    theme_ = theme;
    setPalette(theme.palette());
    for (QWidget* w : QApplication::topLevelWidgets())
        styleTooltip(w, theme_, font());
    update();
}

void MyApp::setLocale(const AppLocale& locale)
{
    locale_ = resolveLocale(locale);
    runDetached(loadLocalization(locale_), QStringLiteral("MyApp: Loading the string table failed"));
}

QCoro::Task<> MyApp::loadLocalization(AppLocale locale)
{
    QPointer<MyApp> self(this);
    Localization loaded = co_await delegate_.load(locale);
    // A later switch wins over a load that finishes after it.
    if (self && self->locale_ == locale)
        self->applyLocalization(locale, std::move(loaded));
}

void MyApp::applyLocalization(const AppLocale& locale, Localization localization)
{
    localization_ = std::move(localization);
    QWidget::setLocale(locale.toQLocale());
    // The application's language for everything outside this window too: the
    // host's overlays read their texts by it, and text shaping picks the
    // glyph forms of the language's script.
    QLocale::setDefault(locale.toQLocale());
    setFont(theme_.font(locale));
    // Windows outside this one (tooltips, the host's overlays) draw with it too.
    QApplication::setFont(theme_.font(locale));
    QApplication::setFont(theme_.font(locale), "QTipLabel");

    // The toolkit's own texts (standard buttons and dialogs) follow the same locale.
    if (toolkitTextsInstalled_)
        QCoreApplication::removeTranslator(&toolkitTexts_);
    toolkitTextsInstalled_ =
        toolkitTexts_.load(QLocale(locale.name()), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(&toolkitTexts_);

    // Every screen below re-reads its texts.
    QEvent changed(QEvent::LanguageChange);
    QCoreApplication::sendEvent(this, &changed);
    emit localeChanged();
}

QCoro::Task<> MyApp::resetAppState()
{
    co_await _loadSavedTheme();
    co_await _loadSavedLocale();
}

QCoro::Task<> MyApp::_loadSavedTheme()
{
    QPointer<MyApp> self(this);
    const ThemeMode mode = co_await ThemeManager::getThemeMode();
    if (self)
        self->setThemeMode(mode);
}

QCoro::Task<> MyApp::_loadSavedLocale()
{
    QPointer<MyApp> self(this);
    const AppLocale locale = co_await Localization::getSavedLocale();
    if (self)
        self->setLocale(locale);
}

bool MyApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        styleTooltip(static_cast<QWidget*>(watched), theme_, font());
    // The desktop switched between light and dark.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && themeMode_ == ThemeMode::system)
        followThemeMode();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrum::app
