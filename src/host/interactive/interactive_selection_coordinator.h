#pragma once

#include "channel/value.h"
#include "host/interactive/selection_models.h"
#include "host/interactive/selection_session.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrum::host {

class ScreenBackdrop;

// The one entry point of interactive selection: runs at most one selection at
// a time and hands on its outcome. A request that a later one supersedes is
// answered with nothing at that moment, so every caller hears back exactly once.
class InteractiveSelectionCoordinator : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<InteractiveSelection>)>;
    struct Outcome {
        std::optional<InteractiveSelection> selection;
        // The screens as they were before the overlays were shown; may be null.
        std::shared_ptr<ScreenBackdrop> backdrop;
    };
    using OutcomeHandler = std::function<void(Outcome)>;
    using SessionFactory = std::function<std::shared_ptr<SelectionSession>()>;

    // Delay before an area selection replaces a running one.
    static constexpr int kAreaRestartDelayMs = 100;

    explicit InteractiveSelectionCoordinator(QObject* parent = nullptr);
    // Tests hand in their own sessions.
    InteractiveSelectionCoordinator(SessionFactory factory, QObject* parent = nullptr);
    ~InteractiveSelectionCoordinator() override;

    // Returns at once; the completion runs later on the GUI thread, exactly once.
    void startSelection(SelectionMode mode, CaptureMode captureMode, Completion completion);
    // The same, also handing on the pre-overlay backdrop (for screenshots).
    void startSelectionWithBackdrop(SelectionMode mode, CaptureMode captureMode, OutcomeHandler handler);

    // Closes the overlays of the running selection, if any, and answers it
    // with nothing. Runs by itself when the application quits.
    void endSelection();

    bool isSelecting() const { return selector_ != nullptr || delayedStart_; }
    SelectionSession* selector() const { return selector_.get(); }

private:
    struct Request {
        OutcomeHandler handler;
    };

    void supersedeRunning(SelectionMode newMode);
    void begin(SelectionMode mode, CaptureMode captureMode, std::shared_ptr<Request> request);

    SessionFactory factory_;
    std::shared_ptr<SelectionSession> selector_;
    std::shared_ptr<Request> current_;
    bool delayedStart_ = false;
    quint64 generation_ = 0;
};

}  // namespace kestrum::host
