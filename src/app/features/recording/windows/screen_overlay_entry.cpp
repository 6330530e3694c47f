/*
 * Runs one secondary overlay window: it rebuilds the screen from the window's arguments, hosts the
 * overlay widget and passes messages both ways. argumentsFor writes the arguments that
 * _parseParams later reads, so the keys in the two must agree. Incoming "updateActiveState" calls
 * change the overlay's active state, and a click travels from the overlay through
 * _handleScreenSelected to the main window as "screenSelected". A negative window identifier means
 * no method handler is registered, and the destructor follows the same rule.
 */
#include "features/recording/windows/screen_overlay_entry.h"

#include "core/services/detached_task.h"
#include "core/services/multi_window.h"
#include "core/theme/theme_manager.h"
#include "features/recording/windows/screen_overlay_window.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrum::app {

namespace {

// Both parameters are taken by value because the coroutine keeps them across the await, by which
// time the entry that started it may have been destroyed.
QCoro::Task<> sendSelection(int64_t from, QVariantMap screen)
{
    channel::ValueMap map;
    // Each value is converted to a fixed type, so the receiver gets an integer identifier and
    // floating-point geometry however the QVariants held them.
    map.insert(QStringLiteral("id"), static_cast<int64_t>(screen.value(QStringLiteral("id")).toLongLong()));
    map.insert(QStringLiteral("name"), screen.value(QStringLiteral("name")).toString());
    for (const char* key : {"width", "height", "x", "y"})
        map.insert(QString::fromLatin1(key), screen.value(QString::fromLatin1(key)).toDouble());
    map.insert(QStringLiteral("isPrimary"), screen.value(QStringLiteral("isPrimary")).toBool());
    const channel::MethodResponse response = co_await MultiWindow::instance().invokeMethod(
        MultiWindow::kMainWindowId, QStringLiteral("screenSelected"), map);
    if (!response.isSuccess())
        qInfo().noquote() << QStringLiteral("ScreenOverlayEntry: window %1 sent screenSelected: %2")
                                 .arg(from)
                                 .arg(response.describe());
}

// The screen whose area holds most of frame, for the backdrop.
QScreen* screenUnder(const QRect& frame)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(frame);
        // Disjoint rectangles intersect to a null one with area 0, which never beats the initial
        // 0, so a frame outside all screens gives null. A 1920x1080 frame starting at x 1800
        // covers 129600 pixels of a 1920-wide first screen and 1944000 of an equal one to its
        // right, so the second wins. On a tie the earlier screen stays.
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

ScreenOverlayEntry::ScreenOverlayEntry(QVariantMap arguments, int64_t windowId, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)), windowId_(windowId)
{
    setObjectName(QStringLiteral("ScreenOverlayEntry"));
    // Must come before the overlay is built, since its constructor receives the parsed screen and
    // active flag.
    _parseParams();
    _setupMethodHandler();

    setPalette(themeData().palette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback holds a plain this; the overlay is a child of this widget and is destroyed with
    // it.
    overlay_ = new ScreenOverlayWindow(_screen, _isActive, [this] { _handleScreenSelected(); }, this);
    layout->addWidget(overlay_);

    // What the screen shows now, painted under the dimming: without a
    // compositing manager a window cannot be see-through.
    const QRect frame = frameFor(_screen);
    if (QScreen* screen = screenUnder(frame)) {
        // Grabbing with window 0 counts from the screen's own corner, so the global frame is
        // shifted: a frame at (1920, 100) on a screen at (1920, 0) is grabbed from (0, 100). The
        // grab happens in the constructor, while this widget is not yet shown and cannot appear in
        // its own backdrop.
        const QRect local = frame.translated(-screen->geometry().topLeft());
        overlay_->setBackdrop(screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()));
    }
}

ScreenOverlayEntry::~ScreenOverlayEntry()
{
    // Replaces the registered handler with an empty one, so the window's identifier no longer
    // leads to this entry.
    if (windowId_ >= 0)
        MultiWindow::instance().setMethodHandler(windowId_, {});
}

