/*
 * Turns six interactive method names into a pick on screen and then an answer. A static table says
 * what is picked and whether it serves a recording or a screenshot. A window pick first asks the
 * platform's picker whether the overlays can list windows, the desktop's chooser has to do it, or
 * no pick is possible. Recording picks answer with the selection itself, while screenshot picks go
 * on to capture what was picked on the thread pool. Outcomes from pool threads return as queued
 * calls on the application object, so those replies run on its thread.
 */
#include "host/plugins/screen_capture_interactive.h"

#include "host/capture/direct_shot.h"
#include "host/capture/last_area.h"
#include "host/capture/screenshot_manager.h"
#include "host/interactive/backdrop_capturer.h"
#include "host/interactive/interactive_screen_selector.h"
#include "host/interactive/interactive_selection_coordinator.h"
#include "host/interactive/screen_backdrop.h"
#include "host/interactive/selection_environment.h"
#include "host/plugins/selection_answer.h"
#include "platform/platform.h"
#include "platform/png_encoder.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cmath>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;
namespace contract = contracts::screen_capture;

namespace {

// One row of the dispatch table. The strings are QLatin1String views of constants, which lets the
// whole table be constexpr.
struct Method {
    QLatin1String name;
    SelectionMode mode;
    CaptureMode captureMode;
    QLatin1String noSelectionMessage;  // screenshots only
};

// handles() and handle() both search this table, so the names one accepts are the names the other
// can serve. The recording rows leave the message empty because a recording pick that ends without
// a selection answers with null, not with an error.
constexpr Method kMethods[] = {
    {contract::method::startInteractiveWindowSelection, SelectionMode::window, CaptureMode::recording, {}},
    {contract::method::startInteractiveDisplaySelection, SelectionMode::display, CaptureMode::recording, {}},
    {contract::method::startInteractiveAreaSelection, SelectionMode::area, CaptureMode::recording, {}},
    {contract::method::captureInteractiveWindow, SelectionMode::window, CaptureMode::screenshot,
     contract::message::noWindowSelected},
    {contract::method::captureInteractiveDisplay, SelectionMode::display, CaptureMode::screenshot,
     contract::message::noDisplaySelected},
    {contract::method::captureInteractiveArea, SelectionMode::area, CaptureMode::screenshot,
     contract::message::noAreaSelected},
};

// Linear search by exact name. The pointer refers to static storage, so callers may keep it; it is
// null for a name outside the table.
const Method* find(const QString& name)
{
    for (const Method& m : kMethods) {
        if (name == m.name)
            return &m;
    }
    return nullptr;
}

// The area to capture: the pick's display and frame, when the frame is finite.
std::optional<contract::CaptureAreaRequest> areaOf(const InteractiveSelection& selection)
{
    const QRectF& f = selection.frame;
    // A NaN slips through ordinary range comparisons, so each of the four numbers is tested with
    // isfinite before it becomes part of a capture rectangle. The caller answers an empty result
    // as "nothing selected".
    if (!selection.displayId || !std::isfinite(f.x()) || !std::isfinite(f.y()) || !std::isfinite(f.width())
        || !std::isfinite(f.height()))
        return std::nullopt;
    return contract::CaptureAreaRequest{*selection.displayId, f.x(), f.y(), f.width(), f.height()};
}

// Captures off the GUI thread; the reply is posted back to it.
void captureInBackground(MethodResult result, std::function<platform::Result<Value>()> work)
{
    // The task owns copies of all it needs, so the selection callback that queued it can return
    // long before the capture is done.
    QThreadPool::globalInstance()->start([result, work = std::move(work)] {
        platform::Result<Value> outcome = work();
        // The application object is the context, so the lambda runs on the thread that object
        // lives in, not on this pool thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [result, outcome] {
                if (outcome)
                    result.success(outcome.value());
                else
                    result.error(contract::error::captureError, outcome.error().message);
            },
            Qt::QueuedConnection);
    });
}

// Queued even if the caller is already on the GUI thread: a call refused inside handle() then gets
// its error once control is back in the event loop, as it would after a real pick.
void replyError(const MethodResult& result, const QString& code, const QString& message)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [result, code, message] { result.error(code, message); },
        Qt::QueuedConnection);
}

