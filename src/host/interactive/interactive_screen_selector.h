#pragma once

#include "channel/value.h"
#include "host/interactive/content_loader.h"
#include "host/interactive/selection_controller.h"
#include "host/interactive/selection_environment.h"
#include "host/interactive/selection_session.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <memory>

namespace kestrum::host {

class HighlightManager;
class InteractiveOverlayWindow;
class OverlayWindowFactory;
class SelectionEventHandler;
class SelectionWatch;

// Carries out one interactive selection: loads the candidates, takes the
// backdrop, shows the overlays, reports the pick once and tears them down.
class InteractiveScreenSelector : public SelectionController, public SelectionSession {
    Q_OBJECT
public:
    explicit InteractiveScreenSelector(std::shared_ptr<const SelectionEnvironment> environment = nullptr,
                                       QObject* parent = nullptr);
    // Declared here but defined elsewhere: several unique_ptr members point to types that are only
    // forward-declared in this header, and deleting them needs the complete types.
    ~InteractiveScreenSelector() override;

    // The environment of the running session (X11 by default).
    static std::shared_ptr<const SelectionEnvironment> defaultEnvironment();

    void startInteractiveSelection(SelectionMode mode, CaptureMode captureMode, Completion completion) override;
    void forceCleanup() override;
    // Hands out shared ownership, so a caller can keep the pictures after the selector itself is
    // gone.
    std::shared_ptr<ScreenBackdrop> backdrop() const override { return backdrop_; }

    void handleMouseClicked(const QPointF& point, const SelectionScreen& screen) override;
    void clearAllSelections() override;
    void showAreaSize(const QString& text, const QPointF& pointer) override;
    void confirmArea() override;
    // Removes the highlight and hides every overlay; they are released one
    // event-loop turn later.
    void closeOverlay();
    void cancel() override;
    void complete(std::optional<InteractiveSelection> selection) override;

    SelectionEventHandler* eventHandler() override;
    HighlightManager* highlightManager() override;
    bool hasCompletion() const { return bool(completion_); }

    SelectionMode selectionMode() const { return selectionMode_; }
    CaptureMode captureMode() const override { return captureMode_; }
    const SelectionScreens& screens() const override { return screens_; }
    const QList<channel::ValueMap>& allWindows() const { return allWindows_; }
    const QList<QPointer<InteractiveOverlayWindow>>& overlayWindows() const { return overlayWindows_; }
    bool isTranslucent() const override { return translucent_; }
    bool isClosed() const { return closed_; }

signals:
    // Every overlay has been created and ordered front.
    void overlaysShown();
    // The overlays were hidden.
    void overlaysClosed();

private:
    QCoro::Task<> run();
    void createOverlays();
    void releaseOverlays();
    void watchSurroundings();
    void raiseOverlays();
    Completion takeCompletion();

    std::shared_ptr<const SelectionEnvironment> environment_;
    // The entries don't own the windows and turn null when a window is deleted, so test each one
    // before use.
    QList<QPointer<InteractiveOverlayWindow>> overlayWindows_;
    Completion completion_;
    QList<channel::ValueMap> allWindows_;
    SelectionMode selectionMode_ = SelectionMode::window;
    CaptureMode captureMode_ = CaptureMode::screenshot;
    // Order matters: display and area overlays are made in this order, and the last one shown ends
    // on top with the keyboard.
    SelectionScreens screens_;
    std::unique_ptr<ContentLoader> contentLoader_;
    std::unique_ptr<OverlayWindowFactory> overlayFactory_;
    std::unique_ptr<SelectionEventHandler> eventHandler_;
    std::unique_ptr<HighlightManager> highlightManager_;
    std::shared_ptr<ScreenBackdrop> backdrop_;
    QPointer<SelectionWatch> watch_;
    QString contentError_;
    bool contentLoaded_ = false;
    bool translucent_ = false;
    bool closed_ = false;
};

}  // namespace kestrum::host
