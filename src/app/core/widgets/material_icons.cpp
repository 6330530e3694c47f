/*
 * Turns icon values into one-character strings in an icon font, so an icon can be painted or put
 * in a label like ordinary text. Both ways share the same glyph and font helpers.
 */
#include "core/widgets/material_icons.h"

#include <QLabel>
#include <QPainter>

namespace kestrum::app {

// Each enum value fits in one char16_t, such as 0xe145 for add, so a single QChar holds it without
// a surrogate pair.
QString materialGlyph(MaterialIcon icon) { return QString(QChar(static_cast<char16_t>(icon))); }

QFont materialIconFont(int size)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(size);
    // The glyphs are pictures; hinting would shift their strokes off the pixel grid they were drawn for.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void paintMaterialIcon(QPainter& painter, const QRectF& rect, MaterialIcon icon, int size, const QColor& color)
{
    // The caller gets its own font and pen back after the icon is drawn.
    painter.save();
    painter.setFont(materialIconFont(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, materialGlyph(icon));
    painter.restore();
}

QLabel* materialIconLabel(MaterialIcon icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(materialIconFont(size));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    setMaterialIcon(label, icon);
    return label;
}

void setMaterialIcon(QLabel* label, MaterialIcon icon) { label->setText(materialGlyph(icon)); }

}  // namespace kestrum::app
