/*
 * Gives Qt's accessibility layer an interface for the hand-painted drop-down and for checkable
 * icon buttons. The installed factory looks at the type of the object it is asked about and wraps
 * the two kinds it knows. The interfaces keep no copy of the control's state: each query reads the
 * widget, and actions go through the widget's own toggle() or click().
 */
#include "core/widgets/accessible_controls.h"

#include "core/widgets/elegant_dropdown.h"
#include "core/widgets/icon_button.h"

#include <QAccessibleWidget>

namespace kestrum::app {

namespace {

// Painted by hand, the drop-down would otherwise be an anonymous "filler".
class AccessibleDropdown : public QAccessibleWidget {
public:
    explicit AccessibleDropdown(ElegantDropdown* dropdown) : QAccessibleWidget(dropdown, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("destroyed(QObject*)"));
    }

    QString text(QAccessible::Text t) const override
    {
        // The value is the label of the selected item; when no item matches, it is the hint, or
        // empty without one.
        if (t == QAccessible::Value) {
            if (const DropdownItem* item = dropdown()->selectedItem())
                return item->label;
            return dropdown()->displayedText();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // expanded and collapsed are set from the same flag, so exactly one of them holds.
        s.expanded = dropdown()->isOpen();
        s.collapsed = !dropdown()->isOpen();
        return s;
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }

    void doAction(const QString& action) override
    {
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction())
            dropdown()->toggle();
    }

private:
    // The cast holds because the constructor accepts nothing but an ElegantDropdown.
    ElegantDropdown* dropdown() const { return static_cast<ElegantDropdown*>(widget()); }
};

// A button that stays on or off: QAccessibleButton would call it a check box.
class AccessibleToggle : public QAccessibleWidget {
public:
    explicit AccessibleToggle(IconButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // An explicit accessible name wins; the tool tip stands in only while that name is empty.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
    }

    void doAction(const QString& action) override
    {
        // click() takes the path of a real press, so the state flips and clicked() is emitted; a
        // disabled button ignores it.
        if (action == QAccessibleActionInterface::toggleAction() || action == QAccessibleActionInterface::pressAction())
            button()->click();
    }

private:
    IconButton* button() const { return static_cast<IconButton*>(widget()); }
};

QAccessibleInterface* accessibleControl(const QString&, QObject* object)
{
    if (auto* dropdown = qobject_cast<ElegantDropdown*>(object))
        return new AccessibleDropdown(dropdown);
    // Whether the button is checkable is decided here, when its interface is created. Plain icon
    // buttons fall through to null, which leaves them to Qt's other factories.
    if (auto* button = qobject_cast<IconButton*>(object); button && button->isCheckable())
        return new AccessibleToggle(button);
    return nullptr;
}

}  // namespace

void installAccessibleControls()
{
    // Qt keeps a list of factories; this one goes on it once per process.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&accessibleControl);
        return true;
    }();
}

}  // namespace kestrum::app
