#pragma once

#include <QColor>
#include <QWidget>

namespace kestrum::host {

// A framed, tinted rectangle laid over an overlay to mark what the pointer is on.
class HighlightFrameView : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double borderWidth;
        double fillAlpha;
        double cornerRadius;
    };
    // Windows: 3-point border, fill alpha 0.1, radius 4. Displays: 4, 0.15, none.
    static constexpr Style kWindowStyle{3, 0.1, 4};
    static constexpr Style kDisplayStyle{4, 0.15, 0};

    HighlightFrameView(const Style& style, QWidget* parent);
    const Style& style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
};

}  // namespace kestrum::host
