/*
 * Wraps a single ElegantDropdown in a layout without margins. Options given to setOptions pass
 * through toDropdownOptions, which copies the settings, converts each menu item to a DropdownItem
 * and hands the result to the inner widget.
 */
#include "core/widgets/elegant_dropdown_button.h"

#include <QHBoxLayout>

namespace kestrum::app {

ElegantDropdownButton::ElegantDropdownButton(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dropdown_ = new ElegantDropdown(this);
    layout->addWidget(dropdown_);
    // Focus set on the wrapper lands on the inner drop-down; IconDropdownButton also follows this
    // proxy to reach the widget it must name.
    setFocusProxy(dropdown_);
}

ElegantDropdownOptions ElegantDropdownButton::toDropdownOptions(const ElegantDropdownButtonOptions& options)
{
    ElegantDropdownOptions out;
    out.value = options.value;
    for (const ElegantDropdownMenuItem& item : options.items)
        out.items << DropdownItem::from(item);
    out.onChanged = options.onChanged;
    out.hint = options.hint;
    out.icon = options.icon;
    out.leadingIcon = options.leadingIcon;
    out.isDense = options.isDense;
    out.dropdownColor = options.dropdownColor;
    out.borderRadius = options.borderRadius;
    out.padding = options.padding;
    out.menuConstraints = options.menuConstraints;
    return out;
}

void ElegantDropdownButton::setOptions(const ElegantDropdownButtonOptions& options)
{
    dropdown_->setOptions(toDropdownOptions(options));
}

}  // namespace kestrum::app
