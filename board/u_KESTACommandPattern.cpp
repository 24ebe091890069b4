/*
 * Implements the commands that the history steps back and forth. Each kind undoes and redoes with
 * the same operation: create and delete flip the visibility of their objects, while resize
 * exchanges the state of each object with a stored snapshot. That works only while undo and redo
 * alternate, as the two stacks of the manager ensure. Commands are saved with object identifiers
 * and find their objects again through an index built once per load.
 */
#include "board/u_KESTACommandPattern.h"

#include "platform/core/log.h"

#include <algorithm>

namespace lumi::board {

namespace {
TCustomDrawObject* findObject(const TObjectIndex& index, int64_t id)
{
    const auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

// The identifier a snapshot holds (its first field).
bool snapshotID(const TMemoryStream& s, int64_t& id)
{
    // A stream too short to hold an identifier counts as no match, so callers leave both it and
    // the object alone.
    if (s.Size() < 8)
        return false;
    std::memcpy(&id, s.Bytes().data(), 8);
    return true;
}
} // namespace

TObjectIndex IndexObjects(const TCustomDrawObjectList& AList)
{
    TObjectIndex index;
    index.reserve(AList.size());
    for (TCustomDrawObject* o : AList)
        if (o)
            index.emplace(o->ObjectID(), o);   // an identifier found twice keeps its first object
    return index;
}

void TCustomCmdPattern::ClearObjects()
{
    FObjList.clear();
}

void TCustomCmdPattern::Add(TCustomDrawObject* AObj)
{
    FObjList.push_back(AObj);
}

bool TCustomCmdPattern::ExistsObject(const TCustomDrawObject* p) const
{
    return std::find(FObjList.begin(), FObjList.end(), p) != FObjList.end();
}

void TCustomCmdPattern::RemoveObject(const TCustomDrawObject* p)
{
    std::erase(FObjList, p);
}

void TCustomCmdPattern::SaveToStream(TMemoryStream& AStream)
{
    AStream.WriteInt32(int32_t(FObjList.size()));
    for (const TCustomDrawObject* o : FObjList)
        AStream.WriteInt64(o->ObjectID());
}

std::vector<int64_t> TCustomCmdPattern::ReadIdentifiers(TMemoryStream& s) const
{
    // Each identifier takes 8 bytes, which is the smallest entry size the count is checked
    // against.
    const size_t n = s.ReadCount(8);
    std::vector<int64_t> ids(n);
    for (int64_t& id : ids)
        id = s.ReadInt64();
    return ids;
}

void TCustomCmdPattern::LoadFromStream(TMemoryStream& AStream, const TObjectIndex& AObjects)
{
    ClearObjects();
    // The whole identifier list is read before the first Add, so a failing read leaves the command
    // empty.
    for (int64_t id : ReadIdentifiers(AStream))
        if (TCustomDrawObject* o = findObject(AObjects, id))
            Add(o);
}

void TCustomCmdPattern_Create::ToggleVisibility()
{
    // A created object is visible, so the first undo hides it and the redo shows it again. A
    // deleted one was hidden by Add, so the same flip brings it back on undo.
    for (TCustomDrawObject* o : FObjList) {
        o->setChanged(true);
        o->setVisible(!o->Visible());
    }
}

void TCustomCmdPattern_delete::Add(TCustomDrawObject* AObj)
{
    TCustomCmdPattern_Create::Add(AObj);
    AObj->setVisible(false);
    AObj->setChanged(true);
}

void TCustomCmdPattern_Resize::ClearObjects()
{
    TCustomCmdPattern::ClearObjects();
    FStreamList.clear();
}

void TCustomCmdPattern_Resize::Add(TCustomDrawObject* AObj)
{
    // Must be called before the object is changed, since the snapshot taken here is the state that
    // undo returns to. Object and snapshot share one index in the two lists.
    TCustomCmdPattern::Add(AObj);
    FStreamList.push_back(AObj->ToStream());
}

void TCustomCmdPattern_Resize::RemoveObject(const TCustomDrawObject* p)
{
    // the snapshots are kept in the order of the objects
    for (size_t i = FObjList.size(); i-- > 0;) {
        // Going from the back keeps the indexes still to be visited valid after an erase. With p,
        // q, p the entries 2 and 0 go, together with their snapshots, and q keeps its own.
        if (FObjList[i] != p)
            continue;
        FObjList.erase(FObjList.begin() + ptrdiff_t(i));
        if (i < FStreamList.size())
            FStreamList.erase(FStreamList.begin() + ptrdiff_t(i));
    }
}

void TCustomCmdPattern_Resize::Swap()
{
    // If an object was 10 wide when added and is 20 now, the first swap makes it 10 and leaves 20
    // in the snapshot; the next swap reverses that.
    const size_t n = std::min(FObjList.size(), FStreamList.size());
    for (size_t i = 0; i < n; ++i) {
        TCustomDrawObject* o = FObjList[i];
        TMemoryStream& s = *FStreamList[i];
        o->setChanged(true);
        // a snapshot is only ever restored into the object it was taken of
        int64_t id = 0;
        if (!snapshotID(s, id) || id != o->ObjectID())
            continue;
        // The present state has to be captured before fromStream overwrites it, and it replaces
        // the snapshot only once the restore has succeeded.
        std::unique_ptr<TMemoryStream> current = o->ToStream();
        try {
            o->fromStream(s);
        } catch (const std::exception& e) {
            plat::core::debugLog(std::string("Snapshot error: ") + e.what());
            continue;   // the object kept its state; the snapshot stays
        }
        FStreamList[i] = std::move(current);
    }
}

void TCustomCmdPattern_Resize::ChangeSnapshots(const std::function<void(TCustomDrawObject&)>& AChange)
{
    // The object itself serves as the workspace: it loads its snapshot, takes the change, is
    // written out as the new snapshot and then gets its own state back.
    const size_t n = std::min(FObjList.size(), FStreamList.size());
    for (size_t i = 0; i < n; ++i) {
        TCustomDrawObject* o = FObjList[i];
        int64_t id = 0;
        if (!snapshotID(*FStreamList[i], id) || id != o->ObjectID())
            continue;
        // Put back at the end, so that an object whose snapshot alone was altered does not end up
        // marked as changed.
        const bool changed = o->Changed();
        std::unique_ptr<TMemoryStream> current = o->ToStream();
        try {
            o->fromStream(*FStreamList[i]);
            AChange(*o);
            std::unique_ptr<TMemoryStream> moved = o->ToStream();
            o->fromStream(*current);
            // Comes last, so a failure in any earlier step leaves the old snapshot in place.
            FStreamList[i] = std::move(moved);
        } catch (const std::exception& e) {
            plat::core::debugLog(std::string("Snapshot error: ") + e.what());
            try {
                o->fromStream(*current);
            } catch (const std::exception&) {
            }
        }
        o->setChanged(changed);
    }
}

void TCustomCmdPattern_Resize::SaveToStream(TMemoryStream& AStream)
{
    TCustomCmdPattern::SaveToStream(AStream);
    AStream.WriteInt32(int32_t(FStreamList.size()));
    for (const auto& s : FStreamList) {
        // The size lets the reader cut the snapshots apart. One object with a 40-byte snapshot
        // takes 4 + 8 + 4 + 8 + 40 = 64 bytes.
        AStream.WriteInt64(s->Size());
        AStream.Write(s->Bytes().data(), s->Bytes().size());
    }
}

void TCustomCmdPattern_Resize::LoadFromStream(TMemoryStream& AStream, const TObjectIndex& AObjects)
{
    ClearObjects();
    const std::vector<int64_t> ids = ReadIdentifiers(AStream);
    const size_t m = AStream.ReadCount(8);
    std::vector<std::unique_ptr<TMemoryStream>> snapshots;
    snapshots.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        const int64_t size = AStream.ReadInt64();
        // Checked before the buffer is allocated, so a damaged size cannot ask for more memory
        // than the stream has bytes left.
        if (size < 0 || size > AStream.Remaining())
            throw EReadError("Stream read error: snapshot size");
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        AStream.Read(bytes.data(), bytes.size());
        snapshots.push_back(std::make_unique<TMemoryStream>(std::move(bytes)));
    }
    // Object i of the stored list goes with snapshot i; a pair whose object is gone is dropped,
    // so that no snapshot is paired with another object.
    for (size_t i = 0; i < std::min(ids.size(), snapshots.size()); ++i) {
        if (TCustomDrawObject* o = findObject(AObjects, ids[i])) {
            // Calls the base version on purpose: this class's own Add would also push a snapshot
            // of the object's present state and shift the pairing.
            TCustomCmdPattern::Add(o);
            FStreamList.push_back(std::move(snapshots[i]));
        }
    }
}

std::unique_ptr<TCustomCmdPattern> NewCommandOfKind(uint8_t kind)
{
    // These values are written into stored histories, so renumbering the kinds would make existing
    // streams load as other commands.
    switch (kind) {
    case cmdCreate: return std::make_unique<TCustomCmdPattern_Create>();
    case cmdResize: return std::make_unique<TCustomCmdPattern_Resize>();
    case cmdDelete: return std::make_unique<TCustomCmdPattern_delete>();
    default: return nullptr;
    }
}

} // namespace lumi::board
