/*
 * Couples a plain options struct, built from menu items, with the widget that translates it for an
 * ElegantDropdown. Callers fill the struct and pass it whole to setOptions.
 */
#pragma once

#include "core/widgets/elegant_dropdown.h"

#include <QWidget>

namespace kestrum::app {

struct ElegantDropdownButtonOptions {
    QVariant value;
    QList<ElegantDropdownMenuItem> items;
    std::function<void(const QVariant&)> onChanged;
    std::optional<QString> hint;
    // toDropdownOptions copies this field even when the caller left it alone, so the default here
    // wins over the one in ElegantDropdownOptions.
    DropdownIcon icon{MaterialIcon::arrowDropDown, 24, std::nullopt};
    std::optional<DropdownIcon> leadingIcon;
    bool isDense = false;
    std::optional<QColor> dropdownColor;
    qreal borderRadius = 8;
    std::optional<QMargins> padding;
    std::optional<MenuConstraints> menuConstraints;
};

// The drop-down as callers use it: menu items in, an ElegantDropdown out.
class ElegantDropdownButton : public QWidget {
    Q_OBJECT
public:
    explicit ElegantDropdownButton(QWidget* parent = nullptr);

    void setOptions(const ElegantDropdownButtonOptions& options);
    ElegantDropdown* dropdown() const { return dropdown_; }

    static ElegantDropdownOptions toDropdownOptions(const ElegantDropdownButtonOptions& options);

private:
    ElegantDropdown* dropdown_;
};

}  // namespace kestrum::app
