#pragma once

#include <QVariantMap>
#include <QWidget>

namespace kestrum::app {

// The root of a secondary (overlay) window, given the window's arguments.
class ScreenOverlayEntry : public QWidget {
    Q_OBJECT
public:
    explicit ScreenOverlayEntry(QVariantMap arguments, QWidget* parent = nullptr);
    const QVariantMap& arguments() const { return arguments_; }

private:
    QVariantMap arguments_;
};

}  // namespace kestrum::app
