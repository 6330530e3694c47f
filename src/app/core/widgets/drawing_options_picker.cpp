/*
 * Builds and paints the row of size and colour choices for one editing tool. The constructor picks
 * captions and choices by the tool's name and wires each button to chooseStrokeWidth() or
 * chooseColor(). Those two store the new value, refresh the marks through syncMarks() and only
 * then call the owner's callback. The buttons don't decide for themselves whether they are
 * current; they paint the flag that syncMarks() gives them.
 */
#include "core/widgets/drawing_options_picker.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"
#include "core/widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kestrum::app {

namespace {

constexpr int kOptionSize = 24;
const QColor kBlue(0xFF2196F3);

// Draws nothing without keyboard focus. The inset of 0.75 is half the pen width of 1.5, so the
// whole stroke stays inside the widget; the brush is cleared because a leftover fill would cover
// what was painted before.
void paintFocusRing(QPainter& p, const QWidget& w, const QColor& color)
{
    if (!w.hasFocus())
        return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1.5, Qt::DotLine));
    p.drawRoundedRect(QRectF(w.rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
}

}  // namespace

const QList<QColor>& drawingPalette()
{
    // The order matters beyond the display: paletteColorKey() uses the position in this list as
    // the index into its names.
    static const QList<QColor> palette = {QColor(0xFFF44336), QColor(0xFF2196F3), QColor(0xFF4CAF50),
                                          QColor(0xFFFFEB3B), QColor(0xFF9E9E9E), QColor(0xFFFFFFFF)};
    return palette;
}

const char* paletteColorKey(const QColor& color)
{
    static const char* const keys[] = {l10n::colorRed,    l10n::colorBlue, l10n::colorGreen,
                                       l10n::colorYellow, l10n::colorGrey, l10n::colorWhite};
    // Green is at index 2 here and in keys, so it yields colorGreen. The match is exact; a colour
    // outside the palette gives -1 and falls back to the general colour name.
    const qsizetype at = drawingPalette().indexOf(color);
    return at >= 0 ? keys[at] : l10n::color;
}

// ---- size option ----

SizeOptionButton::SizeOptionButton(QString tool, int value, QWidget* parent)
    : QAbstractButton(parent), tool_(std::move(tool)), value_(value)
{
    setFixedSize(kOptionSize, kOptionSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SizeOptionButton::setCurrent(bool current)
{
    current_ = current;
    update();
}

QString SizeOptionButton::letter() const
{
    if (tool_ != QLatin1String("text"))
        return {};
    // Of the sizes offered for text, 2 gives S, 4 gives M and 8 gives L; L also catches other
    // values.
    return value_ == 2 ? QStringLiteral("S") : value_ == 4 ? QStringLiteral("M") : QStringLiteral("L");
}

void SizeOptionButton::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    // The current mark takes precedence over the hover tint, so a chosen option stays blue under
    // the mouse.
    p.setBrush(current_ ? kBlue : underMouse() ? QColor(128, 128, 128, 50) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 4, 4);
    const QColor ink = current_ ? QColor(Qt::white) : theme.textLarge;
    if (tool_ == QLatin1String("mosaic")) {
        // The brush grows with the value but keeps within the 24-pixel button: 2 gives an 8-pixel
        // icon and 12 gives 18.
        paintMaterialIcon(p, QRectF(rect()), MaterialIcon::brush, value_ + 6, ink);
    } else if (tool_ == QLatin1String("text")) {
        QFont font = p.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, letter());
    } else {
        p.setBrush(ink);
        // The value is the dot's diameter, hence the halved radii: 8 gives a dot 8 pixels wide. No
        // pen is set on this path, so no outline widens it.
        p.drawEllipse(QRectF(rect()).center(), value_ / 2.0, value_ / 2.0);
    }
    // On the blue fill of a current option a blue ring would vanish, so it turns white there.
    paintFocusRing(p, *this, current_ ? QColor(Qt::white) : kBlue);
}

// ---- colour swatch ----

ColorSwatchButton::ColorSwatchButton(QColor color, QWidget* parent) : QAbstractButton(parent), color_(color)
{
    setFixedSize(kOptionSize, kOptionSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ColorSwatchButton::setCurrent(bool current)
{
    current_ = current;
    update();
}

void ColorSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color_);
    if (current_)
        p.setPen(QPen(kBlue, 2));
    else
        p.setPen(QPen(QColor(0xFF9E9E9E), 1));
    // Half of the border's width, 2 or 1, so that the border isn't clipped at the widget's edge.
    const double inset = current_ ? 1 : 0.5;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    if (current_) {
        // White and yellow are too light for a white check mark, so they get a black one.
        const bool light = color_ == QColor(0xFFFFFFFF) || color_ == QColor(0xFFFFEB3B);
        paintMaterialIcon(p, QRectF(rect()), MaterialIcon::check, 16, light ? Qt::black : Qt::white);
    }
    paintFocusRing(p, *this, kBlue);
}

