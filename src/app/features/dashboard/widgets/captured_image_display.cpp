/*
 * Decodes a captured image, works out where it fits in the widget, and lays the drawing overlay
 * over exactly that rectangle, painting only a shadow itself. setImageData keeps the bytes and the
 * decoded picture and hands both to the overlay. A new image, a resize or a show then runs
 * layoutEditor, which takes its geometry from imageRect, as the shadow does. Results travel the
 * other way, from the overlay's callbacks to the ones held in callbacks_.
 */
#include "features/dashboard/widgets/captured_image_display.h"

#include "features/editor/drawing_overlay.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrum::app {

namespace {
constexpr int kPadding = 24;
}

CapturedImageDisplay::CapturedImageDisplay(QWidget* parent) : QWidget(parent), overlay_(new DrawingOverlay(this))
{
    setObjectName(QStringLiteral("CapturedImageDisplay"));
    overlay_->setCornerRadius(kCornerRadius);
    // The callbacks hold a guarded pointer, so one that arrives after this widget has gone does
    // nothing.
    const QPointer<CapturedImageDisplay> self(this);
    // No export after an edit: copy and save ask for the image when they need it.
    overlay_->setCallbacks({
        .onImageExported =
            [self](QByteArray png) {
                if (self && self->callbacks_.onImageEdited)
                    self->callbacks_.onImageEdited(std::move(png));
            },
        .onUndoRedoStateChanged =
            [self](bool canUndo, bool canRedo) {
                if (self)
                    self->_handleUndoRedoStateChanged(canUndo, canRedo);
            },
        .onElementConfigSync =
            [self](QString tool, int width, QColor color) {
                if (self && self->callbacks_.onElementConfigSync)
                    self->callbacks_.onElementConfigSync(std::move(tool), width, color);
            },
    });
}

void CapturedImageDisplay::setImageData(const QByteArray& png)
{
    // The same bytes are not handed to the overlay twice. If they failed to decode, image_ is null
    // and they are tried again.
    if (png == data_ && !image_.isNull())
        return;
    data_ = png;
    QImage image;
    if (!image.loadFromData(png))
        qWarning() << "CapturedImageDisplay: the captured image could not be decoded";
    // After a failed decode the null image is still passed on: imageRect turns empty and no shadow
    // is painted, so the previous picture does not stay behind under the new data.
    image_ = std::move(image);
    overlay_->setImage(image_, data_);
    layoutEditor();
    update();
}

void CapturedImageDisplay::setEditing(const std::optional<QString>& selectedTool, int strokeWidth,
                                      const QColor& strokeColor)
{
    overlay_->setSelectedTool(selectedTool);
    overlay_->setStrokeStyle(strokeWidth, strokeColor);
    overlay_->setDrawingMode(selectedTool.has_value());
}

QRectF CapturedImageDisplay::imageRect() const
{
    if (image_.isNull())
        return {};
    // Screenshots come in physical pixels; at their own device pixel ratio they
    // match the screen's points.
    const QSizeF natural = QSizeF(image_.size()) / std::max(1.0, devicePixelRatioF());
    // With a device pixel ratio of 2, a 3840x2160 screenshot is naturally 1920x1080. In a 1200x700
    // widget inside a 1200x800 window, the padding leaves 1152x652 and the window's shares cut
    // that to 1080x640. The image scales to 1080x607.5, rounds to 1080x608 and sits at (60, 46).
    QSizeF room = QSizeF(size()) - QSizeF(2 * kPadding, 2 * kPadding);
    if (const QWidget* w = window(); w && w != this)
        room = room.boundedTo(QSizeF(w->width() * kMaxWidthShare, w->height() * kMaxHeightShare));
    QSizeF shown = natural;
    // A widget smaller than its padding makes the room negative; expandedTo keeps the target at
    // one point or more.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = natural.scaled(room.expandedTo(QSizeF(1, 1)), Qt::KeepAspectRatio);
    // Whole pixels, so that the editor on top covers the image exactly.
    shown = QSizeF(std::max(1.0, std::round(shown.width())), std::max(1.0, std::round(shown.height())));
    const QPointF topLeft(std::round((width() - shown.width()) / 2.0), std::round((height() - shown.height()) / 2.0));
    return {topLeft, shown};
}

void CapturedImageDisplay::layoutEditor()
{
    const QRect target = imageRect().toRect();
    if (overlay_->geometry() != target)
        overlay_->setGeometry(target);
}

void CapturedImageDisplay::resizeEvent(QResizeEvent* event)
{
    layoutEditor();
    QWidget::resizeEvent(event);
}

void CapturedImageDisplay::showEvent(QShowEvent* event)
{
    // The window's size limits the image too, and may differ from what it was at the last layout.
    layoutEditor();
    QWidget::showEvent(event);
}

void CapturedImageDisplay::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    // A soft shadow: a few widening rounded outlines, each fainter.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF target = imageRect().translated(0, 2);
    // The layers overlap, so their faint alphas add up: just outside the edge all six lie on top
    // of each other, while the outermost ring has only one.
    for (int i = 6; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(target.adjusted(-i, -i, i, i), kCornerRadius + i, kCornerRadius + i);
    }
}

void CapturedImageDisplay::clearAllAnnotations() { overlay_->clearAllAnnotations(); }

QCoro::Task<> CapturedImageDisplay::exportEditedImage()
{
    // Nothing of this widget is touched after the await, so the rest of the coroutine does not
    // depend on it still existing. The task carries no image; the PNG comes through the overlay's
    // onImageExported.
    QPointer<DrawingOverlay> overlay(overlay_);
    if (overlay)
        co_await overlay->exportImageWithDrawings();
}

void CapturedImageDisplay::_handleUndoRedoStateChanged(bool canUndo, bool canRedo)
{
    if (!callbacks_.onUndoRedoStateChanged)
        return;
    // The receiver may keep undo and redo for longer than this widget lives, hence the guarded
    // pointer. An action that is not available is passed as an empty function, which must not be
    // called.
    const QPointer<CapturedImageDisplay> self(this);
    std::function<void()> undo;
    std::function<void()> redo;
    if (canUndo)
        undo = [self] {
            if (self)
                self->_performUndo();
        };
    if (canRedo)
        redo = [self] {
            if (self)
                self->_performRedo();
        };
    callbacks_.onUndoRedoStateChanged(canUndo, canRedo, std::move(undo), std::move(redo));
}

void CapturedImageDisplay::_performUndo() { overlay_->undo(); }

void CapturedImageDisplay::_performRedo() { overlay_->redo(); }

}  // namespace kestrum::app
