/*
 * Lists the screens a recording can cover and reshapes the host's interactive picks for the rest
 * of the app. A listing tries the host's displays first, then the display enumerator, then fixed
 * placeholder screens, and getPrimaryScreen picks from whatever that chain returned. The three
 * pick methods share one pattern: await the host, check that the pick is of the expected type, and
 * build the result. Exceptions are caught in each coroutine and logged, so callers see a list or
 * an empty optional instead of an error. The coroutines are members that use this object's
 * references, so it must stay alive until their tasks have finished.
 */
#include "features/recording/services/screen_service.h"

#include "channel/contracts/screen_capture_contract.h"
#include "core/services/service_error.h"
#include "features/recording/services/screen_capture_service.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace kestrum::app {

namespace {

QString errorText(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null for other exception types, which then fall
    // through to what(), read as UTF-8.
    if (const auto* service = dynamic_cast<const ServiceError*>(&e))
        return service->message();
    return QString::fromUtf8(e.what());
}

// An absent identifier becomes an invalid QVariant, so the key stays in the map with a null value
// and readers can tell it from identifier 0.
QVariant optionalId(const std::optional<int64_t>& id)
{
    return id ? QVariant(static_cast<qlonglong>(*id)) : QVariant();
}

}  // namespace

DisplayEnumerator DisplayEnumerator::fromQScreens()
{
    // Captures nothing, so both functions below can hold their own copy and the enumerator may be
    // copied and kept after this call. Screens are queried at call time, not here, so later
    // display changes are picked up.
    const auto describe = [](const QScreen* screen) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
        EnumeratedDisplay display;
        display.id = screen->name();
        // With neither a manufacturer nor a model only the space is left, and trimming makes the
        // name empty. _fallbackScreens relies on that to put "Display " and the identifier in its
        // place.
        display.name = (screen->manufacturer() + QLatin1Char(' ') + screen->model()).trimmed();
        display.size = screen->geometry().size();
        // With the primary screen at (0, 0), a second screen at (1920, 0) whose top 30 pixels are
        // taken by a panel gives (1920, 30).
        display.visiblePosition = QPointF(screen->availableGeometry().topLeft() - origin);
        return display;
    };
    DisplayEnumerator enumerator;
    enumerator.allDisplays = [describe] {
        QList<EnumeratedDisplay> displays;
        for (const QScreen* screen : QGuiApplication::screens())
            displays.append(describe(screen));
        return displays;
    };
    enumerator.primaryDisplay = [describe] {
        const QScreen* primary = QGuiApplication::primaryScreen();
        // describe dereferences its argument, so a missing primary has to end here;
        // _fallbackScreens turns the exception into the placeholder list.
        if (!primary)
            throw ServiceError(QStringLiteral("no primary display"));
        return describe(primary);
    };
    return enumerator;
}

// Keeps a reference to the capture service, which must outlive this object, and takes over the
// enumerator, so tests or callers can supply their own functions.
ScreenService::ScreenService(ScreenCaptureService& captureService, DisplayEnumerator enumerator)
    : captureService_(captureService), enumerator_(std::move(enumerator))
{
}

// The first entry is the primary one; getPrimaryScreen depends on this when it takes the first
// placeholder after an error.
QList<ScreenInfo> ScreenService::_getMockScreens()
{
    return {
        {1, QStringLiteral("[Mock] Main Display"), 1920, 1080, 0, 0, true},
        {2, QStringLiteral("[Mock] Secondary Display"), 1600, 900, 1920, 100, false},
        {3, QStringLiteral("[Mock] Laptop Built-in Display"), 2560, 1600, -2560, 200, false},
    };
}

