#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace kestrum::app {

// Glyphs of the Material Icons font (Debian fonts-material-design-icons-iconfont,
// family "Material Icons"); the values are the font's codepoints.
enum class MaterialIcon : char16_t {
    add = 0xe145,
    stop = 0xe047,
    photoCamera = 0xe412,
    videocam = 0xe04b,
    videocamOff = 0xe04c,
    volumeUp = 0xe050,
    volumeOff = 0xe04f,
    mic = 0xe029,
    micOff = 0xe02b,
    timer = 0xe425,
    timerOff = 0xe426,
    moreVert = 0xe5d4,
    arrowDropDown = 0xe5c5,
    check = 0xe5ca,
    save = 0xe161,
    contentCopy = 0xe14d,
    crop = 0xe3be,
    desktop = 0xe30c,  // desktop_windows
    window = 0xe069,   // web_asset
    gesture = 0xe155,
    movie = 0xe02c,
    playArrow = 0xe037,
    pause = 0xe034,
    arrowBack = 0xe5c4,
    folder = 0xe2c7,
    warning = 0xe002,
    deleteIcon = 0xe872,  // delete
};

QString materialGlyph(MaterialIcon icon);
// The icon font at size pixels.
QFont materialIconFont(int size);
// Draws icon centred in rect at size pixels.
void paintMaterialIcon(QPainter& painter, const QRectF& rect, MaterialIcon icon, int size, const QColor& color);

// A label that shows one icon at size points in its foreground colour.
QLabel* materialIconLabel(MaterialIcon icon, int size, QWidget* parent);
void setMaterialIcon(QLabel* label, MaterialIcon icon);

}  // namespace kestrum::app
