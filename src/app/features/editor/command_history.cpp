/*
 * Runs editor commands and moves a cursor through the recorded ones: undo reverts the entry under
 * the cursor, and redo executes the one after it again.
 */
#include "features/editor/command_history.h"

namespace kestrum::app {

void CommandHistory::executeCommand(std::unique_ptr<DrawingCommand> command)
{
    if (!command)
        return;
    if (canRedo())
        _history.erase(_history.begin() + (_currentIndex + 1), _history.end());
    command->execute();
    _history.push_back(std::move(command));
    _currentIndex = size() - 1;
    if (size() > maxCommands) {
        _history.pop_front();
        // The cursor follows the shift: 101 entries with cursor 100 become 100 with cursor 99.
        --_currentIndex;
    }
}

void CommandHistory::undo()
{
    if (!canUndo())
        return;
    _history[_currentIndex]->undo();
    --_currentIndex;
}

void CommandHistory::redo()
{
    if (!canRedo())
        return;
    ++_currentIndex;
    _history[_currentIndex]->execute();
}

void CommandHistory::clear()
{
    _history.clear();
    _currentIndex = -1;
}

}  // namespace kestrum::app
