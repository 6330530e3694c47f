#pragma once

#include "core/localization/localization.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

namespace kestrum::app {

// The six colours the editing tools offer, in their order.
const QList<QColor>& drawingPalette();
// The localization key that names a palette colour (for screen readers).
const char* paletteColorKey(const QColor& color);

// One size choice of the options pop-up: a dot of the size, a brush for
// mosaic, or S, M, L for text; blue-filled when it is the current size.
class SizeOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    SizeOptionButton(QString tool, int value, QWidget* parent = nullptr);
    int value() const { return value_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    // What the option shows as a glyph: "S", "M", "L" for text, else empty.
    QString letter() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString tool_;
    int value_;
    bool current_ = false;
};

// One colour of the options pop-up, with a check mark when it is the current one.
class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorSwatchButton(QColor color, QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool current_ = false;
};

// The pop-up of the editing tools: the sizes of the tool just chosen and,
// except for mosaic, the six palette colours.
class DrawingOptionsPicker : public QFrame {
    Q_OBJECT
public:
    struct Options {
        QString tool;
        int strokeWidth = 4;
        QColor color;
        std::function<void(int)> onStrokeWidthChanged;
        std::function<void(QColor)> onColorChanged;
        // The texts to show. The pop-up sits on the top-level window, which
        // may lie outside the application's root, so the tool bar hands over
        // its own; when empty, the parent's are looked up.
        Localization texts;
    };

    explicit DrawingOptionsPicker(Options options, QWidget* parent = nullptr);

    // 2, 4, 8 and 12 for mosaic; 2, 4 and 8 for the others.
    static QList<int> sizeOptions(const QString& tool);

    const QString& tool() const { return options_.tool; }
    int currentStrokeWidth() const { return _currentStrokeWidth; }
    QColor currentColor() const { return _currentColor; }
    QString sizeLabel() const;
    // Empty for mosaic, which has no colours.
    QString colorLabel() const;
    const QList<SizeOptionButton*>& sizeButtons() const { return sizes_; }
    const QList<ColorSwatchButton*>& swatches() const { return swatches_; }

    void chooseStrokeWidth(int width);
    void chooseColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncMarks();

    Options options_;
    int _currentStrokeWidth;
    QColor _currentColor;
    QList<SizeOptionButton*> sizes_;
    QList<ColorSwatchButton*> swatches_;
    QString sizeLabel_;
    QString colorLabel_;
};

}  // namespace kestrum::app
