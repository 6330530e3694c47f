#pragma once

#include <QWidget>

namespace kestrum::app {

// One line of text that is cut in the middle with an ellipsis when it does not
// fit, so both ends of a long path stay readable. The whole text is its tooltip.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The text as it is drawn at the current width.
    QString displayedText() const;
    void setColorRole(QPalette::ColorRole role);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QPalette::ColorRole role_ = QPalette::PlaceholderText;
};

}  // namespace kestrum::app
