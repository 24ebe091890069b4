#include "platform/core/monitors.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace plat::core;

TEST(Monitors, IntersectionUsesExclusiveEdges)
{
    const ScreenRect screen{0, 0, 1920, 1080};
    struct Case { ScreenRect r; bool overlaps; };
    const Case cases[] = {
        {{100, 100, 900, 700}, true},
        {{1919, 1079, 2000, 2000}, true},      // one pixel inside
        {{1920, 0, 2500, 500}, false},         // touches only the exclusive right edge
        {{-800, 0, 0, 500}, false},            // ends where the screen begins
        {{500, 500, 500, 600}, false},         // empty: right not greater than left
        {{600, 500, 500, 600}, false},
        {{-1, -1, -1, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectsOverlap(c.r, screen), c.overlaps) << c.r.left << "," << c.r.top << "," << c.r.right;
    EXPECT_EQ(intersectRect({100, 100, 2000, 700}, screen), (ScreenRect{100, 100, 1920, 700}));
}

TEST(Monitors, FakeServesAnyLayout)
{
    FakeMonitors fake({{-1280, 0, 0, 1024}, {0, 0, 1920, 1080}}, 1);
    ScopedMonitors use(fake);
    EXPECT_EQ(monitors().count(), 2);
    EXPECT_EQ(monitors().primaryIndex(), 1);
    EXPECT_EQ(monitors().bounds(0), (ScreenRect{-1280, 0, 0, 1024}));
    EXPECT_TRUE(monitors().bounds(2).isEmpty());
    EXPECT_TRUE(monitors().bounds(-1).isEmpty());
}

TEST(Monitors, QtScreensOffscreen)
{
    Monitors& m = monitors();
    EXPECT_EQ(m.count(), 0);             // no GUI application object yet: no monitor, no crash
    EXPECT_EQ(m.primaryIndex(), 0);
    EXPECT_TRUE(m.bounds(0).isEmpty());
    int argc = 1;
    char name[] = "monitors_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);     // offscreen platform in tests: one screen
    ASSERT_GE(m.count(), 1);
    EXPECT_EQ(m.primaryIndex(), 0);
    ScreenRect b = m.bounds(0);
    EXPECT_FALSE(b.isEmpty());
    EXPECT_GT(b.width(), 0);
    EXPECT_TRUE(m.bounds(m.count()).isEmpty());
}
