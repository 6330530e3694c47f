#pragma once

#include "features/editor/drawing_command.h"

#include <deque>
#include <memory>

namespace kestrum::app {

// The editor's undo and redo: commands in the order they were applied and a
// cursor on the most recently applied one (-1 when there is none). A new
// command discards whatever could still have been redone; only the newest
// hundred commands are kept.
class CommandHistory {
public:
    static constexpr qsizetype maxCommands = 100;

    CommandHistory() = default;
    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;

    bool canUndo() const { return _currentIndex >= 0; }
    bool canRedo() const { return _currentIndex < size() - 1; }

    // Applies the command and records it after the cursor.
    void executeCommand(std::unique_ptr<DrawingCommand> command);
    void undo();
    void redo();
    // Forgets every command; the element list is left as it is.
    void clear();

    qsizetype size() const { return qsizetype(_history.size()); }
    qsizetype currentIndex() const { return _currentIndex; }

private:
    std::deque<std::unique_ptr<DrawingCommand>> _history;
    qsizetype _currentIndex = -1;
};

}  // namespace kestrum::app
