#pragma once

#include "features/editor/drawing_element.h"

#include <functional>

namespace kestrum::app {

// Hands out the element list the editor holds at the moment a command runs.
// Commands never keep the list itself: the editor replaces its list object
// when an element is moved or resized and when everything is cleared.
using ElementListAccess = std::function<DrawingElementList&()>;

// One undoable change of the editor's element list.
class DrawingCommand {
public:
    virtual ~DrawingCommand() = default;
    virtual void execute() = 0;
    virtual void undo() = 0;

protected:
    DrawingCommand() = default;
    DrawingCommand(const DrawingCommand&) = default;
    DrawingCommand& operator=(const DrawingCommand&) = default;
};

// Appends an element; undo removes the first entry equal to it.
class AddElementCommand final : public DrawingCommand {
public:
    AddElementCommand(ElementListAccess getElements, DrawingElement element);

    void execute() override;
    void undo() override;

    const DrawingElement& element() const { return _element; }

private:
    ElementListAccess _getElements;
    DrawingElement _element;
};

// Replaces the entry at an index; undo puts the old record back. An index
// outside the list at the time the command runs changes nothing.
class ModifyElementCommand final : public DrawingCommand {
public:
    ModifyElementCommand(ElementListAccess getElements, qsizetype index, DrawingElement oldElement,
                         DrawingElement newElement);

    void execute() override;
    void undo() override;

    qsizetype index() const { return _index; }
    const DrawingElement& oldElement() const { return _oldElement; }
    const DrawingElement& newElement() const { return _newElement; }

private:
    void put(const DrawingElement& element);

    ElementListAccess _getElements;
    qsizetype _index;
    DrawingElement _oldElement;
    DrawingElement _newElement;
};

// Takes the entry at an index out of the list; undo puts the same record back
// at that index. An index outside the list at the time the command runs
// changes nothing.
class RemoveElementCommand final : public DrawingCommand {
public:
    RemoveElementCommand(ElementListAccess getElements, qsizetype index, DrawingElement element);

    void execute() override;
    void undo() override;

    qsizetype index() const { return _index; }
    const DrawingElement& element() const { return _element; }

private:
    ElementListAccess _getElements;
    qsizetype _index;
    DrawingElement _element;
    bool _removed = false;
};

}  // namespace kestrum::app
