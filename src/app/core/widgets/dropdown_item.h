#pragma once

#include "core/widgets/material_icons.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace kestrum::app {

// An icon of the Material font at a size, in the surrounding text colour unless a colour is given.
struct DropdownIcon {
    MaterialIcon glyph = MaterialIcon::arrowDropDown;
    int size = 24;
    std::optional<QColor> color;
};

// One entry of a drop-down as callers describe it.
struct ElegantDropdownMenuItem {
    QVariant value;
    QString label;
    std::optional<DropdownIcon> icon;          // before the label
    std::optional<DropdownIcon> trailingIcon;  // after the label
};

// One entry as the drop-down itself shows it.
struct DropdownItem {
    QVariant value;
    QString label;
    std::optional<DropdownIcon> icon;
    std::optional<DropdownIcon> trailingIcon;

    static DropdownItem from(const ElegantDropdownMenuItem& item)
    {
        return {item.value, item.label, item.icon, item.trailingIcon};
    }
};

// Width limits of an open menu, in pixels.
struct MenuConstraints {
    int minWidth = 0;
    int maxWidth = QWIDGETSIZE_MAX;
};

}  // namespace kestrum::app