const ThemeData& ScreenOverlayEntry::themeData() const { return ThemeManager::darkTheme(); }

void ScreenOverlayEntry::_parseParams()
{
    const QVariant screenArgument = arguments_.value(QStringLiteral("screen"));
    // Only a warning: toMap() then gives an empty map and every field below takes its default,
    // such as identifier 0 and a size of 0 by 0.
    if (screenArgument.typeId() != QMetaType::QVariantMap)
        qWarning() << "ScreenOverlayEntry: the window's arguments name no screen";
    const QVariantMap screen = screenArgument.toMap();
    // Numbers are taken whether or not they were written with a decimal point.
    _screen.id = screen.value(QStringLiteral("id")).toLongLong();
    _screen.name = screen.value(QStringLiteral("name")).toString();
    _screen.width = screen.value(QStringLiteral("width")).toDouble();
    _screen.height = screen.value(QStringLiteral("height")).toDouble();
    _screen.x = screen.value(QStringLiteral("x")).toDouble();
    _screen.y = screen.value(QStringLiteral("y")).toDouble();
    _screen.isPrimary = screen.value(QStringLiteral("isPrimary")).toBool();
    _isActive = arguments_.value(QStringLiteral("isActive")).toBool();
}

void ScreenOverlayEntry::_setupMethodHandler()
{
    if (windowId_ < 0)
        return;
    // The handler is stored outside this object and may outlive it, so it holds a guarded pointer
    // that turns null on destruction. The call is answered in either case, so the sender is not
    // left waiting.
    QPointer<ScreenOverlayEntry> self(this);
    MultiWindow::instance().setMethodHandler(
        windowId_, [self](const channel::MethodCall& call, channel::MethodResult result) {
            if (call.method != QLatin1String("updateActiveState")) {
                result.success(QStringLiteral("unknown method"));
                return;
            }
            if (self) {
                const channel::Value& active = call.arguments.map().value(QStringLiteral("activeScreenId"));
                // The message names the active screen, not this window's state: with 7 sent, the
                // entry for screen 7 lights up and the one for screen 8 dims. Comparing optionals
                // makes a missing integer count as no match.
                const bool isActive = active.integer() == std::optional<int64_t>(self->_screen.id);
                self->_isActive = isActive;
                self->overlay_->setActive(isActive);
            }
            result.success(QStringLiteral("updated"));
        });
}

void ScreenOverlayEntry::_handleScreenSelected()
{
    runDetached(sendSelection(windowId_, screenMap(_screen)),
                QStringLiteral("ScreenOverlayEntry: Sending the selected screen failed"));
}

QVariantMap ScreenOverlayEntry::screenMap(const ScreenInfo& screen)
{
    // The cast picks a type QVariant has a constructor for; int64_t is long on some platforms,
    // which would be ambiguous.
    return {{QStringLiteral("id"), static_cast<qlonglong>(screen.id)},
            {QStringLiteral("name"), screen.name},
            {QStringLiteral("width"), screen.width},
            {QStringLiteral("height"), screen.height},
            {QStringLiteral("x"), screen.x},
            {QStringLiteral("y"), screen.y},
            {QStringLiteral("isPrimary"), screen.isPrimary}};
}

QJsonObject ScreenOverlayEntry::argumentsFor(const ScreenInfo& screen, bool isActive)
{
    return {{QStringLiteral("screen"), QJsonObject::fromVariantMap(screenMap(screen))},
            {QStringLiteral("isActive"), isActive}};
}

QRect ScreenOverlayEntry::frameFor(const ScreenInfo& screen)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    // Undoes the subtraction in screenInfoOf. With the primary screen at (2560, 0), a screen
    // stored at (-2560, 200) goes to (0, 200).
    return QRect(origin + QPoint(qRound(screen.x), qRound(screen.y)),
                 QSize(qRound(screen.width), qRound(screen.height)));
}

}  // namespace kestrum::app