// Takes the same queued route with the code fixed to noSelection, so callers pass only the message
// for the kind of thing that was not picked.
void replyNoSelection(const MethodResult& result, const QString& message)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [result, message] { result.error(contract::error::noSelection, message); },
        Qt::QueuedConnection);
}

}  // namespace

ScreenCaptureInteractive::ScreenCaptureInteractive(std::shared_ptr<platform::Platform> platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform))
{
    // The environment is built once and captured by the factory. Each selection gets a new
    // selector, and all of them share this environment and, through it, the platform.
    auto environment = std::make_shared<SelectionEnvironment>(platform_);
    interactiveCoordinator_ = std::make_unique<InteractiveSelectionCoordinator>(
        [environment] { return std::make_shared<InteractiveScreenSelector>(environment); });
}

// Defaulted here because the header only forward-declares the coordinator, and unique_ptr needs
// the complete type to delete it.
ScreenCaptureInteractive::~ScreenCaptureInteractive() = default;

bool ScreenCaptureInteractive::handles(const QString& method)
{
    return find(method) != nullptr;
}

void ScreenCaptureInteractive::handle(const MethodCall& call, MethodResult result)
{
    const Method* method = find(call.method);
    if (!method) {
        result.notImplemented();
        return;
    }
    if (method->captureMode == CaptureMode::recording)
        startRecordingPick(call.method, std::move(result));
    else
        startScreenshotPick(call.method, std::move(result));
}

void ScreenCaptureInteractive::startRecordingPick(const QString& name, MethodResult result)
{
    // handle() has already found this name in the table, so the pointer is used without a null
    // check. Any new caller has to keep to that.
    const Method* method = find(name);
    // Only window picks depend on the picker's kind; displays and areas go straight to the
    // overlays.
    if (method->mode == SelectionMode::window) {
        platform::WindowPicker& picker = platform_->windowPicker();
        switch (picker.kind(platform::PickPurpose::recording)) {
        case platform::WindowPicker::Kind::overlayList:
            break;
        case platform::WindowPicker::Kind::unavailable:
            replyError(result, contract::error::windowPickUnavailable, picker.unavailableReason());
            return;
        case platform::WindowPicker::Kind::desktopChooser:
            pickRecordingOnDesktopChooser(std::move(result));
            return;
        }
    }
    // The callback captures the result and not this object. A pick without a selection leaves
    // answer empty, which is sent as a successful null.
    interactiveCoordinator_->startSelection(method->mode, method->captureMode,
                                            [result](std::optional<InteractiveSelection> selection) {
                                                const auto answer = selectionAnswerMap(selection);
                                                result.success(answer ? Value(*answer) : Value());
                                            });
}

