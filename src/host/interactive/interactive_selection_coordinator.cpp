/*
 * Serialises selections: a new request first ends the running one, then starts a fresh session
 * from the factory. Each request lives in a shared object whose handler is emptied by whoever
 * answers it, which is how a handler can't run twice even when a session's completion and
 * endSelection() both reach it. A generation number makes delayed starts stale. Normal results go
 * through the event loop, while superseded or ended requests are answered directly.
 */
#include "host/interactive/interactive_selection_coordinator.h"

#include "host/interactive/interactive_screen_selector.h"
#include "host/interactive/selection_log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kestrum::host {

InteractiveSelectionCoordinator::InteractiveSelectionCoordinator(QObject* parent)
    : InteractiveSelectionCoordinator([] { return std::make_shared<InteractiveScreenSelector>(); }, parent)
{
}

InteractiveSelectionCoordinator::InteractiveSelectionCoordinator(SessionFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory))
{
    // Closing the main window quits even while a selection runs: its overlays
    // go and whoever waits for it hears that nothing was picked.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &InteractiveSelectionCoordinator::endSelection);
}

InteractiveSelectionCoordinator::~InteractiveSelectionCoordinator()
{
    // Whoever still waits hears that nothing was picked.
    if (selector_)
        selector_->forceCleanup();
    // If the cleanup above has already run the session's completion, the handler was taken there
    // and this finds it empty.
    if (current_) {
        if (auto handler = std::exchange(current_->handler, {}))
            handler({});
    }
}

void InteractiveSelectionCoordinator::startSelection(SelectionMode mode, CaptureMode captureMode, Completion completion)
{
    // Both entry points share one path; this one simply drops the backdrop from the outcome.
    startSelectionWithBackdrop(mode, captureMode,
                               [completion = std::move(completion)](Outcome outcome) {
                                   completion(std::move(outcome.selection));
                               });
}

void InteractiveSelectionCoordinator::startSelectionWithBackdrop(SelectionMode mode, CaptureMode captureMode,
                                                                 OutcomeHandler handler)
{
    auto request = std::make_shared<Request>(Request{std::move(handler)});
    // Read before superseding, because endSelection() clears the very state that isSelecting()
    // looks at.
    const bool running = isSelecting();
    if (running)
        supersedeRunning(mode);
    current_ = request;
    if (running && mode == SelectionMode::area) {
        // Let the old overlays disappear before the area overlays grab the screens.
        delayedStart_ = true;
        // The timer keeps this number and starts only if it is still current. For example, if it
        // is 3 here and another request or endSelection() raises it to 4 within the delay, the
        // timer does nothing.
        const quint64 generation = ++generation_;
        QPointer<InteractiveSelectionCoordinator> self(this);
        QTimer::singleShot(kAreaRestartDelayMs, this, [self, generation, mode, captureMode, request] {
            if (!self || self->generation_ != generation)
                return;
            self->delayedStart_ = false;
            self->begin(mode, captureMode, request);
        });
        return;
    }
    begin(mode, captureMode, request);
}

void InteractiveSelectionCoordinator::supersedeRunning(SelectionMode newMode)
{
    printLine(selectionModeName(newMode) + QStringLiteral(" selection already in progress, cancelling existing selection"));
    endSelection();
}

void InteractiveSelectionCoordinator::endSelection()
{
    ++generation_;  // a delayed start that is still waiting never happens
    delayedStart_ = false;
    // The member is emptied before the call, so anything that re-enters during the cleanup no
    // longer finds the old session.
    if (auto old = std::exchange(selector_, nullptr))
        old->forceCleanup();
    if (auto old = std::exchange(current_, nullptr)) {
        if (auto handler = std::exchange(old->handler, {}))
            handler({});
    }
}

void InteractiveSelectionCoordinator::begin(SelectionMode mode, CaptureMode captureMode,
                                            std::shared_ptr<Request> request)
{
    ++generation_;
    auto session = factory_();
    // Stored before the session starts, so isSelecting() is already true while it starts and a
    // completion that comes early can still be matched to it.
    selector_ = session;
    // Weak because the session may keep the completion: a strong pointer inside it would make the
    // session own itself and never be freed.
    std::weak_ptr<SelectionSession> weakSession = session;
    QPointer<InteractiveSelectionCoordinator> self(this);
    session->startInteractiveSelection(
        mode, captureMode, [self, request, weakSession](std::optional<InteractiveSelection> selection) {
            // The first answer takes the handler. A completion that arrives after endSelection()
            // has answered finds it empty and stops.
            auto handler = std::exchange(request->handler, {});
            if (!handler)
                return;
            // Fetched now rather than in the queued call, since the session may be gone by then;
            // the shared pointer keeps the pictures alive.
            std::shared_ptr<ScreenBackdrop> backdrop;
            if (auto s = weakSession.lock())
                backdrop = s->backdrop();
            // Never inside the selector's own call: it still has overlays to close.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, request, weakSession, selection, backdrop, handler = std::move(handler)] {
                    // Queued on the application object, not on the coordinator, so the outcome is
                    // still delivered if the coordinator is destroyed in between.
                    if (selection)
                        printLine(QStringLiteral("Interactive selection completed: ") + selection->description());
                    Outcome outcome{selection, backdrop};
                    handler(std::move(outcome));
                    // The handler is free to delete the coordinator, so no member may be touched
                    // before this check.
                    if (!self)
                        return;
                    // Only this request's own selector: a newer one may run by now.
                    if (self->selector_ && self->selector_ == weakSession.lock())
                        self->selector_.reset();
                    // The handler may also have started another selection; current_ then belongs
                    // to that request and must stay.
                    if (self->current_ == request)
                        self->current_.reset();
                },
                Qt::QueuedConnection);
        });
}

}  // namespace kestrum::host
