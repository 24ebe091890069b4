#pragma once
// Commands of the drawing board's undo history. A command refers to the draw objects an action
// created, deleted, or moved, resized or rotated; it never copies or frees them. Creation and
// deletion are undone by toggling visibility, geometry changes by swapping the objects' state
// with snapshots.
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasDrawObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lumi::board {

using TCustomDrawObjectList = std::vector<TCustomDrawObject*>;
// Objects by their identifier: the first object of a list with each identifier.
using TObjectIndex = std::unordered_map<int64_t, TCustomDrawObject*>;
TObjectIndex IndexObjects(const TCustomDrawObjectList& AList);

enum : uint8_t { cmdCreate = 0, cmdResize = 1, cmdDelete = 2 };

class TCustomCmdPattern {
public:
    TCustomCmdPattern() = default;
    virtual ~TCustomCmdPattern() = default;
    TCustomCmdPattern(const TCustomCmdPattern&) = delete;
    TCustomCmdPattern& operator=(const TCustomCmdPattern&) = delete;

    uint8_t CustomCmdType() const { return FCustomCmdType; }
    const TCustomDrawObjectList& ObjList() const { return FObjList; }

    virtual void ClearObjects();
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Object count and identifiers (the resize kind adds its snapshots).
    virtual void SaveToStream(TMemoryStream& AStream);
    // Reads the command and adds, through Add, the object of AObjects with each stored
    // identifier; identifiers that match no object are skipped. Nothing is added when the read
    // fails.
    virtual void LoadFromStream(TMemoryStream& AStream, const TObjectIndex& AObjects);
    virtual void Add(TCustomDrawObject* AObj);
    bool ExistsObject(const TCustomDrawObject* p) const;
    // Forgets p (an object that is about to be freed); the command then acts on the rest.
    virtual void RemoveObject(const TCustomDrawObject* p);

protected:
    std::vector<int64_t> ReadIdentifiers(TMemoryStream& s) const;

    TCustomDrawObjectList FObjList;
    uint8_t FCustomCmdType = cmdCreate;
};

class TCustomCmdPattern_Create : public TCustomCmdPattern {
public:
    TCustomCmdPattern_Create() { FCustomCmdType = cmdCreate; }
    void Undo() override { ToggleVisibility(); }
    void Redo() override { ToggleVisibility(); }

protected:
    void ToggleVisibility();
};

// Adding an object hides it.
class TCustomCmdPattern_delete : public TCustomCmdPattern_Create {
public:
    TCustomCmdPattern_delete() { FCustomCmdType = cmdDelete; }
    void Add(TCustomDrawObject* AObj) override;
};

// Adding an object takes a snapshot of it at once; undo and redo swap each object's state with
// its snapshot.
class TCustomCmdPattern_Resize : public TCustomCmdPattern {
public:
    TCustomCmdPattern_Resize() { FCustomCmdType = cmdResize; }
    void ClearObjects() override;
    void Undo() override { Swap(); }
    void Redo() override { Swap(); }
    void SaveToStream(TMemoryStream& AStream) override;
    void LoadFromStream(TMemoryStream& AStream, const TObjectIndex& AObjects) override;
    void Add(TCustomDrawObject* AObj) override;
    void RemoveObject(const TCustomDrawObject* p) override;

    // Applies AChange to every snapshot as if to its object (the object itself keeps its state):
    // the geometry changes that the board makes to all its objects at once reach the history too.
    void ChangeSnapshots(const std::function<void(TCustomDrawObject&)>& AChange);

private:
    void Swap();
    std::vector<std::unique_ptr<TMemoryStream>> FStreamList;
};

// A new, empty command of the kind (nullptr for an unknown kind).
std::unique_ptr<TCustomCmdPattern> NewCommandOfKind(uint8_t kind);

} // namespace lumi::board
