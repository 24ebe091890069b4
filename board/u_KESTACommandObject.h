#pragma once
// The command manager of the drawing board: the undo and redo stacks, the question whether any
// command still refers to an object, and the history stream.
#include "board/u_KESTACommandPattern.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace lumi::board {

class TCustomCmdManager {
public:
    TCustomCmdManager() = default;
    ~TCustomCmdManager() = default;
    TCustomCmdManager(const TCustomCmdManager&) = delete;
    TCustomCmdManager& operator=(const TCustomCmdManager&) = delete;

    int UndoCount() const { return int(FUndoStack.size()); }
    int RedoCount() const { return int(FRedoStack.size()); }
    // The kind of the command that Redo would step (-1 when there is none).
    int NextRedoKind() const { return FRedoStack.empty() ? -1 : FRedoStack.back()->CustomCmdType(); }

    // Pushes AObj onto the undo stack and releases every command of the redo stack.
    void Add(std::unique_ptr<TCustomCmdPattern> AObj);
    void Clear();
    void Undo();
    void Redo();
    bool ExistsObj(const TCustomDrawObject* p) const;
    // Every object that a command of either stack refers to.
    std::unordered_set<const TCustomDrawObject*> ReferencedObjects() const;
    // Takes p out of every command (before p is freed outside the history); commands left with
    // no object are dropped.
    void RemoveObj(const TCustomDrawObject* p);
    // Applies AChange to the snapshots of every resize command on both stacks.
    void ChangeSnapshots(const std::function<void(TCustomDrawObject&)>& AChange);

    void SaveToStream(TMemoryStream& AStream);
    // Replaces the history with the one stored. On a read error (EReadError) the commands read
    // before it stay in the stacks.
    void LoadFromStream(TMemoryStream& AStream, const TCustomDrawObjectList& ACustomDrawObjectList);

private:
    using Stack = std::vector<std::unique_ptr<TCustomCmdPattern>>;
    static void WriteStack(TMemoryStream& s, const Stack& stack);
    static void ReadStack(TMemoryStream& s, const TObjectIndex& objects, Stack& stack);

    Stack FRedoStack;
    Stack FUndoStack;
};

} // namespace lumi::board
