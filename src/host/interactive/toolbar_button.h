#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace kestrum::host {

// A round-cornered icon button of the area tool bar. Its look follows the
// pointer (idle, hovering, pressed), changing over 0.15 s.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class ButtonStyle { normal, primary, danger };

    struct Appearance {
        QColor hover;  // the hover view behind the icon (its opacity folded into alpha)
        QColor fill;  // the button's own fill
        QColor tint;  // the icon's colour
        bool operator==(const Appearance&) const = default;
    };

    static constexpr int kAnimationMs = 150;
    static constexpr double kCornerRadius = 6;
    static constexpr double kIconSize = 18;

    // symbol: a code point of the Material icon font.
    ToolbarButton(char16_t symbol, const QString& tooltip, ButtonStyle style = ButtonStyle::normal,
                  QWidget* parent = nullptr);

    ButtonStyle buttonStyle() const { return buttonStyle_; }
    bool isHovering() const { return hovering_; }
    bool isPressedLook() const { return pressed_; }
    // The look being shown now (mid-animation included) and the one it heads for.
    Appearance currentAppearance() const { return current_; }
    Appearance targetAppearance() const { return appearanceFor(buttonStyle_, hovering_, pressed_); }

    static Appearance appearanceFor(ButtonStyle style, bool hovering, bool pressed);
    static QString iconFontFamily();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setLook(bool hovering, bool pressed);

    QString symbol_;
    ButtonStyle buttonStyle_;
    bool hovering_ = false;
    bool pressed_ = false;
    Appearance from_;
    Appearance current_;
    QVariantAnimation animation_;
};

}  // namespace kestrum::host
