/*
 * Decodes a PNG or takes a ready QImage, fits it inside the padded widget and paints it over a
 * faint shadow. Both setters replace image_ and request a repaint, and the placement is computed
 * afresh at each paint, so a resize needs no extra step.
 */
#include "features/dashboard/widgets/captured_image_view.h"

#include <QDebug>
#include <QPainter>

namespace kestrum::app {

namespace {
constexpr int kPadding = 24;
}

CapturedImageView::CapturedImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CapturedImageView"));
}

void CapturedImageView::setImageData(const QByteArray& png)
{
    if (png == data_ && !image_.isNull())
        return;
    data_ = png;
    QImage image;
    if (!image.loadFromData(png))
        qWarning() << "CapturedImageView: the captured image could not be decoded";
    image_ = std::move(image);
    update();
}

void CapturedImageView::setImage(QImage image)
{
    // With the stored bytes dropped, non-empty bytes given to setImageData later are decoded even
    // if they were the last ones set.
    data_.clear();
    image_ = std::move(image);
    update();
}

QRectF CapturedImageView::imageRect() const
{
    if (image_.isNull())
        return {};
    // Screenshots come in physical pixels; at their own device pixel ratio they
    // match the screen's points.
    const QSizeF natural = QSizeF(image_.size()) / qMax(1.0, devicePixelRatioF());
    const QSizeF room = QSizeF(size()) - QSizeF(2 * kPadding, 2 * kPadding);
    QSizeF shown = natural;
    // For example, 800x600 points in a 648x648 widget have 600x600 of room and become 600x450 at
    // (24, 99).
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = natural.scaled(room.expandedTo(QSizeF(1, 1)), Qt::KeepAspectRatio);
    const QPointF topLeft((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0);
    return {topLeft, shown};
}

void CapturedImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawRoundedRect(target.adjusted(-1, -1, 3, 3), 4, 4);
    p.drawImage(target, image_);
}

}  // namespace kestrum::app
