#pragma once

#include "core/widgets/elegant_dropdown_options.h"

#include <QWidget>

namespace kestrum::app {

// The widget a DropdownMenuLayer unfolds below: it holds the options the menu
// shows, and the menu hands it the choice or asks it to close.
class DropdownMenuAnchor : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual const ElegantDropdownOptions& options() const = 0;
    // 0..1 of the unfolding menu.
    virtual qreal _expandAnimation() const = 0;
    virtual void choose(const QVariant& value) = 0;
    virtual void close() = 0;
};

}  // namespace kestrum::app
