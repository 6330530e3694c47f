#pragma once

#include "core/theme/theme_data.h"

#include <QFont>
#include <QString>

class QWidget;

namespace kestrum::app {

// Tooltips are windows of their own, outside every screen: they get the
// theme's font, colours and rounded corners here.
QString tooltipStyleSheet(const ThemeData& theme);
// Gives `widget` that look when it is Qt's tooltip label; false for any other widget.
bool styleTooltip(QWidget* widget, const ThemeData& theme, const QFont& font);

}  // namespace kestrum::app
