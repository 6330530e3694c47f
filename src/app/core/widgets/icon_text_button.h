#pragma once

#include "core/widgets/material_icons.h"

#include <QAbstractButton>

namespace kestrum::app {

// A rounded button with a Material icon before its text: flat in the theme's
// text colour with a hover tint, or filled (primary, or red for a danger) with white text.
class IconTextButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { flat, primary, danger };
    static constexpr QRgb kDangerColor = 0xFFEF4444;

    explicit IconTextButton(MaterialIcon icon, QWidget* parent = nullptr);

    void setIcon(MaterialIcon icon);
    MaterialIcon materialIcon() const { return icon_; }
    void setStyle(Style style);
    Style style() const { return style_; }
    void setIconSize(int size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MaterialIcon icon_;
    Style style_ = Style::flat;
    int iconSize_ = 18;
    bool hovered_ = false;
};

}  // namespace kestrum::app
