/*
 * Checks the undo history by running add and modify commands against a small Editor that owns both
 * the list and the history. Commands hold no list; they ask an accessor for it each time they run,
 * so the list can be swapped between an undo and a redo. The history keeps a cursor on the last
 * command in effect, and the tests follow that cursor, the size and the resulting list together.
 */
#include "element_printing.h"

#include "features/editor/command_history.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum::app;

namespace {

DrawingElement rect(double x)
{
    // The start x serves as the element's label in the expected lists.
    return DrawingElement(DrawingType::rectangle, {x, 0}, {x + 1, 1}, 2, Qt::red);
}

// The editor's side of the commands: a list that is replaced now and then.
struct Editor {
    DrawingElementList elements;
    CommandHistory history;

    // The function captures this, so an Editor must stay in place while its history holds commands
    // made with it.
    ElementListAccess access()
    {
        return [this]() -> DrawingElementList& { return elements; };
    }
    // Executing the command is what puts the element into the list; adding it by hand as well
    // would duplicate it.
    void add(const DrawingElement& e) { history.executeCommand(std::make_unique<AddElementCommand>(access(), e)); }
    QList<double> xs() const
    {
        QList<double> result;
        for (const auto& e : elements)
            result.append(e.startPoint().x());
        return result;
    }
};

TEST(CommandHistory, StartsEmpty)
{
    Editor editor;
    EXPECT_FALSE(editor.history.canUndo());
    EXPECT_FALSE(editor.history.canRedo());
    // The index names the last command in effect, and -1 means that none is.
    EXPECT_EQ(editor.history.currentIndex(), -1);
    // Undo and redo at the ends change nothing.
    editor.history.undo();
    editor.history.redo();
    EXPECT_EQ(editor.history.currentIndex(), -1);
    EXPECT_EQ(editor.history.size(), 0);
}

TEST(CommandHistory, UndoRedoWalkTheCursor)
{
    Editor editor;
    editor.add(rect(1));
    editor.add(rect(2));
    editor.add(rect(3));
    EXPECT_EQ(editor.xs(), (QList<double>{1, 2, 3}));
    editor.history.redo();  // at the newest command: nothing
    EXPECT_EQ(editor.xs(), (QList<double>{1, 2, 3}));

    editor.history.undo();
    editor.history.undo();
    EXPECT_EQ(editor.xs(), (QList<double>{1}));
    EXPECT_TRUE(editor.history.canUndo());
    EXPECT_TRUE(editor.history.canRedo());
    editor.history.redo();
    EXPECT_EQ(editor.xs(), (QList<double>{1, 2}));
    editor.history.undo();

    // A new command drops what could have been redone.
    editor.add(rect(4));
    // Of three adds, the second and third are undone at this point, with the cursor on index 0.
    // The new add discards both and takes index 1.
    EXPECT_EQ(editor.history.size(), 2);
    EXPECT_EQ(editor.history.currentIndex(), 1);
    EXPECT_FALSE(editor.history.canRedo());
    EXPECT_EQ(editor.xs(), (QList<double>{1, 4}));

    editor.history.undo();
    editor.history.undo();
    editor.history.undo();  // past the oldest: nothing
    EXPECT_TRUE(editor.elements.isEmpty());
    EXPECT_FALSE(editor.history.canUndo());
    EXPECT_EQ(editor.history.currentIndex(), -1);
}

TEST(CommandHistory, KeepsTheNewestHundred)
{
    // One more than the limit, so the oldest command is pushed out and the newest sits at index
    // 99.
    Editor editor;
    for (int i = 0; i < 101; ++i)
        editor.add(rect(i));
    EXPECT_EQ(editor.history.size(), CommandHistory::maxCommands);
    EXPECT_EQ(editor.history.currentIndex(), 99);
    while (editor.history.canUndo())
        editor.history.undo();
    // The first element's command is gone, so it stays.
    EXPECT_EQ(editor.xs(), (QList<double>{0}));
    while (editor.history.canRedo())
        editor.history.redo();
    // One element that can no longer be undone plus 100 redone.
    EXPECT_EQ(editor.elements.size(), 101);
}

TEST(CommandHistory, UndoOfAnAddRemovesTheFirstEqualRecord)
{
    Editor editor;
    const DrawingElement first = rect(5);
    // Put in directly, without a command, so the list holds an equal element ahead of the one the
    // history adds.
    editor.elements = {first, rect(6)};
    editor.add(rect(5));
    editor.history.undo();
    // From 5, 6, 5 the undo takes the front 5. The record left at index 1 is the command's own, as
    // the next check shows.
    ASSERT_EQ(editor.xs(), (QList<double>{6, 5}));
    EXPECT_FALSE(editor.elements.at(1).isSameRecord(first));
}

TEST(CommandHistory, ModifyReachesTheListOfTheMomentAndRedoWritesTheNewRecord)
{
    const DrawingElement moved = rect(9);
    Editor editor;
    editor.add(rect(1));
    editor.add(rect(2));
    editor.history.executeCommand(
        std::make_unique<ModifyElementCommand>(editor.access(), 1, editor.elements.at(1), moved));
    EXPECT_EQ(editor.xs(), (QList<double>{1, 9}));
    editor.history.undo();
    EXPECT_EQ(editor.xs(), (QList<double>{1, 2}));
    editor.elements = DrawingElementList{rect(7), rect(8)};  // the editor swapped its list
    // The command stores an index and a record: it writes 9 over index 1 of the new list and
    // leaves the 7 alone.
    editor.history.redo();
    EXPECT_EQ(editor.xs(), (QList<double>{7, 9}));
}

TEST(CommandHistory, ClearForgetsCommandsButNotElements)
{
    Editor editor;
    editor.add(rect(1));
    editor.add(rect(2));
    editor.history.undo();
    editor.history.clear();
    EXPECT_FALSE(editor.history.canUndo());
    EXPECT_FALSE(editor.history.canRedo());
    EXPECT_EQ(editor.history.currentIndex(), -1);
    // The second add was undone before the clearing, so its element is gone for good.
    EXPECT_EQ(editor.xs(), (QList<double>{1}));
}

TEST(CommandHistory, ModifyOutsideTheListChangesNothing)
{
    Editor editor;
    editor.add(rect(1));
    editor.history.executeCommand(std::make_unique<ModifyElementCommand>(editor.access(), 3, rect(1), rect(2)));
    editor.history.undo();
    EXPECT_EQ(editor.xs(), (QList<double>{1}));
    // The modification is recorded although index 3 does not exist. The undo therefore steps over
    // it from index 1 to 0; had it not been recorded, the undo would have removed the element
    // instead.
    EXPECT_EQ(editor.history.currentIndex(), 0);
}

}  // namespace
