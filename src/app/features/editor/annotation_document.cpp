/*
 * Holds the editor's state and turns edits into commands that can be undone. Adding, modifying and
 * removing build a command for execute(), which applies it, drops a selection beyond the end of
 * the list and only then emits the signals, so slots see the finished state. Live changes during a
 * drag bypass this through replaceElement() and are recorded afterwards with recordModification().
 * Commands reach the list through elementAccess().
 */
#include "features/editor/annotation_document.h"

#include "features/editor/drawing_command.h"

namespace kestrum::app {

AnnotationDocument::AnnotationDocument(QObject* parent) : QObject(parent) {}

AnnotationDocument::~AnnotationDocument() = default;

void AnnotationDocument::setImage(const QImage& image, const QByteArray& encoded)
{
    image_ = image;
    imageData_ = encoded;
    emit changed();
}

void AnnotationDocument::setStrokeStyle(int strokeWidth, const QColor& strokeColor)
{
    strokeWidth_ = strokeWidth;
    strokeColor_ = strokeColor;
}

void AnnotationDocument::setDrawingMode(bool on)
{
    if (drawingMode_ == on)
        return;
    drawingMode_ = on;
    emit changed();
}

void AnnotationDocument::setElements(const DrawingElementList& elements)
{
    elements_ = elements;
    currentElement_.reset();
    selectedIndex_.reset();
    // Recorded commands refer to positions in the old list, so undoing one after the swap would
    // alter the wrong element.
    history_.clear();
    emit changed();
    emit historyChanged();
}

ElementListAccess AnnotationDocument::elementAccess()
{
    // The accessor looks the member up on each call, so it still works after elements_ is assigned
    // a new list, but it must not outlive the document.
    return [this]() -> DrawingElementList& { return elements_; };
}

void AnnotationDocument::execute(std::unique_ptr<DrawingCommand> command)
{
    if (!command)
        return;
    history_.executeCommand(std::move(command));
    dropStaleSelection();
    emit changed();
    emit historyChanged();
    emit edited();
}

void AnnotationDocument::addElement(const DrawingElement& element)
{
    execute(std::make_unique<AddElementCommand>(elementAccess(), element));
}

void AnnotationDocument::recordModification(qsizetype index, const DrawingElement& before)
{
    if (index < 0 || index >= elements_.size())
        return;
    // The list already shows the new record; executing puts it there again.
    execute(std::make_unique<ModifyElementCommand>(elementAccess(), index, before, elements_.at(index)));
}

void AnnotationDocument::modifyElement(qsizetype index, const DrawingElement& element)
{
    if (index < 0 || index >= elements_.size())
        return;
    execute(std::make_unique<ModifyElementCommand>(elementAccess(), index, elements_.at(index), element));
}

bool AnnotationDocument::removeElement(qsizetype index)
{
    if (index < 0 || index >= elements_.size())
        return false;
    // Cleared before the command runs; otherwise the element that moves down into this index would
    // appear selected.
    if (selectedIndex_ == index)
        selectedIndex_.reset();
    execute(std::make_unique<RemoveElementCommand>(elementAccess(), index, elements_.at(index)));
    return true;
}

void AnnotationDocument::replaceElement(qsizetype index, const DrawingElement& element)
{
    if (index < 0 || index >= elements_.size())
        return;
    // A new list object, so that whoever holds the old one sees the change.
    DrawingElementList replaced = elements_;
    replaced[index] = element;
    elements_ = std::move(replaced);
    // Neither edited() nor historyChanged() is emitted: a drag can call this many times and still
    // end as one undo step.
    emit changed();
}

void AnnotationDocument::reportEdited() { emit edited(); }

bool AnnotationDocument::undo()
{
    if (!history_.canUndo())
        return false;
    history_.undo();
    // Undoing an addition shortens the list: with three elements and index 2 selected, two remain
    // and the selection is dropped.
    dropStaleSelection();
    emit changed();
    emit historyChanged();
    emit edited();
    return true;
}

bool AnnotationDocument::redo()
{
    if (!history_.canRedo())
        return false;
    history_.redo();
    dropStaleSelection();
    emit changed();
    emit historyChanged();
    emit edited();
    return true;
}

void AnnotationDocument::clear()
{
    elements_ = DrawingElementList();
    currentElement_.reset();
    selectedIndex_.reset();
    history_.clear();
    emit changed();
    emit historyChanged();
}

void AnnotationDocument::setCurrentElement(std::optional<DrawingElement> element)
{
    currentElement_ = std::move(element);
    emit changed();
}

std::optional<DrawingElement> AnnotationDocument::takeCurrentElement()
{
    std::optional<DrawingElement> element = std::move(currentElement_);
    // Moving from an optional leaves it holding a moved-from value, so the reset is what makes it
    // empty.
    currentElement_.reset();
    emit changed();
    return element;
}

void AnnotationDocument::select(std::optional<qsizetype> index)
{
    // With three elements, -1 and 3 both turn into no selection.
    if (index && (*index < 0 || *index >= elements_.size()))
        index.reset();
    selectedIndex_ = index;
    emit changed();
}

void AnnotationDocument::setEditingTextIndex(std::optional<qsizetype> index)
{
    if (editingTextIndex_ == index)
        return;
    editingTextIndex_ = index;
    emit changed();
}

void AnnotationDocument::dropStaleSelection()
{
    // Only the upper bound needs checking, as select() never stores a negative index.
    if (selectedIndex_ && *selectedIndex_ >= elements_.size())
        selectedIndex_.reset();
}

}  // namespace kestrum::app
