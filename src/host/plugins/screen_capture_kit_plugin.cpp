/*
 * Routes each call by its method name and answers it from the managers held in a shared Helpers
 * bundle. Enumeration, capture and recording work go to the thread pool; the tasks that need the
 * bundle hold their own reference to it, and outcomes are queued back to the application object's
 * thread. The bundle is made on first need, or at construction if the screen can be captured.
 * Interactive methods are handed to a ScreenCaptureInteractive that uses the same platform. The
 * two recording queries answer on the spot and do not create the bundle.
 */
#include "host/plugins/screen_capture_kit_plugin.h"

#include "channel/contracts/screen_capture_contract.h"
#include "host/capture/recording/mp4_file.h"
#include "host/capture/recording_manager.h"
#include "host/capture/screenshot_manager.h"
#include "host/models/content_enumerator.h"
#include "host/plugins/screen_capture_interactive.h"
#include "platform/capture_availability.h"
#include "platform/platform_factory.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <functional>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;
namespace contract = contracts::screen_capture;

// The plug-in's helpers, shared with the background tasks so that a task that
// outlives the plug-in still has what it works with.
struct ScreenCaptureKitPlugin::Helpers {
    // The managers are given the member and not p, which has been moved from by then. This relies
    // on platform being declared before them, since members are initialised in order of
    // declaration.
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

// Runs work on the thread pool and delivers its outcome on the GUI thread:
// the value, or the error code with the failure's message.
void inBackground(MethodResult result, QString errorCode, std::function<platform::Result<Value>()> work)
{
    // The task owns the work and copies of the result and code, so nothing in it refers to the
    // stack of handle().
    QThreadPool::globalInstance()->start([result, errorCode, work = std::move(work)] {
        platform::Result<Value> outcome = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [result, errorCode, outcome] {
                // A failure that carries its own code keeps it; errorCode fills in only when that
                // code is empty.
                if (outcome)
                    result.success(outcome.value());
                else
                    result.error(outcome.error().code.isEmpty() ? errorCode : outcome.error().code,
                                 outcome.error().message);
            },
            Qt::QueuedConnection);
    });
}

// The descriptions as the channel's list of maps.
template <typename Description>
Value asList(const std::vector<Description>& descriptions)
{
    channel::ValueList list;
    list.reserve(descriptions.size());
    for (const Description& description : descriptions)
        list.emplace_back(description.toMap());
    return list;
}

// Changes only the type of a success and passes an error through as it is, so the three direct
// captures can return it from their tasks.
platform::Result<Value> asValue(platform::Result<QByteArray> bytes)
{
    if (!bytes)
        return bytes.error();
    return Value(std::move(bytes).value());
}

}  // namespace

ScreenCaptureKitPlugin::ScreenCaptureKitPlugin(QObject* parent) : channel::Plugin(parent)
{
    // Where the screen cannot be captured, the bundle stays empty until a call needs it.
    if (platform::isScreenCaptureAvailable())
        helpers();
}

ScreenCaptureKitPlugin::ScreenCaptureKitPlugin(std::shared_ptr<platform::Platform> platform, QObject* parent)
    : channel::Plugin(parent), helpers_(std::make_shared<Helpers>(std::move(platform)))
{
}

// Defaulted here, where Helpers and ScreenCaptureInteractive are complete types; the header only
// declares them.
ScreenCaptureKitPlugin::~ScreenCaptureKitPlugin() = default;

ScreenCaptureKitPlugin::Helpers& ScreenCaptureKitPlugin::helpers()
{
    // handle() calls this before it copies helpers_ into a task, otherwise the copy could be null.
    // The bundle is thus made on the calling thread and not by the tasks.
    if (!helpers_)
        helpers_ = std::make_shared<Helpers>(platform::sharedPlatform());
    return *helpers_;
}

ScreenCaptureInteractive& ScreenCaptureKitPlugin::interactive()
{
    // Takes the platform from the bundle, so that the pickers and the recording manager work on
    // the same instance.
    if (!interactive_)
        interactive_ = std::make_unique<ScreenCaptureInteractive>(helpers().platform);
    return *interactive_;
}

