#pragma once

#include "core/widgets/dropdown_menu_anchor.h"

#include <QPointer>
#include <QVariantAnimation>

#include <optional>

namespace kestrum::app {

class DropdownMenuLayer;

// A tappable row showing the current choice (or a leading icon, or a hint)
// and a turning arrow; a tap unfolds a menu of the items below it, on a layer
// over the whole window that closes on any tap outside the menu.
class ElegantDropdown : public DropdownMenuAnchor {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    explicit ElegantDropdown(QWidget* parent = nullptr);
    ~ElegantDropdown() override;

    // Takes new options; an open menu stays open and shows them.
    void setOptions(ElegantDropdownOptions options);
    const ElegantDropdownOptions& options() const override { return options_; }

    bool isOpen() const { return _isOpen; }
    // Opens the menu when closed, closes it when open.
    void toggle();
    void close() override;
    // The open menu's layer (or nullptr).
    DropdownMenuLayer* menu() const;
    // The item that matches the current value, if any.
    const DropdownItem* selectedItem() const;
    // What the row shows in place of an icon: the selected label, or the hint, or nothing.
    QString displayedText() const;

    // 0..1 of the unfolding menu and of the arrow's half turn.
    qreal _expandAnimation() const override;
    qreal _rotateAnimation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The name it last gave itself from what it shows.
    QString shownName_;
    QMargins padding() const;
    void choose(const QVariant& value) override;

    ElegantDropdownOptions options_;
    QVariantAnimation _animationController;
    bool _isOpen = false;
    bool hovered_ = false;
    QPointer<DropdownMenuLayer> _overlayEntry;
};

}  // namespace kestrum::app
