#pragma once

#include "core/widgets/dropdown_item.h"
#include "core/widgets/dropdown_menu_anchor.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrum::app {

// The open menu of a drop-down (an ElegantDropdown): a transparent layer over its whole
// window (a press outside the menu closes it) with the menu panel attached
// below the drop-down, following it when it moves.
class DropdownMenuLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 40;
    static constexpr int kDenseItemHeight = 36;
    static constexpr int kGap = 4;           // between the drop-down and the panel
    static constexpr int kPanelPadding = 6;  // above the first and below the last item

    explicit DropdownMenuLayer(DropdownMenuAnchor* dropdown);

    // The panel at full size, in this layer's coordinates.
    QRect panelRect() const;
    // The part of the panel shown while it unfolds.
    QRect visiblePanelRect() const;
    QRect itemRect(int index) const;
    int itemCount() const;
    std::optional<int> hoveredIndex() const { return hovered_; }

    // A menu item's natural width: its laid-out label, plus room for the check
    // mark and padding, plus room for an icon.
    static int itemWidth(const DropdownItem& item, const QFontMetrics& metrics);

    // Re-reads the drop-down's items and position.
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<int> indexAt(const QPoint& pos) const;
    int itemHeight() const;
    void watchAncestors();

    QPointer<DropdownMenuAnchor> dropdown_;
    QRect panel_;
    std::optional<int> hovered_;
    std::optional<int> pressed_;
};

}  // namespace kestrum::app