void ScreenCaptureInteractive::startScreenshotPick(const QString& name, MethodResult result)
{
    const Method* method = find(name);
    const SelectionMode mode = method->mode;
    const QString noSelection = method->noSelectionMessage;
    // Where the desktop keeps its windows to itself, its own chooser picks.
    if (mode == SelectionMode::window) {
        platform::WindowPicker& picker = platform_->windowPicker();
        switch (picker.kind(platform::PickPurpose::screenshot)) {
        case platform::WindowPicker::Kind::overlayList:
            break;
        case platform::WindowPicker::Kind::unavailable:
            replyError(result, contract::error::windowPickUnavailable, picker.unavailableReason());
            return;
        case platform::WindowPicker::Kind::desktopChooser:
            pickOnDesktopChooser(std::move(result), noSelection);
            return;
        }
    }
    // The pick ends later, when this object may be gone. The guarded pointer lets the callback
    // notice that, while the platform is held by shared ownership because the capture still needs
    // it.
    QPointer<ScreenCaptureInteractive> self(this);
    auto platform = platform_;
    interactiveCoordinator_->startSelectionWithBackdrop(
        mode, CaptureMode::screenshot,
        [self, result, mode, noSelection, platform](InteractiveSelectionCoordinator::Outcome outcome) {
            if (mode == SelectionMode::area) {
                // Falls back to an empty map, so a pick that ended without a selection is logged
                // too.
                const ValueMap answer = selectionAnswerMap(outcome.selection).value_or(ValueMap{});
                qInfo("Interactive area selection: %s", qPrintable(Value(answer).debugString()));
            }
            // If this object was destroyed during the pick, the call is answered like a cancelled
            // one, so it still gets its reply.
            if (!self || !outcome.selection) {
                replyNoSelection(result, noSelection);
                return;
            }
            const InteractiveSelection& selection = *outcome.selection;
            // The picked display's picture moves to the capture: the overlays
            // that painted it are gone. A window is cut from the pictures
            // where its picture is its rectangle of the display, and it may
            // lie on any of them.
            std::shared_ptr<ScreenBackdrop> pictures;
            // Without a backdrop, pictures stays null and is passed on to BackdropPlatform as
            // such.
            if (outcome.backdrop) {
                const bool windowFromPictures =
                    mode == SelectionMode::window && platform->capturer().cutsWindowsFromDisplays();
                // A pick without a display id asks for display 0 here; for display and area picks
                // that case is refused in the switch below.
                pictures = std::make_shared<ScreenBackdrop>(
                    windowFromPictures ? outcome.backdrop->takeAll()
                                       : outcome.backdrop->take(selection.displayId.value_or(0)));
            }
            // A wrapper made for this one shot. The capture task shares ownership of it, which
            // keeps the pictures alive until the task has run.
            auto shotPlatform = std::make_shared<BackdropPlatform>(platform, std::move(pictures));
            // Set before any task is queued, because from then on the wrapper is used on a pool
            // thread.
            shotPlatform->setWindowsNeeded(mode == SelectionMode::window);
            switch (mode) {
            case SelectionMode::window: {
                const auto windowId = selection.windowId;
                if (!windowId)
                    return replyNoSelection(result, noSelection);
                // The id is copied into the task because selection refers into outcome, which does
                // not outlive this callback.
                captureInBackground(result, [shotPlatform, id = *windowId]() -> platform::Result<Value> {
                    auto png = ScreenshotManager(shotPlatform).captureWindow(id);
                    if (!png)
                        return png.error();
                    return Value(std::move(png).value());
                });
                return;
            }
            case SelectionMode::display: {
                const auto displayId = selection.displayId;
                if (!displayId)
                    return replyNoSelection(result, noSelection);
                captureInBackground(result, [shotPlatform, id = *displayId]() -> platform::Result<Value> {
                    auto png = ScreenshotManager(shotPlatform).captureDisplay(id);
                    if (!png)
                        return png.error();
                    return Value(std::move(png).value());
                });
                return;
            }
            case SelectionMode::area: {
                const auto area = areaOf(selection);
                // Empty when the pick has no display id or a number of its frame is not finite.
                // Checking before the lines below keeps such a frame from being stored as the last
                // area.
                if (!area)
                    return replyNoSelection(result, noSelection);
                const bool saveAs = selection.saveAs;
                // The area is stored before the capture starts, so it is remembered even if the
                // capture fails. When no layout rectangle is found, nothing is stored and the
                // capture goes ahead all the same.
                if (const auto layoutRect = layoutRectOfArea(platform->screens().screens(), area->displayId,
                                                             QRectF(area->x, area->y, area->width, area->height)))
                    storeLastArea(*layoutRect);
                // The saveAs flag of the pick travels with the task, because the answer for an
                // area is a map that holds it beside the PNG bytes.
                captureInBackground(result, [shotPlatform, area = *area, saveAs]() -> platform::Result<Value> {
                    const QRectF rect(area.x, area.y, area.width, area.height);
                    auto png = ScreenshotManager(shotPlatform).captureArea(area.displayId, rect);
                    if (!png)
                        return png.error();
                    return Value(contract::AreaCapture{std::move(png).value(), saveAs}.toMap());
                });
                return;
            }
            }
        });
}

