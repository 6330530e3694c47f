/*
 * Paints the overlay and drives its fade from two flags, hovered and active: either one lights the
 * screen, and it dims again only when both are off. The fade is held in value_, from 0 for fully
 * dimmed to 1 for clear, which the animation moves and dimmingOpacity turns into the black layer's
 * opacity. The labels follow the flags directly, so they appear or vanish at once while the
 * dimming is still moving.
 */
#include "features/recording/windows/screen_overlay_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrum::app {

namespace {

constexpr int kLabelMargin = 20;
constexpr int kLabelPaddingH = 16;
constexpr int kLabelPaddingV = 8;
constexpr qreal kLabelRadius = 8;

void paintLabel(QPainter& p, const QString& text, const QFont& font, const QColor& box, int y, int width)
{
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 2 * kLabelPaddingH, metrics.height() + 2 * kLabelPaddingV);
    // In a window 1000 wide, text 100 wide gives a box of 132 that starts at 434. Dividing by 2.0
    // keeps the half pixel for odd differences.
    const QRectF rect((width - size.width()) / 2.0, y, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(box);
    p.drawRoundedRect(rect, kLabelRadius, kLabelRadius);
    p.setFont(font);
    // The box was drawn without a pen, but text is drawn with the pen, so it has to be set again
    // here.
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, text);
}

}  // namespace

// The fade starts at the end that matches isActive, so a window opened as active is clear from its
// first paint without an animation.
ScreenOverlayWindow::ScreenOverlayWindow(ScreenInfo screen, bool isActive, std::function<void()> onScreenSelected,
                                         QWidget* parent)
    : QWidget(parent),
      screen_(std::move(screen)),
      isActive_(isActive),
      onScreenSelected_(std::move(onScreenSelected)),
      value_(isActive ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("ScreenOverlayWindow"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(screen_.toString());
    _animationController.setDuration(kAnimationMs);
    connect(&_animationController, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toReal();
        update();
    });
}

qreal ScreenOverlayWindow::dimmingOpacity() const { return kDimmedOpacity * (1.0 - value_); }

void ScreenOverlayWindow::setBackdrop(QPixmap backdrop)
{
    backdrop_ = std::move(backdrop);
    update();
}

void ScreenOverlayWindow::setActive(bool active)
{
    if (active == isActive_)
        return;
    isActive_ = active;
    if (active)
        playForward();
    else if (!hovered_)
        playReverse();
    // The labels depend on the flags, and no animation step repaints them when the fade is already
    // at its end.
    update();
}

void ScreenOverlayWindow::playForward()
{
    _animationController.stop();
    if (value_ >= 1.0)
        return;
    _animationController.setStartValue(value_);
    _animationController.setEndValue(1.0);
    // Starting from the current value with a proportional duration keeps the speed constant when a
    // fade is reversed midway: from 0.25 the remaining 0.75 takes 150 ms.
    _animationController.setDuration(qRound(kAnimationMs * (1.0 - value_)));
    _animationController.start();
}

void ScreenOverlayWindow::playReverse()
{
    _animationController.stop();
    if (value_ <= 0.0)
        return;
    _animationController.setStartValue(value_);
    _animationController.setEndValue(0.0);
    _animationController.setDuration(qRound(kAnimationMs * value_));
    _animationController.start();
}

void ScreenOverlayWindow::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    playForward();
    update();
    QWidget::enterEvent(event);
}

void ScreenOverlayWindow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // An active screen stays lit after the pointer has gone and loses only its hint.
    if (!isActive_)
        playReverse();
    update();
    QWidget::leaveEvent(event);
}

void ScreenOverlayWindow::mousePressEvent(QMouseEvent* event)
{
    // Any mouse button counts as the choice, and accepting the event keeps it from reaching the
    // parent widget.
    event->accept();
    if (onScreenSelected_)
        onScreenSelected_();
}

void ScreenOverlayWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!backdrop_.isNull())
        p.drawPixmap(rect(), backdrop_);
    else {
        // Blending a transparent colour would change nothing, so Source mode overwrites the pixels
        // with transparency. SourceOver must be restored before the translucent layers that
        // follow.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Fully dimmed, the alpha is 128 of 255; halfway through the fade the opacity is 0.25 and the
    // alpha 64.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * dimmingOpacity())));

    if (showsNameLabel()) {
        QFont name = font();
        name.setPixelSize(16);
        name.setWeight(QFont::Medium);
        paintLabel(p, screen_.toString(), name, QColor(0, 0, 0, qRound(255 * 0.6)), kLabelMargin, width());
    }
    if (showsSelectHint()) {
        QFont hint = font();
        hint.setPixelSize(14);
        hint.setBold(true);
        // Repeats paintLabel's height calculation, because that function takes the top edge while
        // this label is placed from the bottom. With a font height of 18 the box is 34 high, so in
        // a window 1080 high it starts at 1026.
        const int height = QFontMetrics(hint).height() + 2 * kLabelPaddingV;
        paintLabel(p, QString::fromLatin1(kSelectHint), hint, QColor(128, 0, 128, qRound(255 * 0.8)),
                   this->height() - kLabelMargin - height, width());
    }
}

}  // namespace kestrum::app
