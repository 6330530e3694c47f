#pragma once

#include "features/editor/command_history.h"
#include "features/editor/drawing_element.h"
#include "features/editor/drawing_type.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>

#include <memory>
#include <optional>

namespace kestrum::app {

// What the annotation editor edits: the captured image, the finished
// annotations over it (relative to the image, bottom first), the one being
// drawn, the undo history, the selection, the text open for editing, and the
// tool with its width and colour. No widgets: a view shows it and feeds it
// the user's edits, and the export renders it.
//
// Every change is announced: changed() for anything a view shows,
// historyChanged() when undo or redo may have become possible or impossible,
// and edited() when the annotated image itself changed through an edit
// (added, changed or removed annotations, undo, redo), which is when an
// export is due.
class AnnotationDocument : public QObject {
    Q_OBJECT
public:
    explicit AnnotationDocument(QObject* parent = nullptr);
    ~AnnotationDocument() override;

    // The captured image and the encoded bytes it came from (the export
    // while nothing is painted over it).
    void setImage(const QImage& image, const QByteArray& encoded = {});
    const QImage& image() const { return image_; }
    const QByteArray& imageData() const { return imageData_; }

    // The tool that draws new annotations, with its width (or text size code)
    // and colour; none means no new annotations.
    std::optional<DrawingType> tool() const { return tool_; }
    void setTool(std::optional<DrawingType> tool) { tool_ = tool; }
    int strokeWidth() const { return strokeWidth_; }
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeStyle(int strokeWidth, const QColor& strokeColor);
    // Whether the annotations are shown and editable (a tool is chosen in
    // the tool bar); without it the image is shown and exported bare.
    bool isDrawingMode() const { return drawingMode_; }
    void setDrawingMode(bool on);

    // The finished annotations, relative to the image, bottom first.
    const DrawingElementList& elements() const { return elements_; }
    // Puts annotations in place as they are, with nothing to undo (a
    // document taken up where it was left).
    void setElements(const DrawingElementList& elements);
    // The list as commands reach it when they run.
    ElementListAccess elementAccess();

    // Records and applies an undoable change.
    void execute(std::unique_ptr<DrawingCommand> command);
    void addElement(const DrawingElement& element);
    // Records that the entry at index went from before to what it is now
    // (a move or resize shown live while it was dragged).
    void recordModification(qsizetype index, const DrawingElement& before);
    // Removes the entry at index as one undoable step; false when there is none.
    bool removeElement(qsizetype index);
    // Replaces the entry at index as one undoable step (a changed text).
    void modifyElement(qsizetype index, const DrawingElement& element);
    // Shows a change at once without recording it: a move or resize while
    // it is dragged, recorded when the drag ends.
    void replaceElement(qsizetype index, const DrawingElement& element);
    // Announces an edit that changed no record (a text committed as it was),
    // so that whoever exports does so as after any other edit.
    void reportEdited();

    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // False when there was nothing to undo or redo.
    bool undo();
    bool redo();
    const CommandHistory& history() const { return history_; }

    // Every annotation and the history gone, as for a new image.
    void clear();

    // The annotation the current drag draws, relative; not in the list yet.
    const std::optional<DrawingElement>& currentElement() const { return currentElement_; }
    void setCurrentElement(std::optional<DrawingElement> element);
    // Hands over the annotation being drawn and forgets it.
    std::optional<DrawingElement> takeCurrentElement();

    // The selected annotation, an index into elements(); always valid.
    std::optional<qsizetype> selectedIndex() const { return selectedIndex_; }
    void select(std::optional<qsizetype> index);

    // The text open in the inline field: views and exports leave it out.
    std::optional<qsizetype> editingTextIndex() const { return editingTextIndex_; }
    void setEditingTextIndex(std::optional<qsizetype> index);

signals:
    void changed();
    void historyChanged();
    void edited();

private:
    void dropStaleSelection();

    QImage image_;
    QByteArray imageData_;
    std::optional<DrawingType> tool_;
    int strokeWidth_ = 4;
    QColor strokeColor_ = QColor(0xFFF44336);
    bool drawingMode_ = false;
    DrawingElementList elements_;
    CommandHistory history_;
    std::optional<DrawingElement> currentElement_;
    std::optional<qsizetype> selectedIndex_;
    std::optional<qsizetype> editingTextIndex_;
};

}  // namespace kestrum::app
