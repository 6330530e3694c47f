#include "host/plugins/screen_capture_kit_plugin.h"

#include "host/capture/recording_manager.h"
#include "host/capture/screenshot_manager.h"
#include "host/models/content_enumerator.h"
#include "host/plugins/screen_capture_interactive.h"
#include "host/utils/channel_arguments.h"
#include "platform/capture_availability.h"
#include "platform/platform_factory.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <functional>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;

// The plug-in's helpers, shared with the background tasks so that a task that
// outlives the plug-in still has what it works with.
struct ScreenCaptureKitPlugin::Helpers {
    explicit Helpers(std::shared_ptr<platform::Platform> p)
        : platform(std::move(p)), recordingManager(platform), screenshotManager(platform), contentEnumerator(platform)
    {
    }
    std::shared_ptr<platform::Platform> platform;
    RecordingManager recordingManager;
    ScreenshotManager screenshotManager;
    ContentEnumerator contentEnumerator;
};

namespace {

const QString kInvalidArguments = QStringLiteral("INVALID_ARGUMENTS");

// Runs work on the thread pool and delivers its outcome on the GUI thread:
// the value, or the error code with the failure's message.
void inBackground(MethodResult result, QString errorCode, std::function<platform::Result<Value>()> work)
{
    QThreadPool::globalInstance()->start([result, errorCode, work = std::move(work)] {
        platform::Result<Value> outcome = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [result, errorCode, outcome] {
                if (outcome)
                    result.success(outcome.value());
                else
                    result.error(errorCode, outcome.error().message);
            },
            Qt::QueuedConnection);
    });
}

platform::Result<Value> asValue(platform::Result<QByteArray> bytes)
{
    if (!bytes)
        return bytes.error();
    return Value(std::move(bytes).value());
}

}  // namespace

ScreenCaptureKitPlugin::ScreenCaptureKitPlugin(QObject* parent) : channel::Plugin(parent)
{
    if (platform::isScreenCaptureAvailable())
        helpers();
}

ScreenCaptureKitPlugin::ScreenCaptureKitPlugin(std::shared_ptr<platform::Platform> platform, QObject* parent)
    : channel::Plugin(parent), helpers_(std::make_shared<Helpers>(std::move(platform)))
{
}

ScreenCaptureKitPlugin::~ScreenCaptureKitPlugin() = default;

ScreenCaptureKitPlugin::Helpers& ScreenCaptureKitPlugin::helpers()
{
    if (!helpers_)
        helpers_ = std::make_shared<Helpers>(platform::sharedPlatform());
    return *helpers_;
}

ScreenCaptureInteractive& ScreenCaptureKitPlugin::interactive()
{
    if (!interactive_)
        interactive_ = std::make_unique<ScreenCaptureInteractive>(helpers().platform);
    return *interactive_;
}

void ScreenCaptureKitPlugin::handle(const MethodCall& call, MethodResult result)
{
    const QString& method = call.method;
    const ValueMap& args = call.arguments.map();  // empty unless a map
    const bool isMap = call.arguments.isMap();

    if (method == QLatin1String("requestPermissions")) {
        helpers();
        inBackground(result, QString(), [h = helpers_] { return platform::Result<Value>(h->platform->access().request()); });
    } else if (method == QLatin1String("getDisplays")) {
        helpers();
        inBackground(result, QStringLiteral("GET_DISPLAYS_ERROR"), [h = helpers_]() -> platform::Result<Value> {
            auto displays = h->contentEnumerator.getDisplays();
            if (!displays)
                return displays.error();
            Value list(std::move(displays).value());
            qInfo("Found %d displays: %s", int(list.list().size()), qPrintable(list.debugString()));
            return list;
        });
    } else if (method == QLatin1String("getWindows")) {
        helpers();
        inBackground(result, QStringLiteral("GET_WINDOWS_ERROR"), [h = helpers_]() -> platform::Result<Value> {
            auto windows = h->contentEnumerator.getWindows();
            if (!windows)
                return windows.error();
            return Value(std::move(windows).value());
        });
    } else if (method == QLatin1String("startInteractiveWindowSelection")
               || method == QLatin1String("startInteractiveDisplaySelection")
               || method == QLatin1String("startInteractiveAreaSelection")) {
        interactive().handle(call, std::move(result));
    } else if (method == QLatin1String("captureDisplay")) {
        const auto displayId = isMap ? readIdentifier(args, QStringLiteral("displayId")) : std::nullopt;
        if (!displayId) {
            result.error(kInvalidArguments, QStringLiteral("Missing displayId"));
            return;
        }
        helpers();
        inBackground(result, QStringLiteral("CAPTURE_ERROR"),
                     [h = helpers_, id = *displayId] { return asValue(h->screenshotManager.captureDisplay(id)); });
    } else if (method == QLatin1String("captureWindow")) {
        const auto windowId = isMap ? readIdentifier(args, QStringLiteral("windowId")) : std::nullopt;
        if (!windowId) {
            result.error(kInvalidArguments, QStringLiteral("Missing windowId"));
            return;
        }
        helpers();
        inBackground(result, QStringLiteral("CAPTURE_ERROR"),
                     [h = helpers_, id = *windowId] { return asValue(h->screenshotManager.captureWindow(id)); });
    } else if (method == QLatin1String("captureArea")) {
        const auto displayId = isMap ? readIdentifier(args, QStringLiteral("displayId")) : std::nullopt;
        const auto x = readGeometry(args, QStringLiteral("x"));
        const auto y = readGeometry(args, QStringLiteral("y"));
        const auto width = readGeometry(args, QStringLiteral("width"));
        const auto height = readGeometry(args, QStringLiteral("height"));
        if (!displayId || !x || !y || !width || !height) {
            result.error(kInvalidArguments, QStringLiteral("Missing area parameters"));
            return;
        }
        helpers();
        const QRectF rect(*x, *y, *width, *height);
        inBackground(result, QStringLiteral("CAPTURE_ERROR"), [h = helpers_, id = *displayId, rect] {
            return asValue(h->screenshotManager.captureArea(id, rect));
        });
    } else if (ScreenCaptureInteractive::handles(method)) {
        interactive().handle(call, std::move(result));
    } else if (method == QLatin1String("startRecording")) {
        if (!isMap) {
            result.error(kInvalidArguments, QStringLiteral("Invalid arguments"));
            return;
        }
        helpers();
        inBackground(result, QStringLiteral("RECORDING_ERROR"), [h = helpers_, args]() -> platform::Result<Value> {
            auto started = h->recordingManager.startRecording(args);
            if (!started)
                return started.error();
            return Value(true);
        });
    } else if (method == QLatin1String("stopRecording")) {
        helpers();
        inBackground(result, QStringLiteral("STOP_ERROR"), [h = helpers_]() -> platform::Result<Value> {
            auto stopped = h->recordingManager.stopRecording();
            if (!stopped)
                return stopped.error();
            return Value(true);
        });
    } else if (method == QLatin1String("isRecording")) {
        result.success(Value(helpers_ && helpers_->recordingManager.isRecording()));
    } else {
        result.notImplemented();
    }
}

}  // namespace kestrum::host
