#pragma once

#include "core/widgets/dropdown_item.h"

#include <QList>
#include <QMargins>
#include <QVariant>

#include <functional>
#include <optional>

namespace kestrum::app {

struct ElegantDropdownOptions {
    QVariant value;
    QList<DropdownItem> items;
    std::function<void(const QVariant&)> onChanged;
    std::optional<QString> hint;
    DropdownIcon icon{MaterialIcon::arrowDropDown, 24, std::nullopt};
    // Shown in place of the selected label.
    std::optional<DropdownIcon> leadingIcon;
    bool isDense = false;
    std::optional<QColor> dropdownColor;
    qreal borderRadius = 8;
    // Default: 16 horizontally, 8 (dense) or 12 vertically.
    std::optional<QMargins> padding;
    std::optional<MenuConstraints> menuConstraints;
};

}  // namespace kestrum::app