void ScreenCaptureInteractive::pickRecordingOnDesktopChooser(MethodResult result)
{
    // The flag is touched here and in the replies queued to the application object's thread, not
    // inside the pool task. It has no lock, so handle() has to be called on that same thread.
    if (chooserOpen_) {
        replyError(result, contract::error::captureError,
                   QStringLiteral("A window pick is already waiting for the desktop's chooser"));
        return;
    }
    // Set before the task is queued, so that a second call arriving while pick() is still running
    // is turned away.
    chooserOpen_ = true;
    QPointer<ScreenCaptureInteractive> self(this);
    auto platform = platform_;
    // pick() returns only once it has an outcome, so it runs on the pool and leaves the event loop
    // free meanwhile.
    QThreadPool::globalInstance()->start([self, platform, result] {
        using Status = platform::WindowPickOutcome::Status;
        const platform::WindowPickOutcome outcome = platform->windowPicker().pick(platform::PickPurpose::recording);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, outcome] {
                // Cleared before the status is looked at, so every outcome frees the chooser, and
                // a new pick is possible by the time the caller has its answer.
                if (self)
                    self->chooserOpen_ = false;
                switch (outcome.status) {
                case Status::picked: {
                    // The window as the content lists it: the stream's size, no place.
                    InteractiveSelection selection;
                    selection.type = QStringLiteral("window");
                    selection.windowId = outcome.windowId;
                    // The origin is (0, 0) and the size is that of the image: an image of 800 by
                    // 600 gives the frame (0, 0, 800, 600).
                    selection.frame = QRectF(QPointF(), QSizeF(outcome.image.size()));
                    selection.name = QStringLiteral("Window");
                    // Dereferenced without a check: selectionAnswerMap() gives nothing only when
                    // there is no selection, and one was filled in just above.
                    result.success(Value(*selectionAnswerMap(selection)));
                    return;
                }
                case Status::cancelled:
                    // As Escape on the overlays: no selection.
                    qInfo("Window pick in the desktop's chooser: %s", qPrintable(outcome.message));
                    result.success(Value());
                    return;
                case Status::unavailable:
                    result.error(contract::error::windowPickUnavailable, outcome.message);
                    return;
                case Status::failed:
                    result.error(contract::error::captureError, outcome.message);
                    return;
                }
            },
            Qt::QueuedConnection);
    });
}

void ScreenCaptureInteractive::pickOnDesktopChooser(MethodResult result, QString noSelection)
{
    // One chooser at a time, as one set of overlays.
    if (chooserOpen_) {
        replyError(result, contract::error::captureError,
                   QStringLiteral("A window pick is already waiting for the desktop's chooser"));
        return;
    }
    chooserOpen_ = true;
    QPointer<ScreenCaptureInteractive> self(this);
    auto platform = platform_;
    QThreadPool::globalInstance()->start([self, platform, result, noSelection] {
        using Status = platform::WindowPickOutcome::Status;
        const platform::WindowPickOutcome outcome = platform->windowPicker().pick(platform::PickPurpose::screenshot);
        // Encoding also happens on the pool thread. The array stays empty unless a window was
        // picked and has an image; for a picked window the reply below turns an empty array into a
        // capture error.
        QByteArray png;
        if (outcome.status == Status::picked && !outcome.image.isNull())
            png = platform::encodePng(outcome.image);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, noSelection, outcome, png] {
                if (self)
                    self->chooserOpen_ = false;
                switch (outcome.status) {
                case Status::picked:
                    if (png.isEmpty())
                        result.error(contract::error::captureError,
                                     QStringLiteral("The picked window's picture could not be encoded"));
                    else
                        result.success(Value(png));
                    return;
                // A cancelled recording pick answers null, but a cancelled screenshot is a
                // noSelection error. The chooser's own message is preferred, and the table's text
                // is used when that message is empty.
                case Status::cancelled:
                    qInfo("Window pick in the desktop's chooser: %s", qPrintable(outcome.message));
                    result.error(contract::error::noSelection,
                                 outcome.message.isEmpty() ? noSelection : outcome.message);
                    return;
                case Status::unavailable:
                    result.error(contract::error::windowPickUnavailable, outcome.message);
                    return;
                case Status::failed:
                    result.error(contract::error::captureError, outcome.message);
                    return;
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kestrum::host