int64_t ScreenService::hashDisplayId(const QString& id)
{
    // FNV-1a over the UTF-8 text: the same number in every run.
    uint32_t hash = 2166136261u;
    for (const char c : id.toUtf8()) {
        // The cast keeps bytes above 127 from being sign-extended, which would flip the upper 24
        // bits of the hash and make the result depend on whether char is signed.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    // The 32-bit value widens without a sign, so identifiers lie between 0 and 4294967295. The
    // text "a", for example, gives 3826002220, which would be negative as a 32-bit signed integer.
    return hash;
}

// Both enumerator calls come before any screen is added, and a failure in either one discards the
// whole result in favour of the placeholders. A real list is therefore never mixed with
// placeholder entries.
QList<ScreenInfo> ScreenService::_fallbackScreens()
{
    QList<ScreenInfo> screens;
    try {
        const QList<EnumeratedDisplay> displays = enumerator_.allDisplays();
        const EnumeratedDisplay primary = enumerator_.primaryDisplay();
        for (const EnumeratedDisplay& d : displays) {
            const QPointF position = d.visiblePosition.value_or(QPointF());
            // The enumerator identifies displays by text, while ScreenInfo needs an integer, hence
            // the hash. The primary is found by comparing the original texts, not the hashes.
            screens.append({hashDisplayId(d.id), d.name.isEmpty() ? QStringLiteral("Display ") + d.id : d.name,
                            d.size.width(), d.size.height(), position.x(), position.y(), d.id == primary.id});
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in fallback screen retrieval: ") + errorText(e);
        return _getMockScreens();
    }
    return screens;
}

QCoro::Task<QList<ScreenInfo>> ScreenService::getAvailableScreens()
{
    QList<ScreenInfo> screens;
    bool fallBack = false;
    try {
        // The inner try covers only the host, so its failure leads to the enumerator; the outer
        // one catches what goes wrong after that and ends with the placeholders.
        try {
            auto fetch = captureService_.getDisplays();
            const QList<DisplayInfo> displays = co_await fetch;
            if (displays.isEmpty()) {
                qInfo("ScreenService: the host found no displays; using the platform's display enumerator instead");
                fallBack = true;
            }
            for (const DisplayInfo& d : displays) {
                const QString name = d.name.isEmpty() ? QStringLiteral("Display ") + QString::number(d.displayId)
                                                      : d.name;
                // Host displays are entered at (0, 0) and as not primary, so for such a list
                // getPrimaryScreen answers with its first entry.
                screens.append({d.displayId, name, d.width, d.height, 0, 0, false});
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Error getting macOS screens from ScreenCaptureKit: ") + errorText(e);
            fallBack = true;
        }
        if (fallBack)
            screens = _fallbackScreens();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error getting screens: ") + errorText(e);
        screens = _getMockScreens();
    }
    co_return screens;
}

QCoro::Task<std::optional<ScreenInfo>> ScreenService::getPrimaryScreen()
{
    std::optional<ScreenInfo> primary;
    try {
        auto list = getAvailableScreens();
        const QList<ScreenInfo> screens = co_await list;
        if (!screens.isEmpty()) {
            const auto found = std::find_if(screens.cbegin(), screens.cend(),
                                            [](const ScreenInfo& s) { return s.isPrimary; });
            primary = found != screens.cend() ? *found : screens.constFirst();
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error getting primary screen: ") + errorText(e);
        primary = _getMockScreens().constFirst();
    }
    co_return primary;
}

QCoro::Task<std::optional<ScreenInfo>> ScreenService::selectScreenInteractively()
{
    std::optional<ScreenInfo> screen;
    try {
        auto pick = captureService_.selectDisplayInteractively();
        const std::optional<InteractiveSelection> selection = co_await pick;
        if (selection && selection->type == contracts::screen_capture::selection_type::display) {
            // The exception is caught just below, so a display pick without an identifier is
            // logged and answered with none, whereas a pick of another type gives none without a
            // log line.
            if (!selection->displayId)
                throw ServiceError(QStringLiteral("the selection has no display identifier"));
            screen = ScreenInfo{*selection->displayId, selection->name, selection->width, selection->height,
                                selection->x,          selection->y,    false};
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in interactive screen selection: ") + errorText(e);
        screen.reset();
    }
    co_return screen;
}

QCoro::Task<std::optional<QVariantMap>> ScreenService::selectWindowInteractively()
{
    std::optional<QVariantMap> window;
    try {
        auto pick = captureService_.selectWindowInteractively();
        const std::optional<InteractiveSelection> selection = co_await pick;
        // Unlike the display pick, a window pick without an identifier is still returned, with
        // "windowId" null; the caller has to check for that.
        if (selection && selection->type == contracts::screen_capture::selection_type::window) {
            window = QVariantMap{
                {QStringLiteral("windowId"), optionalId(selection->windowId)},
                {QStringLiteral("name"), selection->name},
                {QStringLiteral("x"), selection->x},
                {QStringLiteral("y"), selection->y},
                {QStringLiteral("width"), selection->width},
                {QStringLiteral("height"), selection->height},
            };
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in interactive window selection: ") + errorText(e);
        window.reset();
    }
    co_return window;
}

QCoro::Task<std::optional<QVariantMap>> ScreenService::selectAreaInteractively()
{
    std::optional<QVariantMap> area;
    try {
        auto pick = captureService_.selectAreaInteractively();
        const std::optional<InteractiveSelection> selection = co_await pick;
        // The area keeps the identifier of its display beside the rectangle, null when the host
        // gave none.
        if (selection && selection->type == contracts::screen_capture::selection_type::area) {
            area = QVariantMap{
                {QStringLiteral("displayId"), optionalId(selection->displayId)},
                {QStringLiteral("x"), selection->x},
                {QStringLiteral("y"), selection->y},
                {QStringLiteral("width"), selection->width},
                {QStringLiteral("height"), selection->height},
            };
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in interactive area selection: ") + errorText(e);
        area.reset();
    }
    co_return area;
}

}  // namespace kestrum::app
