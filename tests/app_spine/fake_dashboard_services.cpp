/*
 * Builds a set of dashboard services whose handlers give scripted answers instead of touching the
 * desktop. fakeServices supplies a makeHandlers function that puts four handlers around one shared
 * FakeOutcomes; a test sets answers there and reads the counters and the captured callbacks back.
 * The capture, recording and video actions first wait in passGate and read their answer only
 * afterwards, so a test can change the answer while an action is held.
 */
#include "fake_dashboard_services.h"

#include "core/services/service_error.h"

#include <QCoroSignal>
#include <QPointer>

namespace kestrum::test {

using app::ServiceError;

namespace {

// QCoro 0.8 moves from a non-const lvalue given to co_return, so answers are
// copied out of the shared outcomes first.
template <typename T>
T copyOf(const T& value)
{
    return value;
}

// The pointer is taken by value so that the suspended coroutine keeps the outcomes alive. The gate
// is read once, on entry: one set later does not hold an action already past this point.
// Gate::open only emits a signal and remembers nothing, so it must be called after the wait has
// begun.
QCoro::Task<> passGate(std::shared_ptr<FakeOutcomes> outcomes)
{
    if (QPointer<Gate> gate = outcomes->gate)
        co_await qCoro(gate.data(), &Gate::opened);
}

class Screenshots final : public app::DashboardScreenshotActions {
public:
    explicit Screenshots(std::shared_ptr<FakeOutcomes> o) : o_(std::move(o)) {}
    QCoro::Task<app::Cancellable<QByteArray>> handleScreenshot() override
    {
        // A coroutine does not keep its object alive. With a local copy of the pointer, the code
        // after the wait works even if the dashboard has destroyed this handler meanwhile; reading
        // o_ there would go through a dead this.
        auto o = o_;
        // Counted before the gate, so a test can see that the capture has begun while it is still
        // held.
        ++o->screenshotsTaken;
        co_await passGate(o);
        // The throw wins over screenshotCancelled, which in turn wins over whatever screenshot
        // holds.
        if (o->screenshotThrows)
            throw ServiceError("capture exploded");
        co_return o->screenshotCancelled ? app::Cancellable<QByteArray>::cancel()
                                         : app::Cancellable<QByteArray>(copyOf(o->screenshot));
    }
    QCoro::Task<bool> checkAndRequestPermissionsIfNeeded(QWidget*) override
    {
        ++o_->permissionChecks;
        // Nothing here suspends, so o_ can be used directly and a closed gate does not delay the
        // permission answer.
        co_return copyOf(o_->permitted);
    }
    QCoro::Task<bool> copyCapturedImage() override
    {
        auto o = o_;
        co_await passGate(o);
        co_return copyOf(o->copyImage);
    }
    QCoro::Task<app::Cancellable<QString>> saveCapturedImage() override
    {
        auto o = o_;
        co_await passGate(o);
        co_return o->saveCancelled ? app::Cancellable<QString>::cancel()
                                   : app::Cancellable<QString>(copyOf(o->saveImage));
    }

private:
    std::shared_ptr<FakeOutcomes> o_;
};

class Recordings final : public app::DashboardRecordingActions {
public:
    explicit Recordings(std::shared_ptr<FakeOutcomes> o) : o_(std::move(o)) {}
    QCoro::Task<app::RecordingStart> handleRecordingAction(QWidget*) override
    {
        auto o = o_;
        co_await passGate(o);
        if (o->recordingError)
            throw ServiceError(*o->recordingError);
        co_return copyOf(o->recordingStarted) ? app::RecordingStart::started : app::RecordingStart::failed;
    }
    QCoro::Task<std::optional<QString>> stopRecording() override
    {
        auto o = o_;
        co_await passGate(o);
        if (o->stopError)
            throw ServiceError(*o->stopError);
        co_return copyOf(o->stopPath);
    }

private:
    std::shared_ptr<FakeOutcomes> o_;
};

class Hotkeys final : public app::DashboardHotkeyActions {
public:
    explicit Hotkeys(std::shared_ptr<FakeOutcomes> o) : o_(std::move(o)) {}
    QCoro::Task<> initialize() override
    {
        ++o_->hotkeyInitializations;
        co_return;
    }
    void dispose() override { ++o_->hotkeyDisposals; }

private:
    std::shared_ptr<FakeOutcomes> o_;
};

class Video final : public app::DashboardVideoActions {
public:
    explicit Video(std::shared_ptr<FakeOutcomes> o) : o_(std::move(o)) {}
    QCoro::Task<std::optional<QString>> saveVideo() override
    {
        auto o = o_;
        co_await passGate(o);
        co_return copyOf(o->saveVideo);
    }
    QCoro::Task<std::optional<bool>> copyVideo() override
    {
        auto o = o_;
        co_await passGate(o);
        co_return copyOf(o->copyVideo);
    }

private:
    std::shared_ptr<FakeOutcomes> o_;
};

}  // namespace

app::DashboardServices fakeServices(std::shared_ptr<FakeOutcomes> outcomes, FakeDevices* devices)
{
    app::DashboardServices services;
    services.makeHandlers = [outcomes](app::DashboardState&, app::DashboardCallbacks callbacks) {
        ++outcomes->handlerSets;
        // Each new handler set replaces the callbacks captured from the one before.
        outcomes->callbacks = std::move(callbacks);
        app::DashboardHandlers handlers;
        handlers.screenshot = std::make_unique<Screenshots>(outcomes);
        handlers.recording = std::make_unique<Recordings>(outcomes);
        handlers.hotkeys = std::make_unique<Hotkeys>(outcomes);
        handlers.video = std::make_unique<Video>(outcomes);
        return handlers;
    };
    // A plain pointer: the caller owns the devices and must keep them alive while the services are
    // in use.
    services.devices = devices;
    return services;
}

}  // namespace kestrum::test
