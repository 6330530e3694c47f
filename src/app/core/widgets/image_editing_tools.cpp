/*
 * Draws the editing tool buttons and keeps the selected tool together with a stroke width and
 * colour per tool. A press goes through pressTool, which updates the selection, tells the owner,
 * toggles the options pop-up and reports the tool's settings. Changes made in the pop-up come back
 * through lambdas that store them per tool and report them again. The owner pushes its own state
 * in with setState, which calls no callbacks, so an echo of a press cannot loop. The pop-up is a
 * child of the window rather than of the row, so the row removes it when hidden or destroyed.
 */
#include "core/widgets/image_editing_tools.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"
#include "core/widgets/drawing_options_picker.h"
#include "core/widgets/vertical_divider.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>

namespace kestrum::app {

namespace {

// Blue marks selection and keyboard focus; red is the starting colour of each tool.
const QColor kBlue(0xFF2196F3);
const QColor kRed(0xFFF44336);

// Text starts at its largest size option (24 pixels), so that the pop-up
// shows which size is in use from the first time it opens.
int defaultWidth(const QString& tool) { return tool == QLatin1String("text") ? 8 : 4; }

struct ToolSpec {
    const char* id;
    MaterialIcon icon;
    const char* tooltipKey;
};

// The order here is the button order. An id is also the key of the width, colour and button tables
// and part of the object name, as in "ToolButton_arrow". The pop-up looks up "rectangle" as its
// anchor and does not open if that id is absent.
const ToolSpec kTools[] = {
    {"rectangle", MaterialIcon::cropSquare, l10n::rectangle},
    {"circle", MaterialIcon::circleOutline, l10n::circle},
    {"arrow", MaterialIcon::arrowForward, l10n::arrow},
    {"draw", MaterialIcon::edit, l10n::draw},
    {"mosaic", MaterialIcon::blurOn, l10n::mosaic},
    {"text", MaterialIcon::textFields, l10n::text},
};

}  // namespace

// ---- button ----

EditingToolButton::EditingToolButton(MaterialIcon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void EditingToolButton::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

bool EditingToolButton::event(QEvent* event)
{
    // It shows no text: its tooltip is its name for screen readers.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void EditingToolButton::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1-pixel outline on whole pixels: for a 32-pixel button the box
    // runs from 0.5 to 31.5, so the stroke covers 0 to 1 and 31 to 32.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        p.setPen(QPen(kBlue, 1));
        // Alpha 38 of 255 is about 15 %, so the button's background shows through the tint.
        p.setBrush(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 38));
        p.drawRoundedRect(box, 6, 6);
    } else if (isEnabled() && (underMouse() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 128, 45));
        p.drawRoundedRect(box, 6, 6);
    }
    if (hasFocus()) {
        p.setPen(QPen(kBlue, 1.5, Qt::DotLine));
        // Clears the brush left by the branches above; otherwise the focus ring would lay a second
        // tint over the box.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 5, 5);
    }
    QColor ink = selected_ ? kBlue : theme.textLarge;
    // Comes after the selection colour and overrides it: a button both selected and disabled keeps
    // its blue box but gets the faded icon.
    if (!isEnabled()) {
        ink = theme.textSecondary;
        ink.setAlphaF(0.45);
    }
    paintMaterialIcon(p, QRectF(rect()), icon_, kIconSize, ink);
}

// ---- the row ----

const QStringList& ImageEditingTools::toolIds()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QStringList ids = [] {
        QStringList out;
        for (const ToolSpec& t : kTools)
            out << QString::fromLatin1(t.id);
        return out;
    }();
    return ids;
}

ImageEditingTools::ImageEditingTools(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImageEditingTools"));
    // Gives each tool its own entries: width 8 for "text", 4 for the others, and red for all six.
    for (const QString& tool : toolIds()) {
        _strokeWidths.insert(tool, defaultWidth(tool));
        _colors.insert(tool, kRed);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    undo_ = new EditingToolButton(MaterialIcon::undo, this);
    undo_->setObjectName(QStringLiteral("UndoButton"));
    redo_ = new EditingToolButton(MaterialIcon::redo, this);
    redo_->setObjectName(QStringLiteral("RedoButton"));
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        if (undo_->isEnabled() && onUndo_)
            onUndo_();
    });
    connect(redo_, &QAbstractButton::clicked, this, [this] {
        if (redo_->isEnabled() && onRedo_)
            onRedo_();
    });
    row->addWidget(undo_);
    row->addWidget(redo_);
    auto* divider = new VerticalDivider(this);
    divider->setFixedHeight(20);
    row->addSpacing(4);
    row->addWidget(divider, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    for (const ToolSpec& spec : kTools) {
        const QString id = QString::fromLatin1(spec.id);
        auto* b = new EditingToolButton(spec.icon, this);
        b->setObjectName(QStringLiteral("ToolButton_") + id);
        connect(b, &QAbstractButton::clicked, this, [this, id] { pressTool(id); });
        row->addWidget(b);
        tools_.insert(id, b);
    }
    // Both calls need tools_ filled: refreshTexts dereferences the button it looks up for each
    // entry of kTools.
    refreshTexts();
    syncButtons();
}

// The pop-up's callbacks hold a pointer to this row, while the window that owns the pop-up can
// outlive it.
ImageEditingTools::~ImageEditingTools() { _removeOverlay(); }

void ImageEditingTools::refreshTexts()
{
    const Localization texts = Localization::of(this);
    undo_->setToolTip(texts.translate(l10n::undo));
    redo_->setToolTip(texts.translate(l10n::redo));
    for (const ToolSpec& spec : kTools)
        tools_.value(QString::fromLatin1(spec.id))->setToolTip(texts.translate(spec.tooltipKey));
}

