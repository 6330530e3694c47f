/*
 * Makes adding and modifying an element undoable. The commands hold copies of the elements and
 * fetch the list through a callback at each step, so they act on whatever list it returns then.
 * Steps have to be undone in reverse order, because ModifyElementCommand finds its element by
 * index.
 */
#include "core/widgets/drawing/drawing_command.h"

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
    // The element is found by value, so its position may have shifted; if it is gone, undo does
    // nothing.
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
    // An index outside the list leaves it unchanged.
    if (_index >= 0 && _index < elements.size())
        elements[_index] = element;
}

}  // namespace kestrum::app
