/*
 * Runs one interactive pick from start to result: it loads the window list and, where needed, a
 * picture of the screens, puts up the overlays for the chosen mode and turns a click into a
 * selection. Starting stores the completion and launches a coroutine, which shows the overlays
 * once its loads are done. Clicks, cancelling and changed monitors then end in one teardown that
 * hides the overlays at once and deletes them from a later event loop turn. The closed flag and
 * the emptied completion keep late events from reviving an ended session or reporting it twice.
 */
#include "host/interactive/interactive_screen_selector.h"

#include "host/interactive/area_selector_view.h"
#include "host/interactive/coordinate_converter.h"
#include "host/interactive/highlight_manager.h"
#include "host/interactive/instruction_helper.h"
#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/overlay_window_factory.h"
#include "host/interactive/screen_backdrop.h"
#include "host/interactive/selection_event_handler.h"
#include "host/interactive/selection_log.h"
#include "host/interactive/selection_watch.h"

#include <QTimer>

namespace kestrum::host {

std::shared_ptr<const SelectionEnvironment> InteractiveScreenSelector::defaultEnvironment()
{
    return std::make_shared<SelectionEnvironment>();
}

// A null environment is replaced by the default one, so the other methods use environment_ without
// checking it.
InteractiveScreenSelector::InteractiveScreenSelector(std::shared_ptr<const SelectionEnvironment> environment,
                                                     QObject* parent)
    : SelectionController(parent), environment_(environment ? std::move(environment) : defaultEnvironment())
{
}

InteractiveScreenSelector::~InteractiveScreenSelector()
{
    // Dropped, not called: destroying the selector reports no result. The overlays are built
    // without a parent, so they have to be taken down here; orderOut() also gives the keyboard
    // back right away, ahead of the deferred deletion.
    completion_ = {};
    for (const auto& window : std::as_const(overlayWindows_)) {
        if (window) {
            window->orderOut();
            window->deleteLater();
        }
    }
}

void InteractiveScreenSelector::startInteractiveSelection(SelectionMode mode, CaptureMode captureMode,
                                                          Completion completion)
{
    completion_ = std::move(completion);
    selectionMode_ = mode;
    captureMode_ = captureMode;
    closed_ = false;
    // Screens and compositing are read once here, and the whole session works from this snapshot.
    screens_ = environment_->screens();
    translucent_ = environment_->compositingActive();
    // The event handler receives the manager as a raw pointer, so the manager is made first. Both
    // start with empty lists, which run() and createOverlays() fill in later.
    highlightManager_ = std::make_unique<HighlightManager>(QList<QPointer<InteractiveOverlayWindow>>{}, mode);
    eventHandler_ = std::make_unique<SelectionEventHandler>(highlightManager_.get(), QList<channel::ValueMap>{}, mode,
                                                            captureMode, screens_);
    // Watching starts before loading, so a monitor change during the load already cancels; run()
    // then finds closed_ set and shows nothing.
    watchSurroundings();
    run();
}

void InteractiveScreenSelector::watchSurroundings()
{
    if (watch_)
        watch_->deleteLater();
    watch_ = new SelectionWatch(this);
    // The backdrop and every overlay were made for the monitors as they were;
    // on changed monitors they would show a squashed or misplaced picture.
    connect(watch_, &SelectionWatch::monitorsChanged, this, [this] {
        if (closed_ || !hasCompletion())
            return;
        logLine(QStringLiteral("Monitors changed during the selection; ending it with no selection"));
        cancel();
    });
    connect(watch_, &SelectionWatch::overlaysCovered, this, &InteractiveScreenSelector::raiseOverlays);
}

void InteractiveScreenSelector::raiseOverlays()
{
    if (closed_)
        return;
    // In the order they were first put in front, so their stacking among
    // themselves stays the same.
    for (const auto& window : std::as_const(overlayWindows_)) {
        // Overlays that run() has made but not yet shown are left alone.
        if (window && window->isVisible())
            window->raise();
    }
}

QCoro::Task<> InteractiveScreenSelector::run()
{
    // The selector can be destroyed while the coroutine is suspended, so this pointer is tested
    // before members are touched again.
    QPointer<InteractiveScreenSelector> self(this);
    if (!contentLoader_)
        contentLoader_ = std::make_unique<ContentLoader>(environment_);
    if (!overlayFactory_)
        overlayFactory_ = std::make_unique<OverlayWindowFactory>(this);
    // These copies live in the coroutine's frame and stay valid through both waits, whatever
    // happens to the selector.
    auto environment = environment_;
    const SelectionScreens screens = screens_;
    // Both start at once and run off this thread.
    auto contentTask = contentLoader_->loadAvailableContent(screens);
    // Without translucency the overlays show the backdrop; screenshots are always cut from it.
    const bool needBackdrop = !translucent_ || captureMode_ == CaptureMode::screenshot;
    std::optional<QCoro::Task<std::shared_ptr<ScreenBackdrop>>> backdropTask;
    // With translucency, only a screenshot takes the picture; otherwise backdrop stays null, which
    // the translucent overlays never paint.
    if (needBackdrop)
        backdropTask = environment->captureBackdrop(screens);
    // Meanwhile the screen overlays are made (hidden), which needs neither.
    if (selectionMode_ == SelectionMode::display)
        overlayWindows_ = overlayFactory_->createDisplayOverlays();
    else if (selectionMode_ == SelectionMode::area)
        overlayWindows_ = overlayFactory_->createAreaOverlays();

    std::shared_ptr<ScreenBackdrop> backdrop;
    if (backdropTask)
        backdrop = co_await *backdropTask;
    // Both loads are already under way, so waiting for them in turn costs about as long as the
    // slower one: 80 ms and 200 ms give roughly 200, not 280.
    ContentLoader::Loaded loaded = co_await contentTask;
    if (!self || self->closed_)
        co_return;
    backdrop_ = std::move(backdrop);
    if (loaded.content) {
        allWindows_ = loaded.content->windows;
        eventHandler()->setAllWindows(allWindows_);
    } else {
        // A failed load does not end the session by itself: display and area overlays already
        // exist and are still shown.
        contentError_ = loaded.error;
        logLine(QStringLiteral("Error loading content for interactive selection: ") + loaded.error);
    }
    contentLoaded_ = loaded.content.has_value();
    createOverlays();
}

void InteractiveScreenSelector::createOverlays()
{
    // Window overlays need the loaded list, which is why they could not be made ahead in run()
    // like the others.
    if (selectionMode_ == SelectionMode::window)
        overlayWindows_ = overlayFactory_->createWindowOverlays(allWindows_);
    // The picture is handed over before the overlays are shown, so that their first paint already
    // has it.
    for (const auto& window : std::as_const(overlayWindows_)) {
        if (window)
            window->setBackdrop(backdrop_);
    }
    OverlayWindowFactory::orderFront(overlayWindows_);
    highlightManager()->setOverlayWindows(overlayWindows_);
    InstructionHelper::showInstructions(selectionMode_);

    if (overlayWindows_.isEmpty()) {
        // Nothing could ever be clicked or receive Escape: end it here.
        QString why;
        // The first cause that holds is named, from the most basic on: without a screen, the state
        // of the window list explains nothing.
        if (screens_.isEmpty())
            why = QStringLiteral("there is no screen");
        else if (!contentLoaded_)
            why = QStringLiteral("the window list could not be loaded (") + contentError_ + QLatin1Char(')');
        else if (allWindows_.isEmpty())
            why = QStringLiteral("no window is listed");
        else
            why = QStringLiteral("no listed window lies on a screen");
        logLine(QStringLiteral("Interactive selection has nothing to offer: %1; ending it with no selection").arg(why));
        complete(std::nullopt);
        return;
    }
    // Emitted only when there is at least one overlay; the empty case has returned above.
    emit overlaysShown();
}

SelectionEventHandler* InteractiveScreenSelector::eventHandler()
{
    if (!eventHandler_)
        eventHandler_ = std::make_unique<SelectionEventHandler>(highlightManager(), allWindows_, selectionMode_,
                                                                captureMode_, screens_);
    return eventHandler_.get();
}

HighlightManager* InteractiveScreenSelector::highlightManager()
{
    if (!highlightManager_)
        highlightManager_ = std::make_unique<HighlightManager>(overlayWindows_, selectionMode_);
    return highlightManager_.get();
}

SelectionSession::Completion InteractiveScreenSelector::takeCompletion()
{
    // The exchange leaves the member empty before the caller runs the result, so a cancel() made
    // from inside the completion finds nothing to call a second time.
    return std::exchange(completion_, {});
}

void InteractiveScreenSelector::handleMouseClicked(const QPointF& point, const SelectionScreen& screen)
{
    // The point counts down from the screen's top-left corner, while the handler expects
    // bottom-left global points: on a 1920 by 1080 primary screen, (100, 200) becomes (100, 880).
    const QPointF global = CoordinateConverter::screenLocalToGlobal(point, screen.frame);
    std::optional<InteractiveSelection> selection;
    switch (eventHandler()->selectionMode()) {
    case SelectionMode::window:
        selection = eventHandler()->selectWindowAt(global);
        // A screen-wide overlay also hears clicks beside every window; those
        // pick nothing and end nothing.
        if (!selection)
            return;
        break;
    case SelectionMode::display:
        // Unlike in window mode, a miss is not ignored: an empty selection goes on to complete()
        // and ends the session.
        selection = eventHandler()->selectDisplayAt(global);
        break;
    case SelectionMode::area:
        break;
    }
    complete(selection);
}

void InteractiveScreenSelector::complete(std::optional<InteractiveSelection> selection)
{
    if (auto completion = takeCompletion())
        completion(std::move(selection));
    closeOverlay();
}

void InteractiveScreenSelector::cancel()
{
    clearAllSelections();
    if (auto completion = takeCompletion())
        completion(std::nullopt);
    closeOverlay();
}

void InteractiveScreenSelector::clearAllSelections()
{
    for (const auto& window : std::as_const(overlayWindows_)) {
        if (!window)
            continue;
        // The cast yields null for the views of the other modes, so only area overlays are
        // cleared.
        if (auto* view = qobject_cast<AreaSelectorView*>(window->contentView()))
            view->clearAllSelections();
    }
}

void InteractiveScreenSelector::showAreaSize(const QString& text, const QPointF& pointer)
{
    for (const auto& window : std::as_const(overlayWindows_)) {
        auto* view = window ? qobject_cast<AreaSelectorView*>(window->contentView()) : nullptr;
        if (!view)
            continue;
        // The pointer is in Qt's global coordinates. With two displays 1920 wide side by side from
        // x = 0, x = 1920 is local 1920 on the left one, outside, and local 0 on the right one,
        // inside.
        const QPointF local = view->mapFromGlobal(pointer);
        // Half-open, so that a point on a shared edge belongs to one display only.
        const bool over =
            local.x() >= 0 && local.x() < view->width() && local.y() >= 0 && local.y() < view->height();
        if (!text.isEmpty() && over)
            view->showSizeAt(text, local);
        else
            view->hideSize();
    }
}

void InteractiveScreenSelector::confirmArea()
{
    for (const auto& window : std::as_const(overlayWindows_)) {
        auto* view = window ? qobject_cast<AreaSelectorView*>(window->contentView()) : nullptr;
        // Only a finished area counts, not one still being drawn, and the first view that has one
        // is the only one confirmed.
        if (view && view->draggableSelectionView() && !view->isSelecting()) {
            view->confirmButtonClicked();
            return;
        }
    }
}

void InteractiveScreenSelector::closeOverlay()
{
    // Set first, so that a suspended run(), the monitor handler and raiseOverlays() all stop
    // acting on this session.
    closed_ = true;
    if (watch_)
        watch_->deleteLater();
    highlightManager()->removeHighlight();
    bool hidden = false;
    for (const auto& window : std::as_const(overlayWindows_)) {
        // Overlays that were never shown do not count as hidden, so ending during the load, or
        // closing a second time, emits no overlaysClosed().
        if (window && window->isVisible()) {
            window->orderOut();
            hidden = true;
        }
    }
    QPointer<InteractiveScreenSelector> self(this);
    // The list is kept until the event loop turns, because this may be running inside an overlay's
    // own mouse or key handler or a loop over overlayWindows_.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->releaseOverlays();
    });
    if (hidden)
        emit overlaysClosed();
}

void InteractiveScreenSelector::releaseOverlays()
{
    for (const auto& window : std::exchange(overlayWindows_, {})) {
        if (window)
            window->deleteLater();
    }
    highlightManager()->setOverlayWindows({});
}

void InteractiveScreenSelector::forceCleanup()
{
    printLine(QStringLiteral("Force cleaning up interactive selection"));
    clearAllSelections();
    // Emptied without being called, unlike in cancel(): whoever started the selection gets no
    // result from a forced cleanup.
    completion_ = {};
    closeOverlay();
    printLine(QStringLiteral("Interactive selection force cleaned up"));
}

}  // namespace kestrum::host