// ---- the pop-up ----

QList<int> DrawingOptionsPicker::sizeOptions(const QString& tool)
{
    if (tool == QLatin1String("mosaic"))
        return {2, 4, 8, 12};
    return {2, 4, 8};
}

// The current width and colour are read from options_, not from the parameter, which has been
// moved from by then. This relies on options_ being declared before them in the class.
DrawingOptionsPicker::DrawingOptionsPicker(Options options, QWidget* parent)
    : QFrame(parent),
      options_(std::move(options)),
      _currentStrokeWidth(options_.strokeWidth),
      _currentColor(options_.color)
{
    setObjectName(QStringLiteral("DrawingOptionsPicker"));
    const Localization texts = options_.texts.isEmpty() ? Localization::of(parent ? parent : this) : options_.texts;
    const bool mosaic = options_.tool == QLatin1String("mosaic");
    const bool text = options_.tool == QLatin1String("text");
    // Tools other than mosaic and text share the stroke and colour captions.
    sizeLabel_ = texts.translate(mosaic ? l10n::brushSize : text ? l10n::textSize : l10n::stroke);
    colorLabel_ = mosaic ? QString() : texts.translate(text ? l10n::textColor : l10n::color);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    const auto label = [&](const QString& caption) {
        auto* l = new QLabel(caption + QLatin1Char(':'), this);
        row->addWidget(l);
    };
    label(sizeLabel_);
    for (const int value : sizeOptions(options_.tool)) {
        auto* b = new SizeOptionButton(options_.tool, value, this);
        // Names the button by what it shows: the caption followed by M for text size 4, or by 4
        // itself for a tool without letters.
        const QString shown = b->letter().isEmpty() ? QString::number(value) : b->letter();
        b->setAccessibleName(sizeLabel_ + QLatin1Char(' ') + shown);
        b->setToolTip(b->accessibleName());
        // The value is captured by copy, as the loop variable is gone when the click arrives.
        connect(b, &QAbstractButton::clicked, this, [this, value] { chooseStrokeWidth(value); });
        row->addWidget(b);
        sizes_ << b;
    }
    // For mosaic swatches_ stays empty, so syncMarks() has no colour to mark.
    if (!mosaic) {
        row->addSpacing(8);
        label(colorLabel_);
        for (const QColor& c : drawingPalette()) {
            auto* s = new ColorSwatchButton(c, this);
            s->setAccessibleName(texts.translate(paletteColorKey(c)));
            s->setToolTip(s->accessibleName());
            connect(s, &QAbstractButton::clicked, this, [this, c] { chooseColor(c); });
            row->addWidget(s);
            swatches_ << s;
        }
    }
    // Needs the buttons in both lists; before this call none of them is marked.
    syncMarks();
    adjustSize();
}

QString DrawingOptionsPicker::sizeLabel() const { return sizeLabel_; }

QString DrawingOptionsPicker::colorLabel() const { return colorLabel_; }

// The callback comes last, so an owner that reads currentStrokeWidth() from it sees the new value.
// It also runs when the width was already the current one.
void DrawingOptionsPicker::chooseStrokeWidth(int width)
{
    _currentStrokeWidth = width;
    syncMarks();
    if (options_.onStrokeWidthChanged)
        options_.onStrokeWidthChanged(width);
}

void DrawingOptionsPicker::chooseColor(const QColor& color)
{
    _currentColor = color;
    syncMarks();
    if (options_.onColorChanged)
        options_.onColorChanged(color);
}

// Compares each button with the stored values instead of moving a mark along. A value that isn't
// on offer, such as a width of 6, leaves its row without a mark.
void DrawingOptionsPicker::syncMarks()
{
    for (SizeOptionButton* b : sizes_)
        b->setCurrent(b->value() == _currentStrokeWidth);
    for (ColorSwatchButton* s : swatches_)
        s->setCurrent(s->color() == _currentColor);
}

void DrawingOptionsPicker::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A faint border, 30 of 255 opaque, light on a dark theme and dark on a light one.
    p.setPen(QPen(theme.brightness == Brightness::dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 30), 1));
    p.setBrush(theme.card);
    p.drawRoundedRect(panel, 8, 8);
}

}  // namespace kestrum::app
