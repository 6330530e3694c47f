/*
 * Offers a drop-down for tight rows, where a caller sets the icon, tooltip and active state along
 * with the usual menu options. The widget holds an ElegantDropdownButton and exposes its inner
 * drop-down.
 */
#pragma once

#include "core/widgets/elegant_dropdown_button.h"

#include <QWidget>

namespace kestrum::app {

// A forward declaration is enough for the pointer below; isActive() needs the full type, so its
// body is in the source file.
class RoundedBox;

struct IconDropdownButtonOptions {
    MaterialIcon icon = MaterialIcon::arrowDropDown;
    QString tooltip;
    bool isActive = false;
    QVariant value;
    QList<ElegantDropdownMenuItem> items;
    std::function<void(const QVariant&)> onChanged;
    std::optional<QColor> dropdownColor;
    qreal borderRadius = 8;
    std::optional<MenuConstraints> menuConstraints;
};

// A compact drop-down that shows an icon instead of its choice.
class IconDropdownButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 18;
    static constexpr int kArrowSize = 16;

    explicit IconDropdownButton(QWidget* parent = nullptr);

    void setOptions(const IconDropdownButtonOptions& options);
    MaterialIcon icon() const { return icon_; }
    ElegantDropdown* dropdown() const { return button_->dropdown(); }
    bool isActive() const;

private:
    RoundedBox* box_;
    ElegantDropdownButton* button_;
    // Copy of the icon from the last setOptions call, kept for icon().
    MaterialIcon icon_ = MaterialIcon::arrowDropDown;
};

}  // namespace kestrum::app