void ImageEditingTools::changeEvent(QEvent* event)
{
    // A new parent is handled like a language change because the texts are looked up through this
    // widget.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        refreshTexts();
    QWidget::changeEvent(event);
}

void ImageEditingTools::hideEvent(QHideEvent* event)
{
    // A pop-up left behind would float over whatever the window shows next.
    _removeOverlay();
    QWidget::hideEvent(event);
}

void ImageEditingTools::setState(std::optional<QString> selectedTool, bool canUndo, bool canRedo,
                                 std::function<void()> onUndo, std::function<void()> onRedo)
{
    // Must run before the move below empties the argument. A tool without entries gets the
    // defaults; remembered settings are kept.
    if (selectedTool && selectedTool != selectedTool_)
        ensureEntries(*selectedTool);
    selectedTool_ = std::move(selectedTool);
    onUndo_ = std::move(onUndo);
    onRedo_ = std::move(onRedo);
    undo_->setEnabled(canUndo);
    redo_->setEnabled(canRedo);
    syncButtons();
}

void ImageEditingTools::ensureEntries(const QString& tool)
{
    if (!_strokeWidths.contains(tool))
        _strokeWidths.insert(tool, defaultWidth(tool));
    if (!_colors.contains(tool))
        _colors.insert(tool, kRed);
}

void ImageEditingTools::syncButtons()
{
    // An empty selection equals no key, so it clears every button, as does an id that has no
    // button here.
    for (auto it = tools_.cbegin(); it != tools_.cend(); ++it)
        it.value()->setSelected(selectedTool_ == it.key());
}

int ImageEditingTools::strokeWidthFor(const QString& tool) const
{
    // Falls back to the default without storing it, so asking about an unknown tool leaves the
    // table unchanged.
    return _strokeWidths.value(tool, defaultWidth(tool));
}

QColor ImageEditingTools::colorFor(const QString& tool) const { return _colors.value(tool, kRed); }

int ImageEditingTools::currentStrokeWidth() const { return selectedTool_ ? strokeWidthFor(*selectedTool_) : 4; }

QColor ImageEditingTools::currentColor() const { return selectedTool_ ? colorFor(*selectedTool_) : kRed; }

void ImageEditingTools::pressTool(const QString& tool)
{
    ensureEntries(tool);
    // The dashboard echoes the choice back through setState; until it does,
    // the press alone decides which tool the pop-up configures.
    selectedTool_ = tool;
    syncButtons();
    if (callbacks_.onToolSelected)
        callbacks_.onToolSelected(tool);
    // The toggle ignores which tool was pressed. With the pop-up open for "arrow", pressing "text"
    // selects text and closes it; another press on "text" opens it with the text settings.
    if (_isOverlayVisible)
        _removeOverlay();
    else
        _showDrawingOptionsPicker(tool);
    // Runs whether the pop-up opened or closed, so the owner receives the settings of the newly
    // pressed tool. A first press on "text" reports 8 and red.
    if (callbacks_.onConfigChanged)
        callbacks_.onConfigChanged(strokeWidthFor(tool), colorFor(tool));
}

void ImageEditingTools::_showDrawingOptionsPicker(const QString& tool)
{
    QWidget* host = window();
    // The row needs a surrounding window to place the pop-up in; when the row is itself the
    // window, nothing is shown.
    EditingToolButton* anchor = tools_.value(QStringLiteral("rectangle"));
    if (!host || host == this || !anchor)
        return;
    DrawingOptionsPicker::Options options;
    options.tool = tool;
    options.strokeWidth = strokeWidthFor(tool);
    options.color = colorFor(tool);
    options.texts = Localization::of(this);
    // The new width is stored for the tool selected when the change arrives, not for the one the
    // pop-up was opened with; without a selection it is dropped. The colour callback follows the
    // same rule.
    options.onStrokeWidthChanged = [this](int width) {
        if (!selectedTool_)
            return;
        _strokeWidths.insert(*selectedTool_, width);
        if (callbacks_.onConfigChanged)
            callbacks_.onConfigChanged(width, currentColor());
    };
    options.onColorChanged = [this](QColor color) {
        if (!selectedTool_)
            return;
        _colors.insert(*selectedTool_, color);
        if (callbacks_.onConfigChanged)
            callbacks_.onConfigChanged(currentStrokeWidth(), color);
    };
    auto* picker = new DrawingOptionsPicker(std::move(options), host);
    auto* shadow = new QGraphicsDropShadowEffect(picker);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    picker->setGraphicsEffect(shadow);
    // Converted to window coordinates because the pop-up is the window's child. With a 32-pixel
    // button and a gap of 4, its top lies 36 pixels below the top of the anchor.
    const QPoint below = anchor->mapTo(host, QPoint(0, anchor->height() + kPopupGap));
    picker->move(below);
    picker->show();
    // Puts the pop-up above its sibling widgets in the window.
    picker->raise();
    _overlayEntry = picker;
    _isOverlayVisible = true;
}

void ImageEditingTools::hideOverlay() { _removeOverlay(); }

void ImageEditingTools::_removeOverlay()
{
    // Deletion is deferred to the event loop, so the pop-up is not destroyed in the middle of its
    // own event handling; hiding it makes it vanish at once. The guarded pointer is null if the
    // window has already destroyed the pop-up, and calling this with nothing open does no harm.
    if (_overlayEntry)
        _overlayEntry->deleteLater();
    if (_overlayEntry)
        _overlayEntry->hide();
    _overlayEntry = nullptr;
    _isOverlayVisible = false;
}

}  // namespace kestrum::app
