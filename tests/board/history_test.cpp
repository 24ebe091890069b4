// The undo history: commands over board objects, the manager's stacks and the history stream.
#include "board/u_KESTACommandObject.h"
#include "board_test_util.h"

#include "platform/core/dispatcher.h"

#include <gtest/gtest.h>

using namespace lumi::board;
using board_test::Bytes;

namespace {

// A small board: owns its objects and frees those no command refers to, as the board does.
struct Board {
    std::vector<std::unique_ptr<TCustomDrawObject>> objects;
    TCustomCmdManager history;

    TCustomDrawObject_Line* line(float x)
    {
        auto o = std::make_unique<TCustomDrawObject_Line>();
        o->Assign({{x, 0}, {x + 10, 10}});
        o->setThickness(2);
        auto* raw = o.get();
        objects.push_back(std::move(o));
        return raw;
    }
    TCustomDrawObjectList list() const
    {
        TCustomDrawObjectList l;
        for (const auto& o : objects)
            l.push_back(o.get());
        return l;
    }
    void record(std::unique_ptr<TCustomCmdPattern> c)
    {
        history.Add(std::move(c));
        std::erase_if(objects, [&](const auto& o) { return !history.ExistsObj(o.get()); });
    }
    template <class C>
    void command(std::initializer_list<TCustomDrawObject*> objs)
    {
        auto c = std::make_unique<C>();
        for (auto* o : objs)
            c->Add(o);
        record(std::move(c));
    }
    bool holds(const TCustomDrawObject* p) const
    {
        for (const auto& o : objects)
            if (o.get() == p)
                return true;
        return false;
    }
};

std::vector<uint8_t> savedHistory(TCustomCmdManager& m)
{
    TMemoryStream s;
    m.SaveToStream(s);
    return s.Bytes();
}

TEST(History, CreateUndoThenANewCommandDropsTheRedoneObject)
{
    Board b;
    auto* first = b.line(0);
    b.command<TCustomCmdPattern_Create>({first});
    b.history.Undo();
    EXPECT_FALSE(first->Visible());
    EXPECT_EQ(b.history.RedoCount(), 1);
    EXPECT_TRUE(b.history.ExistsObj(first));   // listed only on the redo stack
    b.history.Redo();
    EXPECT_TRUE(first->Visible());
    b.history.Undo();

    auto* second = b.line(20);
    b.command<TCustomCmdPattern_Create>({second});
    EXPECT_EQ(b.history.RedoCount(), 0);
    EXPECT_EQ(b.history.UndoCount(), 1);
    EXPECT_FALSE(b.holds(first));   // freed: no command refers to it any more
    EXPECT_TRUE(b.holds(second));

    b.history.Undo();
    b.history.Undo();   // empty: nothing happens
    b.history.Redo();
    b.history.Redo();
    EXPECT_TRUE(second->Visible());
    EXPECT_EQ(b.history.UndoCount(), 1);
}

TEST(History, DeleteOfTwoIsUndoneAndRedoneInOneStep)
{
    Board b;
    auto* a = b.line(0);
    auto* c = b.line(50);
    a->setChanged(false);
    c->setChanged(false);
    b.command<TCustomCmdPattern_delete>({a, c});
    EXPECT_FALSE(a->Visible());
    EXPECT_FALSE(c->Visible());
    EXPECT_TRUE(a->Changed());
    b.history.Undo();
    EXPECT_TRUE(a->Visible());
    EXPECT_TRUE(c->Visible());
    b.history.Redo();
    EXPECT_FALSE(a->Visible());
    EXPECT_FALSE(c->Visible());
}

TEST(History, MoveUndoRedoAndTheSnapshotRestoresVisibility)
{
    Board b;
    auto* o = b.line(0);
    auto move = std::make_unique<TCustomCmdPattern_Resize>();
    move->Add(o);   // before the change: the snapshot holds the start
    o->Offset(100, 5);
    b.record(std::move(move));

    b.history.Undo();
    EXPECT_EQ(o->Polygon()[0], (TvgPoint{0, 0}));
    b.history.Redo();
    EXPECT_EQ(o->Polygon()[0], (TvgPoint{100, 5}));
    b.history.Undo();
    EXPECT_EQ(o->Polygon()[0], (TvgPoint{0, 0}));
    b.history.Redo();

    o->setVisible(false);   // hidden after the snapshot was taken
    b.history.Undo();
    EXPECT_TRUE(o->Visible());
    EXPECT_EQ(o->Polygon()[0], (TvgPoint{0, 0}));
}

TEST(HistoryStream, AnEmptyHistoryIsEightBytes)
{
    TCustomCmdManager m;
    const auto bytes = savedHistory(m);
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0));
    TMemoryStream s(bytes);
    m.LoadFromStream(s, {});
    EXPECT_EQ(m.UndoCount(), 0);
    EXPECT_EQ(m.RedoCount(), 0);
}

