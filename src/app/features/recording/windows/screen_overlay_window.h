#pragma once

#include "features/recording/models/screen_info.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace kestrum::app {

// Covers one screen: dims it, lights it up while the pointer is over it or
// while it is the active screen, names it, and reports a click as the choice
// of this screen.
class ScreenOverlayWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    static constexpr qreal kDimmedOpacity = 0.5;
    static constexpr const char* kSelectHint = "Click to select this screen";

    ScreenOverlayWindow(ScreenInfo screen, bool isActive, std::function<void()> onScreenSelected,
                        QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return isActive_; }
    bool isHovered() const { return hovered_; }
    // The black layer's opacity now: 0.5 dimmed .. 0 clear.
    qreal dimmingOpacity() const;
    bool isAnimating() const { return _animationController.state() == QAbstractAnimation::Running; }
    bool showsNameLabel() const { return hovered_ || isActive_; }
    bool showsSelectHint() const { return hovered_; }

    // What lies under the window, drawn below the dimming when the desktop
    // cannot show through a translucent window.
    void setBackdrop(QPixmap backdrop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void playForward();
    void playReverse();

    ScreenInfo screen_;
    bool isActive_;
    std::function<void()> onScreenSelected_;
    QVariantAnimation _animationController;
    qreal value_;
    bool hovered_ = false;
    QPixmap backdrop_;
};

}  // namespace kestrum::app
