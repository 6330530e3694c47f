#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kestrum::app {

// An on/off switch: a rounded track with a knob that slides across it. The
// owner decides the value: a click only asks for the other one
// (toggleRequested), and the switch moves when the owner calls setChecked.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    // Where the knob is: 0 off, 1 on, in between while it slides.
    qreal knobPosition() const { return position_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void toggleRequested(bool wanted);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QVariantAnimation slide_;
    qreal position_ = 0;
    bool hovered_ = false;
};

}  // namespace kestrum::app
