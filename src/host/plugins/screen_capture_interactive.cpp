#include "host/plugins/screen_capture_interactive.h"

#include "host/capture/screenshot_manager.h"
#include "host/interactive/backdrop_capturer.h"
#include "host/interactive/interactive_screen_selector.h"
#include "host/interactive/interactive_selection_coordinator.h"
#include "host/interactive/screen_backdrop.h"
#include "host/interactive/selection_environment.h"
#include "host/utils/channel_arguments.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;

namespace {

const QString kNoSelection = QStringLiteral("NO_SELECTION");
const QString kCaptureError = QStringLiteral("CAPTURE_ERROR");

struct Method {
    const char* name;
    SelectionMode mode;
    CaptureMode captureMode;
    const char* noSelectionMessage;  // screenshots only
};

constexpr Method kMethods[] = {
    {"startInteractiveWindowSelection", SelectionMode::window, CaptureMode::recording, nullptr},
    {"startInteractiveDisplaySelection", SelectionMode::display, CaptureMode::recording, nullptr},
    {"startInteractiveAreaSelection", SelectionMode::area, CaptureMode::recording, nullptr},
    {"captureInteractiveWindow", SelectionMode::window, CaptureMode::screenshot, "No window selected"},
    {"captureInteractiveDisplay", SelectionMode::display, CaptureMode::screenshot, "No display selected"},
    {"captureInteractiveArea", SelectionMode::area, CaptureMode::screenshot, "No area selected"},
};

const Method* find(const QString& name)
{
    for (const Method& m : kMethods) {
        if (name == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

// Captures off the GUI thread; the reply is posted back to it.
void captureInBackground(MethodResult result, std::function<platform::Result<Value>()> work)
{
    QThreadPool::globalInstance()->start([result, work = std::move(work)] {
        platform::Result<Value> outcome = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [result, outcome] {
                if (outcome)
                    result.success(outcome.value());
                else
                    result.error(kCaptureError, outcome.error().message);
            },
            Qt::QueuedConnection);
    });
}

void replyNoSelection(const MethodResult& result, const QString& message)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [result, message] { result.error(kNoSelection, message); },
        Qt::QueuedConnection);
}

}  // namespace

ScreenCaptureInteractive::ScreenCaptureInteractive(std::shared_ptr<platform::Platform> platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform))
{
    auto environment = std::make_shared<SelectionEnvironment>(platform_);
    interactiveCoordinator_ = std::make_unique<InteractiveSelectionCoordinator>(
        [environment] { return std::make_shared<InteractiveScreenSelector>(environment); });
}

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
    const Method* method = find(name);
    interactiveCoordinator_->startSelection(method->mode, method->captureMode,
                                            [result](std::optional<ValueMap> selection) {
                                                result.success(selection ? Value(std::move(*selection)) : Value());
                                            });
}

void ScreenCaptureInteractive::startScreenshotPick(const QString& name, MethodResult result)
{
    const Method* method = find(name);
    const SelectionMode mode = method->mode;
    const QString noSelection = QString::fromLatin1(method->noSelectionMessage);
    QPointer<ScreenCaptureInteractive> self(this);
    auto platform = platform_;
    interactiveCoordinator_->startSelectionWithBackdrop(
        mode, CaptureMode::screenshot,
        [self, result, mode, noSelection, platform](InteractiveSelectionCoordinator::Outcome outcome) {
            const ValueMap selection = outcome.selection.value_or(ValueMap{});
            if (mode == SelectionMode::area)
                qInfo("Interactive area selection: %s", qPrintable(Value(selection).debugString()));
            if (!self || !outcome.selection) {
                replyNoSelection(result, noSelection);
                return;
            }
            // The picked display's picture moves to the capture: the overlays
            // that painted it are gone.
            std::shared_ptr<ScreenBackdrop> pictures;
            if (outcome.backdrop) {
                const auto displayId = readIdentifier(selection, QStringLiteral("displayId"));
                pictures = std::make_shared<ScreenBackdrop>(outcome.backdrop->take(displayId.value_or(0)));
            }
            auto shotPlatform = std::make_shared<BackdropPlatform>(platform, std::move(pictures));
            shotPlatform->setWindowsNeeded(mode == SelectionMode::window);
            switch (mode) {
            case SelectionMode::window: {
                const auto windowId = readIdentifier(selection, QStringLiteral("windowId"));
                if (!windowId)
                    return replyNoSelection(result, noSelection);
                captureInBackground(result, [shotPlatform, id = *windowId]() -> platform::Result<Value> {
                    auto png = ScreenshotManager(shotPlatform).captureWindow(id);
                    if (!png)
                        return png.error();
                    return Value(std::move(png).value());
                });
                return;
            }
            case SelectionMode::display: {
                const auto displayId = readIdentifier(selection, QStringLiteral("displayId"));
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
                const auto displayId = readIdentifier(selection, QStringLiteral("displayId"));
                const auto x = readGeometry(selection, QStringLiteral("x"));
                const auto y = readGeometry(selection, QStringLiteral("y"));
                const auto width = readGeometry(selection, QStringLiteral("width"));
                const auto height = readGeometry(selection, QStringLiteral("height"));
                if (!displayId || !x || !y || !width || !height)
                    return replyNoSelection(result, noSelection);
                const Value* saveAsValue = selection.find(QStringLiteral("saveAs"));
                const bool saveAs = saveAsValue && saveAsValue->isBool() && saveAsValue->toBool();
                const QRectF rect(*x, *y, *width, *height);
                captureInBackground(result, [shotPlatform, id = *displayId, rect, saveAs]() -> platform::Result<Value> {
                    auto png = ScreenshotManager(shotPlatform).captureArea(id, rect);
                    if (!png)
                        return png.error();
                    return Value(ValueMap{{QStringLiteral("imageBytes"), Value(std::move(png).value())},
                                          {QStringLiteral("saveAs"), saveAs}});
                });
                return;
            }
            }
        });
}

}  // namespace kestrum::host