TEST(HistoryStream, AllThreeKindsByteForByteAndBack)
{
    Board b;
    auto* a = b.line(0);
    auto* c = b.line(30);
    b.command<TCustomCmdPattern_Create>({a, c});
    auto resize = std::make_unique<TCustomCmdPattern_Resize>();
    resize->Add(c);
    const auto snapshot = c->ToStream()->Bytes();
    c->setScale({2, 2});
    b.record(std::move(resize));
    auto* d = b.line(60);   // the board purges objects that no command lists: add one just before
    b.command<TCustomCmdPattern_delete>({d});
    b.history.Undo();   // the delete moves to the redo stack; d is visible again

    Bytes expected;
    expected.i32(2);
    expected.u8(0).i32(2).i64(a->ObjectID()).i64(c->ObjectID());
    expected.u8(1).i32(1).i64(c->ObjectID()).i32(1).i64(int64_t(snapshot.size())).bytes(snapshot);
    expected.i32(1);
    expected.u8(2).i32(1).i64(d->ObjectID());
    const auto bytes = savedHistory(b.history);
    EXPECT_EQ(bytes, expected.b);

    TCustomCmdManager loaded;
    TMemoryStream s(bytes);
    ASSERT_TRUE(d->Visible());
    loaded.LoadFromStream(s, b.list());
    EXPECT_EQ(loaded.UndoCount(), 2);
    EXPECT_EQ(loaded.RedoCount(), 1);
    EXPECT_FALSE(d->Visible());   // a loaded delete hides its objects again, also on the redo stack
    EXPECT_EQ(savedHistory(loaded), bytes);
    loaded.Undo();   // the loaded resize restores the snapshot
    EXPECT_EQ(c->Polygon()[1], (TvgPoint{40, 10}));
}

TEST(HistoryStream, UnknownIdentifiersAreSkippedAndNoSnapshotGoesToAnotherObject)
{
    Board b;
    auto* gone = b.line(40);
    auto* kept = b.line(0);
    auto resize = std::make_unique<TCustomCmdPattern_Resize>();
    resize->Add(gone);
    resize->Add(kept);
    gone->Offset(5, 5);
    kept->Offset(7, 7);
    b.record(std::move(resize));
    const auto bytes = savedHistory(b.history);

    // load against a board that lacks the first object
    TCustomCmdManager loaded;
    TMemoryStream s(bytes);
    loaded.LoadFromStream(s, {kept});
    ASSERT_EQ(loaded.UndoCount(), 1);
    const auto keptBefore = kept->ToStream()->Bytes();
    loaded.Undo();
    EXPECT_EQ(kept->Polygon()[0], (TvgPoint{0, 0}));   // its own snapshot, not the missing object's
    loaded.Redo();
    EXPECT_EQ(kept->ToStream()->Bytes(), keptBefore);

    // a command naming only unknown objects loads empty and does nothing
    Bytes onlyUnknown;
    onlyUnknown.i32(1).u8(0).i32(2).i64(111).i64(222).i32(0);
    TMemoryStream u(onlyUnknown.b);
    loaded.LoadFromStream(u, b.list());
    EXPECT_EQ(loaded.UndoCount(), 1);
    loaded.Undo();
    EXPECT_TRUE(kept->Visible());
}

TEST(HistoryStream, BadStreamsFailAndKeepTheCommandsReadSoFar)
{
    Board b;
    auto* a = b.line(0);
    struct Case { const char* what; Bytes bytes; int undo; };
    const Case cases[] = {
        {"unknown kind after one command", Bytes().i32(2).u8(0).i32(1).i64(a->ObjectID()).u8(7).i32(0), 1},
        {"negative command count", Bytes().i32(-1), 0},
        {"command count beyond the stream", Bytes().i32(1000), 0},
        {"object count beyond the stream", Bytes().i32(1).u8(2).i32(50).i64(a->ObjectID()), 0},
        {"snapshot size beyond the stream", Bytes().i32(1).u8(1).i32(1).i64(a->ObjectID()).i32(1).i64(1 << 30).u8(0), 0},
        {"cut before the redo count", Bytes().i32(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCustomCmdManager m;
        TMemoryStream s(c.bytes.b);
        EXPECT_THROW(m.LoadFromStream(s, b.list()), EReadError);
        EXPECT_EQ(m.UndoCount(), c.undo);
        EXPECT_TRUE(a->Visible());   // a delete that failed to load hid nothing
    }
    // a damaged snapshot is not restored: the object keeps its state
    Bytes bad;
    bad.i32(1).u8(1).i32(1).i64(a->ObjectID()).i32(1).i64(13).i64(a->ObjectID()).i32(4).u8(1).i32(0);
    TCustomCmdManager m;
    TMemoryStream s(bad.b);
    m.LoadFromStream(s, b.list());
    const auto before = a->ToStream()->Bytes();
    m.Undo();
    EXPECT_EQ(a->ToStream()->Bytes(), before);
}

} // namespace

namespace {

TEST(HistoryForget, AnObjectTakenOutOfEveryCommandLeavesTheOthersWorkingAndDropsEmptiedCommands)
{
    Board b;
    auto* a = b.line(0);
    b.command<TCustomCmdPattern_Create>({a});
    auto* c = b.line(50);
    b.command<TCustomCmdPattern_Create>({c});
    b.command<TCustomCmdPattern_Resize>({a, c});
    c->Offset(100, 0);   // moved after the resize snapshot
    a->Offset(100, 0);
    b.command<TCustomCmdPattern_Resize>({c});
    b.history.Undo();    // the last resize goes to the redo list
    ASSERT_EQ(b.history.UndoCount(), 3);
    ASSERT_EQ(b.history.RedoCount(), 1);

    b.history.RemoveObj(c);
    EXPECT_FALSE(b.history.ExistsObj(c));
    EXPECT_EQ(b.history.UndoCount(), 2);   // c's create entry is gone; the shared resize stays
    EXPECT_EQ(b.history.RedoCount(), 0);
    // the shared resize still restores a with a's own snapshot
    b.history.Undo();
    EXPECT_EQ(a->BoundRect().left, -1.f);
    b.history.Undo();
    EXPECT_FALSE(a->Visible());
}

} // namespace
