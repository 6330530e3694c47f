#pragma once

#include "features/editor/annotation_viewport.h"
#include "features/editor/inline_text_field.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kestrum::app {

class TextEditingMixin;

// The inline text field on a view's surface, whose coordinates are the
// absolute ones: created when a text first opens, placed and styled for each
// text, given the keyboard, and hidden again when the text is committed. It
// reports back to the text editing it serves: Enter and the loss of focus
// commit, and so does a press on the surface outside the field.
class SurfaceTextField : public QObject {
    Q_OBJECT
public:
    // The surface owns the field; this object may outlive the surface.
    explicit SurfaceTextField(QWidget* surface);
    ~SurfaceTextField() override;

    // The text editing that the field's commits go to.
    void commitsTo(TextEditingMixin& text);

    void open(QPointF position, const QString& text, const InlineTextStyle& style, bool selectAll);
    void close();
    QString content() const;
    // Where the open field breaks its lines, while it does.
    std::optional<double> wrapWidth() const;
    // The field itself; it exists once a text has been opened.
    InlineTextField* field() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int maximumFieldWidth(QPointF position) const;

    QPointer<QWidget> surface_;
    TextEditingMixin* text_ = nullptr;
    QPointer<InlineTextField> field_;
};

}  // namespace kestrum::app
