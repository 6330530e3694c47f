/*
 * Cuts single outputs out of one picture of the whole desktop. planOutputCut maps a screen's
 * logical frame into picture pixels and checks that it lies inside; cutOutput copies that
 * rectangle and resamples it where needed. The layout box must come from the same screens the
 * picture shows, because the picture's scale is derived from the box's width.
 */
#include "platform/wayland/layout_cut.h"

#include <QLoggingCategory>

#include <cmath>

namespace kestrum::platform::wayland {

namespace {

Q_LOGGING_CATEGORY(lcCut, "kestrum.platform.capture")

// Scales are multiples of 1/120; closer than half of that they are the same.
constexpr double kScaleTolerance = 1.0 / 240.0;

int scaled(double points, double k)
{
    return int(std::lround(points * k));
}

}  // namespace

QRectF layoutBox(const ScreenList& screens)
{
    // An empty list leaves the box null, which planOutputCut refuses before dividing by its width.
    QRectF box;
    for (const Screen& screen : screens)
        box = box.isNull() ? screen.topLeftFrame : box.united(screen.topLeftFrame);
    return box;
}

Result<OutputCutPlan> planOutputCut(QSize picture, const QRectF& layoutBox, const Screen& screen)
{
    if (picture.isEmpty())
        return Error{QStringLiteral("The desktop's screenshot is empty")};
    if (layoutBox.isEmpty())
        return Error{QStringLiteral("There are no screens to cut the desktop's screenshot into")};
    const double k = picture.width() / layoutBox.width();
    // Screens left of or above the primary have negative coordinates, while the picture starts at
    // pixel 0: with a box from x = -1920, a frame at x = 0 moves to 1920.
    const QRectF frame = screen.topLeftFrame.translated(-layoutBox.topLeft());

    OutputCutPlan plan;
    plan.exact = std::abs(screen.scaleFactor - k) < kScaleTolerance;
    const QPoint corner(scaled(frame.left(), k), scaled(frame.top(), k));
    if (plan.exact) {
        // The size comes from the physical pixels because the logical size may have been
        // truncated: 1366 pixels at scale 1.5 are 910 points, and 910 times 1.5 gives only 1365.
        plan.source = QRect(corner, screen.nativeGeometry.size());
    } else {
        // Each edge is rounded by itself, not the width, so neighbours that share an edge meet
        // without a gap or overlap. QRect's second corner is inclusive, hence the one pixel less.
        plan.source = QRect(corner, QPoint(scaled(frame.right(), k), scaled(frame.bottom(), k)) - QPoint(1, 1));
    }
    // QImage::copy fills whatever lies outside the picture with blank pixels instead of failing,
    // so a partly covered output has to be refused here.
    if (plan.source.isEmpty() || !QRect(QPoint(0, 0), picture).contains(plan.source))
        return Error{QStringLiteral("The desktop's screenshot (%1×%2 pixels) does not cover output %3")
                         .arg(picture.width())
                         .arg(picture.height())
                         .arg(screen.name)};
    return plan;
}

Result<QImage> cutOutput(const QImage& picture, const QRectF& layoutBox, const Screen& screen)
{
    const Result<OutputCutPlan> plan = planOutputCut(picture.size(), layoutBox, screen);
    if (!plan)
        return plan.error();
    QImage cut = picture.copy(plan->source);
    const QSize physical = screen.nativeGeometry.size();
    if (!plan->exact && cut.size() != physical) {
        qCDebug(lcCut).noquote() << QStringLiteral(
                                        "output %1 (scale %2) lies at %3×%4 pixels in a screenshot at scale %5: "
                                        "resampled to %6×%7")
                                        .arg(screen.name)
                                        .arg(screen.scaleFactor)
                                        .arg(cut.width())
                                        .arg(cut.height())
                                        .arg(picture.width() / layoutBox.width())
                                        .arg(physical.width())
                                        .arg(physical.height());
        // The aspect ratio is ignored because rounding the edges can change it slightly, and the
        // result must have exactly the physical size.
        cut = cut.scaled(physical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return cut;
}

}  // namespace kestrum::platform::wayland
