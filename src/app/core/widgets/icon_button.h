#pragma once

#include "core/widgets/material_icons.h"

#include <QAbstractButton>

namespace kestrum::app {

// A square or round button that shows one Material icon. Highlighted, it is
// filled with the theme's primary colour and shows its icon in white.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shape { circle, rounded };

    IconButton(MaterialIcon icon, Shape shape, QWidget* parent = nullptr);

    void setIcon(MaterialIcon icon);
    MaterialIcon materialIcon() const { return icon_; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    void setIconSize(int size);
    int iconSize() const { return iconSize_; }
    // A light outline around the button when it is not highlighted.
    void setOutlined(bool outlined);

    QSize sizeHint() const override;

protected:
    // Its tooltip is also its name for screen readers: it shows no text.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MaterialIcon icon_;
    Shape shape_;
    int iconSize_ = 20;
    bool highlighted_ = false;
    bool hovered_ = false;
    bool outlined_ = false;
};

}  // namespace kestrum::app