void ScreenCaptureKitPlugin::handle(const MethodCall& call, MethodResult result)
{
    namespace method = contract::method;
    namespace error = contract::error;
    const QString& name = call.method;

    // Argument checks answer at once; the work runs in the background.
    auto refuse = [&result](const contracts::Refusal& refusal) { result.error(refusal.code, refusal.message); };

    if (name == method::requestPermissions) {
        helpers();
        inBackground(result, QString(), [h = helpers_] { return platform::Result<Value>(h->platform->access().request()); });
    } else if (name == method::getDisplays) {
        helpers();
        inBackground(result, error::getDisplaysError, [h = helpers_]() -> platform::Result<Value> {
            auto displays = h->contentEnumerator.getDisplays();
            if (!displays)
                return displays.error();
            const Value list = asList(displays.value());
            qInfo("Found %d displays: %s", int(list.list().size()), qPrintable(list.debugString()));
            return list;
        });
    } else if (name == method::getWindows) {
        helpers();
        inBackground(result, error::getWindowsError, [h = helpers_]() -> platform::Result<Value> {
            auto windows = h->contentEnumerator.getWindows();
            if (!windows)
                return windows.error();
            return asList(windows.value());
        });
    } else if (name == method::startInteractiveWindowSelection || name == method::startInteractiveDisplaySelection
               || name == method::startInteractiveAreaSelection) {
        interactive().handle(call, std::move(result));
    } else if (name == method::captureDisplay) {
        const auto request = contract::CaptureDisplayRequest::fromArguments(call.arguments);
        // A refused call ends here, before the bundle is made or a task is queued.
        if (!request)
            return refuse(request.error());
        helpers();
        inBackground(result, error::captureError,
                     [h = helpers_, id = request->displayId] { return asValue(h->screenshotManager.captureDisplay(id)); });
    } else if (name == method::captureWindow) {
        const auto request = contract::CaptureWindowRequest::fromArguments(call.arguments);
        if (!request)
            return refuse(request.error());
        helpers();
        inBackground(result, error::captureError,
                     [h = helpers_, id = request->windowId] { return asValue(h->screenshotManager.captureWindow(id)); });
    } else if (name == method::captureArea) {
        const auto request = contract::CaptureAreaRequest::fromArguments(call.arguments);
        if (!request)
            return refuse(request.error());
        helpers();
        // The rectangle is built now, so the task carries only the id and four numbers and not the
        // parsed request.
        const QRectF rect(request->x, request->y, request->width, request->height);
        inBackground(result, error::captureError, [h = helpers_, id = request->displayId, rect] {
            return asValue(h->screenshotManager.captureArea(id, rect));
        });
    } else if (ScreenCaptureInteractive::handles(name)) {
        // The three recording pickers were taken by an earlier branch, so what arrives here are
        // the three interactive screenshots.
        interactive().handle(call, std::move(result));
    } else if (name == method::startRecording) {
        // Only the shape of the arguments is checked here. The fields are parsed inside the task,
        // so a refused field is answered later, by way of the queued reply.
        if (!call.arguments.isMap()) {
            result.error(error::invalidArguments, contract::message::invalidArguments);
            return;
        }
        helpers();
        inBackground(result, error::recordingError,
                     [h = helpers_, args = call.arguments.map()]() -> platform::Result<Value> {
                         const auto request = contract::RecordingRequest::fromMap(args);
                         if (!request)
                             return platform::Error{request.error().message};
                         auto started = h->recordingManager.startRecording(*request);
                         if (!started)
                             return started.error();
                         return Value(true);
                     });
    } else if (name == method::stopRecording) {
        helpers();
        // Does not go through inBackground because there are three outcomes, not two. Stopping can
        // fail (stopError), it can work but report a problem (writeFailed, with the problem's map
        // as details), or it can work without one (true).
        QThreadPool::globalInstance()->start([result, h = helpers_] {
            auto stopped = h->recordingManager.stopRecording();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [result, stopped] {
                    if (!stopped)
                        result.error(error::stopError, stopped.error().message);
                    else if (const auto& problem = stopped.value())
                        result.error(error::writeFailed, problem->message, problem->toMap());
                    else
                        result.success(Value(true));
                },
                Qt::QueuedConnection);
        });
    } else if (name == method::finishRecordingFile) {
        // Arguments that are not a map become a null value, so a wrong shape, a missing key and a
        // wrong type all fail the one check below.
        const Value path = call.arguments.isMap() ? call.arguments.map().value(contract::key::outputPath) : Value();
        // A relative path would depend on the process's working directory. On Unix, "clip.mp4" is
        // refused and "/tmp/clip.mp4" is accepted.
        if (!path.isString() || !QDir::isAbsolutePath(path.toString())) {
            result.error(error::invalidArguments, QStringLiteral("finishRecordingFile needs an absolute outputPath"));
            return;
        }
        // Needs no screen: the file is only read and written again.
        inBackground(result, error::recordingError, [path = path.toString()]() -> platform::Result<Value> {
            auto rewritten = rewriteAsFastStart(path);
            if (!rewritten)
                return rewritten.error();
            return Value(true);
        });
    } else if (name == method::isRecording) {
        // Without a bundle this plug-in has started no recording, so the answer is false and no
        // platform is opened just to ask.
        result.success(Value(helpers_ && helpers_->recordingManager.isRecording()));
    } else if (name == method::recordingStatus) {
        // Without a bundle, a default-constructed status is sent, so the caller gets a map either
        // way.
        result.success(helpers_ ? helpers_->recordingManager.status().toMap() : contract::RecordingStatus{}.toMap());
    } else {
        result.notImplemented();
    }
}

}  // namespace kestrum::host
