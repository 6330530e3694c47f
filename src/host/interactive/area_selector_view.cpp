/*
 * Lets the user drag out a rectangle on one display, adjust it and end with a button or a key.
 * Mouse positions are turned bottom-up on entry, all geometry is kept that way, and child widgets
 * are flipped back when placed. A press starts either a gesture on the movable rectangle or a new
 * drawing; the release swaps the rubber band for the movable rectangle and adds the tool bar. The
 * selector receives the finished pick, the cancel and the size text, and is checked for null
 * before each use.
 */
#include "host/interactive/area_selector_view.h"

#include "host/interactive/area_geometry.h"
#include "host/interactive/coordinate_converter.h"
#include "host/interactive/draggable_resizable_view.h"
#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/selection_event_handler.h"
#include "host/interactive/selection_style.h"
#include "host/interactive/toolbar_button.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrum::host {

namespace {

// The rectangle shown while dragging.
class RubberBandView : public QWidget {
public:
    // Mouse events pass through to the selector view, which does the drawing itself.
    explicit RubberBandView(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A frame only: inside, the screen shows as it will be captured.
        QPainter p(this);
        p.setPen(QPen(style::systemBlue(), 2));
        p.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its line, so an inset of 1 puts the whole stroke inside the
        // widget; without it the outer half would be clipped.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The dark bar that holds the buttons.
class ToolbarView : public QWidget {
public:
    explicit ToolbarView(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("areaToolbar"));
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(style::black(0.3));
        shadow->setOffset(0, 2);  // below the bar
        shadow->setBlurRadius(8);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(bar, style::black(0.85));
        p.setPen(QPen(style::white(0.15), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards lets the 1-wide line fall on whole pixels, and the radius shrinks
        // by the same half (8 to 7.5) so that it stays parallel to the filled edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }
};

// Hidden at once, deleted once the event that asked for it is over (a button
// may be removing its own tool bar).
template <typename T>
void discard(QPointer<T>& view)
{
    // A null view is skipped, so removal may be asked for repeatedly. The pointer is cleared right
    // away although the widget still lives until the event loop deletes it: code that runs in
    // between already sees no view.
    if (view) {
        view->hide();
        view->deleteLater();
    }
    view.clear();
}

// Rounds to the nearest pixel instead of cutting off: 99.6 becomes 100. Position and size are
// rounded separately, so x 10.4 with width 20.4 gives 10 and 20, with the right edge at 30.
QRect pixelRect(const QRectF& r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

}  // namespace

AreaSelectorView::AreaSelectorView(SelectionController* selector, const SelectionScreen& screen,
                                   CaptureMode captureMode)
    : selector_(selector), associatedScreen_(screen), captureMode_(captureMode)
{
    // Key presses reach a widget only while it has the focus; without a focus policy Escape and
    // Return would depend on someone else setting it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    // Lives as long as the view, as its child, which is why the other methods use it without a
    // null check. It ignores the mouse so that it never takes a press meant for the view.
    sizeLabel_ = new QLabel(this);
    sizeLabel_->setObjectName(QStringLiteral("areaSizeLabel"));
    sizeLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sizeLabel_->setStyleSheet(QStringLiteral(
        "QLabel#areaSizeLabel { color: white; background: rgba(0,0,0,0.75); border-radius: 4px; padding: 2px 6px; }"));
    sizeLabel_->hide();
}

// Takes points and shows pixels: 200 by 100 points at a scale factor of 2 reads 400 × 200. Without
// a selector the label of this view is used, with the pointer mapped into its coordinates.
void AreaSelectorView::reportSize(const QRectF& rect, const QPointF& globalPointer)
{
    // Physical pixels, as the screenshot will have them.
    const double scale = associatedScreen_ ? associatedScreen_->scaleFactor : 1.0;
    const QString text =
        QStringLiteral("%1 \u00d7 %2").arg(std::lround(rect.width() * scale)).arg(std::lround(rect.height() * scale));
    // While the button is down the pointer may be over another display: its
    // overlay shows the size there.
    if (selector_)
        selector_->showAreaSize(text, globalPointer);
    else
        showSizeAt(text, mapFromGlobal(globalPointer));
}

void AreaSelectorView::endSizeReport()
{
    if (selector_)
        selector_->showAreaSize(QString(), QPointF());
    // Hidden here directly as well, since reportSize() uses this label itself when there is no
    // selector.
    hideSize();
}

// The pointer is in this view's top-down coordinates, unlike most geometry here.
void AreaSelectorView::showSizeAt(const QString& text, const QPointF& pointer)
{
    sizeLabel_->setText(text);
    // Must come before the placing below, which reads the label's width and height for the new
    // text.
    sizeLabel_->adjustSize();
    // Below and right of the pointer, clear of the cursor; turned to the
    // other side where the display ends.
    constexpr int gap = 18;
    const QPoint at = pointer.toPoint();
    int x = at.x() + gap;
    int y = at.y() + gap;
    // In a view 1000 wide, a label 100 wide with the pointer at 950 would end at 1068, so it goes
    // to 950 - 18 - 100 = 832.
    if (x + sizeLabel_->width() > width())
        x = at.x() - gap - sizeLabel_->width();
    if (y + sizeLabel_->height() > height())
        y = at.y() - gap - sizeLabel_->height();
    // For a label that fits on neither side. The inner max keeps the upper bound from going below
    // 0, which std::clamp does not allow.
    sizeLabel_->move(std::clamp(x, 0, std::max(0, width() - sizeLabel_->width())),
                     std::clamp(y, 0, std::max(0, height() - sizeLabel_->height())));
    sizeLabel_->show();
    // The label is the oldest child, so the band, the movable rectangle and the bar would
    // otherwise cover it.
    sizeLabel_->raise();
}

void AreaSelectorView::hideSize() { sizeLabel_->hide(); }

void AreaSelectorView::spotlight(const QRectF& rect)
{
    // Does nothing when the view sits in another kind of window.
    if (auto* overlay = qobject_cast<InteractiveOverlayWindow*>(window()))
        overlay->setSpotlight(rect.isEmpty() ? QRect() : pixelRect(CoordinateConverter::flip(rect, height())));
}

// Depends on the current height: in a view 1000 high, y 100 from the top becomes 900 from the
// bottom.
QPointF AreaSelectorView::bottomUp(const QPointF& topDown) const
{
    return CoordinateConverter::flip(topDown, height());
}

// The child must be a direct child of this view, because the flip uses this view's height and
// setGeometry() counts from the parent.
void AreaSelectorView::setChildFrame(QWidget* child, const QRectF& bottomUpFrame) const
{
    child->setGeometry(pixelRect(CoordinateConverter::flip(bottomUpFrame, height())));
}

std::optional<QRectF> AreaSelectorView::toolbarFrame() const
{
    if (!toolbar_)
        return std::nullopt;
    return CoordinateConverter::flip(QRectF(toolbar_->geometry()), height());
}

void AreaSelectorView::removeSelectionViews()
{
    discard(selectionView_);
    discard(draggableSelectionView_);
    spotlight(QRectF());
}

// The buttons are children of the bar and go with it; their pointers are cleared now so that the
// accessors do not return buttons about to be deleted.
void AreaSelectorView::removeToolbar()
{
    discard(toolbar_);
    saveButton_.clear();
    cancelButton_.clear();
    confirmButton_.clear();
}

void AreaSelectorView::clearAllSelections()
{
    isSelecting_ = false;
    sizeLabel_->hide();
    removeSelectionViews();
    removeToolbar();
}

void AreaSelectorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = bottomUp(event->position());
    // The tracking frame decides, so a press a little outside the rectangle may still grab it.
    // Anywhere else the press discards the old area and starts a new one.
    if (draggableSelectionView_ && CoordinateConverter::contains(draggableSelectionView_->trackingFrame(), p)) {
        draggableSelectionView_->beginGesture(p);
        return;
    }
    // Clears every display's area, this one's included.
    if (selector_)
        selector_->clearAllSelections();
    selectionStart_ = p;
    selectionEnd_ = p;
    // Has to follow the clearing above, which ends any drawing in progress.
    isSelecting_ = true;
    // Repeats the clearing for a view without a selector; otherwise nothing is left to remove.
    removeSelectionViews();
    removeToolbar();
    auto* band = new RubberBandView(this);
    setChildFrame(band, selectionRect_);
    band->show();
    selectionView_ = band;
}

void AreaSelectorView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = bottomUp(event->position());
    // Stored before the gesture step, because onFrameChanged passes only the frame and its handler
    // needs the pointer's place for the size label.
    lastGlobalPointer_ = event->globalPosition();
    if (draggableSelectionView_ && (draggableSelectionView_->isDragging() || draggableSelectionView_->isResizing())) {
        draggableSelectionView_->dragStep(p);
        return;
    }
    if (!isSelecting_ || !selectionStart_)
        return;
    // The pointer may wander onto another display while the button is down;
    // the rectangle stays on this one, where it is shown and captured.
    selectionEnd_ = area::clampedToView(p, size());
    selectionRect_ = area::spannedRect(*selectionStart_, *selectionEnd_);
    if (selectionView_)
        setChildFrame(selectionView_, selectionRect_);
    spotlight(selectionRect_);
    reportSize(selectionRect_, event->globalPosition());
}

void AreaSelectorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (draggableSelectionView_ && (draggableSelectionView_->isDragging() || draggableSelectionView_->isResizing())) {
        draggableSelectionView_->endGesture();
        return;
    }
    if (!isSelecting_ || !selectionStart_ || !selectionEnd_)
        return;
    selectionEnd_ = area::clampedToView(bottomUp(event->position()), size());
    isSelecting_ = false;
    endSizeReport();
    const QRectF rect = area::spannedRect(*selectionStart_, *selectionEnd_);
    // A plain click spans an empty rectangle and ends in the other branch, which leaves neither
    // band nor spotlight.
    if (area::isLargeEnough(rect)) {
        finalSelectionRect_ = rect;
        createDraggableSelection();
        updateToolbarPositions(rect);
    } else {
        removeSelectionViews();
    }
}

void AreaSelectorView::createDraggableSelection()
{
    // Also clears the spotlight, so it is set again below for the final rectangle.
    removeSelectionViews();
    auto* view = new DraggableResizableView(finalSelectionRect_, this);
    QPointer<AreaSelectorView> self(this);
    view->onFrameChanged = [self](const QRectF& frame) {
        if (self) {
            self->updateToolbarPositions(frame);
            self->spotlight(frame);
            self->reportSize(frame, self->lastGlobalPointer_);
        }
    };
    view->onGestureEnded = [self] {
        if (self)
            self->endSizeReport();
    };
    view->show();
    spotlight(finalSelectionRect_);
    draggableSelectionView_ = view;
    // A new child is stacked on top of its siblings and would cover an existing bar.
    if (toolbar_)
        toolbar_->raise();
}

void AreaSelectorView::updateToolbarPositions(const QRectF& rect)
{
    const QRectF frame = area::toolbarFrame(rect, size(), captureMode_);
    // An existing bar is only moved, so its buttons and their connections survive every step of a
    // drag.
    if (toolbar_) {
        setChildFrame(toolbar_, frame);
        return;
    }
    auto* bar = new ToolbarView(this);
    setChildFrame(bar, frame);
    for (const area::ToolbarButtonLayout& layout : area::toolbarButtons(captureMode_)) {
        auto* button = new ToolbarButton(layout.symbol, layout.tooltip, ToolbarButton::ButtonStyle::normal, bar);
        // Bottom-up y 12 in a 60-point bar is also 12 from its top.
        button->setGeometry(int(layout.x), int(area::kToolbarPadding), int(area::kButtonSize), int(area::kButtonSize));
        switch (layout.action) {
        case area::ToolbarAction::save:
            connect(button, &QAbstractButton::clicked, this, &AreaSelectorView::saveButtonClicked);
            saveButton_ = button;
            break;
        case area::ToolbarAction::cancel:
            connect(button, &QAbstractButton::clicked, this, &AreaSelectorView::cancelButtonClicked);
            cancelButton_ = button;
            break;
        case area::ToolbarAction::confirm:
            connect(button, &QAbstractButton::clicked, this, &AreaSelectorView::confirmButtonClicked);
            confirmButton_ = button;
            break;
        }
    }
    bar->show();
    bar->raise();
    toolbar_ = bar;
}

void AreaSelectorView::saveButtonClicked()
{
    endPick(true);
}

void AreaSelectorView::confirmButtonClicked()
{
    endPick(false);
}

void AreaSelectorView::cancelButtonClicked()
{
    cancelSelection();
}

void AreaSelectorView::endPick(bool saveAs)
{
    // The live frame comes first: finalSelectionRect_ keeps the rectangle as it was drawn and does
    // not follow later moves or resizes.
    const QRectF rect = draggableSelectionView_ ? draggableSelectionView_->frame() : finalSelectionRect_;
    if (!associatedScreen_ || !selector_)
        return;
    // From the view's own coordinates to the area form the event handler takes, using the frame of
    // this display.
    const QRectF area = CoordinateConverter::viewRectToArea(rect, associatedScreen_->frame);
    const InteractiveSelection selection =
        selector_->eventHandler()->handleAreaSelected(area, *associatedScreen_, saveAs);
    selector_->complete(selection);
}

void AreaSelectorView::cancelSelection()
{
    isSelecting_ = false;
    removeSelectionViews();
    removeToolbar();
    // Told last, when this view has already dropped its drawing state.
    if (selector_)
        selector_->cancel();
}

void AreaSelectorView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancelSelection();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:  // keypad
        // As the confirm button, on whichever display the rectangle is:
        // the keyboard goes to one overlay only.
        if (selector_)
            selector_->confirmArea();
        return;
    default:
        // Other keys get the default handling, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

}  // namespace kestrum::host
