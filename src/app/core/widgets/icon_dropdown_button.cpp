/*
 * Builds a compact drop-down from three nested widgets: this one lays out a RoundedBox, which is
 * given an ElegantDropdownButton. setOptions translates its options into those of the inner
 * button, fixing the icon sizes, density and padding itself, and sends the active state to the
 * box.
 */
#include "core/widgets/icon_dropdown_button.h"

#include "core/widgets/rounded_box.h"

#include <QHBoxLayout>

namespace kestrum::app {

IconDropdownButton::IconDropdownButton(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new ElegantDropdownButton;
    box_ = new RoundedBox(button_, 8, this);
    layout->addWidget(box_);
    setFocusProxy(box_);
}

bool IconDropdownButton::isActive() const { return box_->isActive(); }

void IconDropdownButton::setOptions(const IconDropdownButtonOptions& options)
{
    icon_ = options.icon;
    setToolTip(options.tooltip);
    box_->setActive(options.isActive);
    ElegantDropdownButtonOptions inner;
    inner.value = options.value;
    inner.items = options.items;
    inner.onChanged = options.onChanged;
    // A leading icon is shown in place of the selected label, which is what keeps the choice out
    // of the row.
    inner.leadingIcon = DropdownIcon{options.icon, kIconSize, std::nullopt};
    inner.icon = DropdownIcon{MaterialIcon::arrowDropDown, kArrowSize, std::nullopt};
    inner.isDense = true;
    // Replaces the default dense padding, 16 pixels at the sides, with a narrower 10.
    inner.padding = QMargins(10, 8, 10, 8);
    inner.dropdownColor = options.dropdownColor;
    inner.borderRadius = options.borderRadius;
    inner.menuConstraints = options.menuConstraints;
    button_->setOptions(inner);
    // The row shows only icons: the tooltip names it, for the pointer and for screen readers.
    if (QWidget* focusable = button_->focusProxy()) {
        focusable->setToolTip(options.tooltip);
        focusable->setAccessibleName(options.tooltip);
    }
}

}  // namespace kestrum::app
