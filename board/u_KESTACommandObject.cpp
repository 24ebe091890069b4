/*
 * Keeps two stacks of commands and moves a command between them as it is undone or redone, the
 * newest at the back of each. Commands hold plain pointers to their draw objects, so ExistsObj and
 * ReferencedObjects tell which objects the history still needs, and RemoveObj has to run before
 * such an object is freed elsewhere. In the stream the undo stack comes before the redo stack;
 * objects are stored by identifier, so the object list must exist before LoadFromStream is called.
 */
#include "board/u_KESTACommandObject.h"

namespace lumi::board {

void TCustomCmdManager::Add(std::unique_ptr<TCustomCmdPattern> AObj)
{
    if (!AObj)
        return;
    FUndoStack.push_back(std::move(AObj));
    FRedoStack.clear();
}

void TCustomCmdManager::Clear()
{
    FUndoStack.clear();
    FRedoStack.clear();
}

void TCustomCmdManager::Undo()
{
    if (FUndoStack.empty())
        return;
    // With A then B on the undo stack, two calls leave B then A on the redo stack, so Redo steps A
    // first and keeps the original order.
    std::unique_ptr<TCustomCmdPattern> c = std::move(FUndoStack.back());
    FUndoStack.pop_back();
    c->Undo();
    FRedoStack.push_back(std::move(c));
}

void TCustomCmdManager::Redo()
{
    if (FRedoStack.empty())
        return;
    std::unique_ptr<TCustomCmdPattern> c = std::move(FRedoStack.back());
    FRedoStack.pop_back();
    c->Redo();
    FUndoStack.push_back(std::move(c));
}

bool TCustomCmdManager::ExistsObj(const TCustomDrawObject* p) const
{
    for (const auto& c : FRedoStack)
        if (c->ExistsObject(p))
            return true;
    for (const auto& c : FUndoStack)
        if (c->ExistsObject(p))
            return true;
    return false;
}

std::unordered_set<const TCustomDrawObject*> TCustomCmdManager::ReferencedObjects() const
{
    std::unordered_set<const TCustomDrawObject*> held;
    for (const Stack* stack : {&FUndoStack, &FRedoStack})
        for (const auto& c : *stack)
            held.insert(c->ObjList().begin(), c->ObjList().end());
    return held;
}

void TCustomCmdManager::RemoveObj(const TCustomDrawObject* p)
{
    for (Stack* stack : {&FUndoStack, &FRedoStack}) {
        // The predicate edits the command while testing it: one on p and q stays with q, one on p
        // alone is dropped.
        std::erase_if(*stack, [p](const std::unique_ptr<TCustomCmdPattern>& c) {
            if (!c->ExistsObject(p))
                return false;
            c->RemoveObject(p);
            return c->ObjList().empty();
        });
    }
}

void TCustomCmdManager::ChangeSnapshots(const std::function<void(TCustomDrawObject&)>& AChange)
{
    for (Stack* stack : {&FUndoStack, &FRedoStack})
        for (const auto& c : *stack)
            if (auto* r = dynamic_cast<TCustomCmdPattern_Resize*>(c.get()))
                r->ChangeSnapshots(AChange);
}

void TCustomCmdManager::WriteStack(TMemoryStream& s, const Stack& stack)
{
    s.WriteInt32(int32_t(stack.size()));
    for (const auto& c : stack) {
        // The kind goes first because ReadStack must create the right class before that class can
        // read its own data.
        s.WriteInt8(c->CustomCmdType());
        c->SaveToStream(s);
    }
}

void TCustomCmdManager::SaveToStream(TMemoryStream& AStream)
{
    WriteStack(AStream, FUndoStack);
    WriteStack(AStream, FRedoStack);
}

void TCustomCmdManager::ReadStack(TMemoryStream& s, const TObjectIndex& objects, Stack& stack)
{
    const size_t n = s.ReadCount(5);   // every command holds at least its kind and its object count
    for (size_t i = 0; i < n; ++i) {
        // an unknown kind cannot be skipped: its length is not stored
        std::unique_ptr<TCustomCmdPattern> c = NewCommandOfKind(s.ReadInt8());
        if (!c)
            throw EReadError("Stream read error: unknown command kind");
        c->LoadFromStream(s, objects);
        stack.push_back(std::move(c));
    }
}

void TCustomCmdManager::LoadFromStream(TMemoryStream& AStream, const TCustomDrawObjectList& ACustomDrawObjectList)
{
    Clear();
    const TObjectIndex objects = IndexObjects(ACustomDrawObjectList);
    // Nothing in the stream marks which stack is which, so this order must match SaveToStream.
    ReadStack(AStream, objects, FUndoStack);
    ReadStack(AStream, objects, FRedoStack);
}

} // namespace lumi::board
