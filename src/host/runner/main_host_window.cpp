#include "host/runner/main_host_window.h"

#include "app/engine_view.h"
#include "channel/plugin_registry.h"
#include "host/runner/generated_plugin_registrant.h"
#include "host/runner/window_placement.h"
#include "app/core/services/preference_keys.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace kestrum::host {

namespace {

// Room for the window manager's title bar above the client area.
constexpr int kTitleBarAllowance = 40;

QRect initialGeometry(QSize preferred, QSize minimum)
{
    QList<QRect> monitors;
    int primary = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = int(monitors.size());
        monitors.append(screen->availableGeometry());
    }
    // A stored value that is no rectangle (hand-edited, corrupt) counts as none.
    const QVariant stored = QSettings().value(QString::fromLatin1(app::prefs::mainWindowGeometry));
    std::optional<QRect> remembered;
    if (stored.canConvert<QRect>() && stored.toRect().isValid())
        remembered = stored.toRect();
    std::optional<QPoint> pointer;
    if (QGuiApplication::screenAt(QCursor::pos()))
        pointer = QCursor::pos();
    return mainWindowPlacement(remembered, monitors, primary, pointer, preferred, minimum, kTitleBarAllowance);
}

}  // namespace

MainHostWindow::MainHostWindow(channel::PluginRegistry& registry, QStringList engineArguments, QWidget* parent)
    : QMainWindow(parent), registry_(&registry)
{
    setWindowTitle(QStringLiteral("Kestrum"));
    setObjectName(QStringLiteral("MainHostWindow"));
    setMinimumSize(720, 480);
    setGeometry(initialGeometry(kDefaultSize, minimumSize()));

    const QRect frame = geometry();
    engineView_ = new app::EngineView(std::move(engineArguments), this);
    setCentralWidget(engineView_);
    setGeometry(frame);  // a new central widget must not change the window's size

    registerGeneratedPlugins(registry);
}

void MainHostWindow::closeEvent(QCloseEvent* event)
{
    QSettings().setValue(QString::fromLatin1(app::prefs::mainWindowGeometry), normalGeometry());
    QMainWindow::closeEvent(event);
    // The application ends with its main window, even while other windows of
    // its own (a selection's overlays) are still up: they end with it.
    if (event->isAccepted() && QGuiApplication::quitOnLastWindowClosed())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace kestrum::host
