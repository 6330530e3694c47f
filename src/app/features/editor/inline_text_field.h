#pragma once

#include <QColor>
#include <QTextEdit>

#include <optional>

namespace kestrum::app {

// The frameless multi-line field in which a text annotation is typed: a thin
// blue outline, a transparent background, and the annotation's own font,
// colour and line height, so that the text sits exactly where it will be
// painted once committed. Enter submits; Shift+Enter starts a new line.
class InlineTextField : public QTextEdit {
    Q_OBJECT
public:
    // Outline width, and the distance from the field's corner to its text.
    static constexpr int border = 1;
    static constexpr int horizontalPadding = 4;
    static constexpr int verticalOffset = 2;
    static constexpr int minimumSize = 20;
    static constexpr int cursorWidth = 2;

    explicit InlineTextField(QWidget* parent = nullptr);

    void setTextStyle(int sizeCode, const QColor& color);
    // Replaces the content without an undo step of its own.
    void setContent(const QString& text);
    QString content() const { return toPlainText(); }
    // The widest the field may grow; content beyond it wraps.
    void setMaximumFieldWidth(int width);
    // The width of the text area at which lines break, while they do.
    std::optional<double> wrapWidth() const;

signals:
    void submitted();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyLineHeight();
    void fitToContent();
    // Whether a paragraph of the document takes more than one line.
    bool documentBreaksLines() const;

    int sizeCode_ = 4;
    QColor color_ = Qt::red;
    int maximumWidth_ = 100;
    bool adjusting_ = false;
    bool wrapping_ = false;
};

}  // namespace kestrum::app
