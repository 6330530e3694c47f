#pragma once

#include <QWidget>

namespace kestrum::app {

// A rounded panel in the theme's card colour with a thin outline, tinted with
// the primary colour while active. Holds one child that fills it.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* content, qreal radius = 8, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return active_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    qreal radius_;
    bool active_ = false;
};

}  // namespace kestrum::app
