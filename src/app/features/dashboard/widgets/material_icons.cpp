/*
 * Icons are drawn as text: a label in the icon font shows the single character whose code is the
 * enum value.
 */
#include "features/dashboard/widgets/material_icons.h"

#include <QLabel>

namespace kestrum::app {

QLabel* materialIconLabel(MaterialIcon icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(size);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    setMaterialIcon(label, icon);
    return label;
}

void setMaterialIcon(QLabel* label, MaterialIcon icon)
{
    // Only the text changes; the label must already carry the icon font.
    label->setText(QString(QChar(static_cast<char16_t>(icon))));
}

}  // namespace kestrum::app
