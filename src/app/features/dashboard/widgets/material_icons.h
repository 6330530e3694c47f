#pragma once

#include <QChar>

class QLabel;
class QWidget;

namespace kestrum::app {

// Glyphs of the Material Icons font (Debian fonts-material-design-icons-iconfont).
enum class MaterialIcon : char16_t {
    crop = 0xe3be,
    desktop = 0xe30c,     // desktop_windows
    window = 0xe069,      // web_asset
    gesture = 0xe155,
    videocam = 0xe04b,
    movie = 0xe02c,
};

// A label that shows one icon at size points in its foreground colour.
QLabel* materialIconLabel(MaterialIcon icon, int size, QWidget* parent);
void setMaterialIcon(QLabel* label, MaterialIcon icon);

}  // namespace kestrum::app
