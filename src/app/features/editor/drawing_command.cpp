/*
 * Applies and reverses the three changes an element list can go through: append, replace and
 * remove. Both execute and undo ask _getElements for the list anew and work on what it returns.
 * The replace and remove commands go by index and check it against the current length, while the
 * append command finds its element again by equality.
 */
#include "features/editor/drawing_command.h"

namespace kestrum::app {

AddElementCommand::AddElementCommand(ElementListAccess getElements, DrawingElement element)
    : _getElements(std::move(getElements))
    , _element(element)
{
}

void AddElementCommand::execute()
{
    _getElements().append(_element);
}

void AddElementCommand::undo()
{
    DrawingElementList& elements = _getElements();
    // indexOf gives -1 when no equal entry is left, and the list then stays as it is.
    const qsizetype at = elements.indexOf(_element);
    if (at >= 0)
        elements.removeAt(at);
}

ModifyElementCommand::ModifyElementCommand(ElementListAccess getElements, qsizetype index,
                                           DrawingElement oldElement, DrawingElement newElement)
    : _getElements(std::move(getElements))
    , _index(index)
    , _oldElement(oldElement)
    , _newElement(newElement)
{
}

void ModifyElementCommand::execute()
{
    put(_newElement);
}

void ModifyElementCommand::undo()
{
    put(_oldElement);
}

void ModifyElementCommand::put(const DrawingElement& element)
{
    DrawingElementList& elements = _getElements();
    if (_index >= 0 && _index < elements.size())
        elements[_index] = element;
}

RemoveElementCommand::RemoveElementCommand(ElementListAccess getElements, qsizetype index,
                                           DrawingElement element)
    : _getElements(std::move(getElements))
    , _index(index)
    , _element(element)
{
}

void RemoveElementCommand::execute()
{
    DrawingElementList& elements = _getElements();
    _removed = _index >= 0 && _index < elements.size();
    if (_removed) {
        // Undo brings back what was actually taken out, whatever the record
        // held when the command was made.
        _element = elements.at(_index);
        elements.removeAt(_index);
    }
}

void RemoveElementCommand::undo()
{
    DrawingElementList& elements = _getElements();
    // An index equal to the length is valid here: removing entry 2 of 3 leaves two, and 2 <= 2
    // puts it back at the end.
    if (_removed && _index <= elements.size())
        elements.insert(_index, _element);
    _removed = false;
}

}  // namespace kestrum::app
