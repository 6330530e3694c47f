#pragma once

#include "host/interactive/selection_screen.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace kestrum::host {

class ScreenBackdrop;

// A frameless top-level window above everything else (override-redirect, so
// the window manager leaves it alone) that carries one overlay view. Without
// a compositing manager it paints what the screen showed before it appeared;
// with one it is translucent.
class InteractiveOverlayWindow : public QWidget {
    Q_OBJECT
public:
    // frame: bottom-left global points; topLeftFrame: the same rectangle in
    // top-left global points; screen: the monitor it is placed on.
    InteractiveOverlayWindow(const QRectF& frame, const QRectF& topLeftFrame, const SelectionScreen& screen,
                             const QString& title, std::shared_ptr<const ScreenBackdrop> backdrop, bool translucent);
    ~InteractiveOverlayWindow() override;

    // What the screens showed, painted where translucency is unavailable.
    void setBackdrop(std::shared_ptr<const ScreenBackdrop> backdrop);

    // A tint over the whole window (clear by default).
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }
    // A rectangle of the window (top-down) shown as it is, with the rest
    // dimmed more than the tint does; empty: none.
    void setSpotlight(const QRect& area);
    const QRect& spotlight() const { return spotlight_; }
    static QColor spotlightDim() { return QColor(0, 0, 0, 110); }

    // Takes the view as the window's only child, filling it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

    const QRectF& frame() const { return frame_; }
    const QRectF& topLeftFrame() const { return topLeftFrame_; }
    bool isTranslucent() const { return translucent_; }

    // A point of the window (top-down, Qt's) in bottom-left global points.
    QPointF globalPoint(const QPointF& local) const;

    // Shows and raises it; the key window also takes focus and the keyboard.
    void orderFront(bool makeKey);
    // Hides it and lets go of the keyboard.
    void orderOut();
    bool hasKeyboard() const { return keyboardGrabbed_; }

signals:
    void keyboardGrabbed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tryGrabKeyboard();

    QRectF frame_;
    QRectF topLeftFrame_;
    std::shared_ptr<const ScreenBackdrop> backdrop_;
    bool translucent_;
    QColor tint_ = Qt::transparent;
    QRect spotlight_;
    QPointer<QWidget> contentView_;
    QTimer grabRetry_;
    int grabAttempts_ = 0;
    bool keyboardGrabbed_ = false;
};

}  // namespace kestrum::host
