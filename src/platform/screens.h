#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrum::platform {

// One monitor as the host sees it.
//
// Coordinate spaces (all in logical points unless said otherwise):
// - top-left global: origin at the primary screen's top-left corner, y down;
// - bottom-left global: origin at the primary screen's bottom-left corner, y up
//   (y = primary height - top-left y - height);
// - native: X root-window pixels (physical);
// - Qt global: what QScreen::geometry() and widget positions use; it equals
//   top-left global shifted by ScreenList::qtOrigin().
struct Screen {
    uint32_t displayId = 0;  // the display number; never 0 for a real monitor
    QString name;  // human-readable; also QScreen::name() of the same monitor
    QRectF frame;  // bottom-left global points
    QRectF topLeftFrame;  // top-left global points
    QRect nativeGeometry;  // root-window pixels
    double scaleFactor = 1.0;  // physical pixels per point
    bool primary = false;

    bool operator==(const Screen&) const = default;
};

// An immutable snapshot of the screens, primary first (then the system's
// order), with the conversions between the coordinate spaces. Cheap to copy.
class ScreenList {
public:
    ScreenList() = default;
    // Orders the screens primary first (the first one flagged primary, else the
    // first given) and recomputes every bottom-left frame from topLeftFrame.
    // qtOrigin: Qt global position of the primary's top-left corner.
    explicit ScreenList(std::vector<Screen> screens, QPointF qtOrigin = {});

    const std::vector<Screen>& all() const { return screens_; }
    bool isEmpty() const { return screens_.empty(); }
    qsizetype size() const { return static_cast<qsizetype>(screens_.size()); }
    auto begin() const { return screens_.begin(); }
    auto end() const { return screens_.end(); }

    // The primary screen (the first one), or nullptr when there is none.
    const Screen* primary() const;
    // Height of the primary screen in points (0 without screens).
    double primaryHeight() const;
    QPointF qtOrigin() const { return qtOrigin_; }

    // The first screen with that display number.
    const Screen* byDisplayId(uint32_t displayId) const;
    // The first screen whose bottom-left frame contains the point (left and
    // bottom edges inside, right and top edges outside).
    const Screen* containingBottomLeft(QPointF point) const;
    // The first screen whose top-left frame contains the point.
    const Screen* containingTopLeft(QPointF point) const;

    // Between top-left and bottom-left global points (uses the primary height).
    QRectF toBottomLeft(const QRectF& topLeft) const;
    QRectF toTopLeft(const QRectF& bottomLeft) const;
    QPointF pointToBottomLeft(QPointF topLeft) const;
    QPointF pointToTopLeft(QPointF bottomLeft) const;

    // Between top-left global points and Qt global coordinates.
    QRectF toQtGlobal(const QRectF& topLeft) const { return topLeft.translated(qtOrigin_); }
    QPointF toQtGlobal(QPointF topLeft) const { return topLeft + qtOrigin_; }
    QRectF fromQtGlobal(const QRectF& qt) const { return qt.translated(-qtOrigin_); }
    QPointF fromQtGlobal(QPointF qt) const { return qt - qtOrigin_; }

    // Root-window pixels to top-left global points. Like Qt, a point is scaled
    // about the native origin of the screen that holds it (the primary's when
    // none does); a rectangle follows the screen of its top-left corner.
    QPointF nativeToTopLeft(QPointF native) const;
    QRectF nativeToTopLeft(const QRectF& native) const;
    // Top-left global points to root-window pixels, the inverse of the above.
    QPointF topLeftToNative(QPointF topLeft) const;
    QRectF topLeftToNative(const QRectF& topLeft) const;

    bool operator==(const ScreenList&) const = default;

private:
    const Screen* nativeHolder(QPointF native) const;
    const Screen* topLeftHolder(QPointF topLeft) const;

    std::vector<Screen> screens_;
    QPointF qtOrigin_;
};

// Builds a screen from its top-left frame; the native geometry is the frame
// scaled about its own top-left corner, placed at nativeOrigin (defaults to
// the frame's top-left scaled by the factor). For tests and fakes.
Screen makeScreen(uint32_t displayId, const QString& name, const QRectF& topLeftFrame, double scaleFactor,
                  bool primary = false, std::optional<QPoint> nativeOrigin = std::nullopt);

// The NSScreen role: the current monitors, kept up to date.
// screens() may be called from any thread; screensChanged is emitted on the
// thread the source lives on (the GUI thread) after the snapshot changed.
class ScreenSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ScreenList screens() const = 0;

signals:
    void screensChanged();
};

}  // namespace kestrum::platform
