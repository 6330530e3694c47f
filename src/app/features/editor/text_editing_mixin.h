#pragma once

#include "features/editor/drawing_element.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestrum::app {

class DrawingCommand;
class InlineTextField;

// How the text open in the inline field looks: the size code and colour of
// the text being changed, or the editor's current ones for a new text.
struct InlineTextStyle {
    int sizeCode = 4;
    QColor color;

    int fontSize() const;
    QFont font() const;
};

// Typing text annotations in place. A small field opens on the editor's
// surface at a clicked position (or over an existing text), grows with its
// content and is turned into a text element when it is committed: by Enter,
// by a press on the surface outside it, by the loss of focus, or by opening
// another field. A new text is recorded in the history; a change of an
// existing text replaces the record directly and cannot be undone.
class TextEditingMixin : public QObject {
    Q_OBJECT
public:
    // What the editor provides.
    struct Host {
        std::function<int()> currentStrokeWidth;
        std::function<QColor()> currentStrokeColor;
        std::function<std::optional<QRectF>()> currentImageBounds;
        // The editor's element list (relative coordinates) as it is now.
        std::function<DrawingElementList&()> getElements;
        std::function<void(std::unique_ptr<DrawingCommand>)> executeCommand;
        // After a text has been added or changed.
        std::function<void()> onDrawingComplete;
        // The editor must paint again (the edited text shows or hides).
        std::function<void()> rebuild;
    };

    // From the field's corner to the text's corner: outline plus padding
    // across, outline plus offset down.
    static constexpr QPointF textOffset{5, 3};
    // The field never reaches closer than this to the window's right edge…
    static constexpr int rightMargin = 20;
    // …but may always grow to at least this width.
    static constexpr int minimumMaximumWidth = 100;

    // The field lives on surface, whose coordinates are the absolute ones.
    // The editor owns this object; it may outlive the surface.
    TextEditingMixin(QWidget* surface, Host host);
    ~TextEditingMixin() override;

    void startInlineTextEditing(QPointF position);
    void startEditingExistingText(qsizetype index, const DrawingElement& element);
    void saveCurrentText();
    // Commits when a press at position lies outside the open field.
    void maybeCommitTextAt(QPointF position);
    QRectF getCurrentTextEditorRect() const;
    InlineTextStyle getInlineTextStyle() const;

    bool isEditingText() const { return _isEditingText; }
    std::optional<QPointF> textEditPosition() const { return _textEditPosition; }
    // The index of the text open in the field, while one is.
    std::optional<qsizetype> currentEditingTextIndex() const;
    // The field itself; it exists while a text is open.
    InlineTextField* textField() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _openField(QPointF position, const QString& text, std::optional<qsizetype> index);
    void _closeField();
    int _maximumFieldWidth() const;
    std::optional<QRectF> currentBounds() const;

    QPointer<QWidget> surface_;
    Host host_;
    bool _isEditingText = false;
    std::optional<QPointF> _textEditPosition;
    std::optional<qsizetype> _editingTextIndex;
    // The field's content survives its closing until the next field opens.
    QString _textControllerText;
    QPointer<InlineTextField> field_;
};

}  // namespace kestrum::app
