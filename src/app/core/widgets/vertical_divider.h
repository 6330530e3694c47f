#pragma once

#include <QWidget>

namespace kestrum::app {

// A thin vertical line between groups of controls.
class VerticalDivider : public QWidget {
    Q_OBJECT
public:
    explicit VerticalDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {9, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrum::app
