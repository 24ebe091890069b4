// Manipulations made of touch contacts: start, changes and end in order; translation of the
// contacts' centre; scale and rotation from two contacts beyond the minimum radius; inertia that
// slows down to rest or stops at its boundaries.
#include "platform/input/manipulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using plat::input::InertiaTracker;
using plat::input::ManipulationDelta;
using plat::input::ManipulationTracker;

struct Log {
    std::string order;
    std::vector<ManipulationDelta> deltas;
    float endX = 0, endY = 0;
    void attach(ManipulationTracker& m)
    {
        m.onStarted = [this](float, float) { order += 's'; };
        m.onDelta = [this](const ManipulationDelta& d) {
            order += 'd';
            deltas.push_back(d);
        };
        m.onCompleted = [this](float x, float y, const ManipulationDelta&) {
            order += 'c';
            endX = x;
            endY = y;
        };
    }
};

TEST(Manipulation, OneContactStartsChangesWithItsWayAndCompletesAtItsRelease)
{
    ManipulationTracker m;
    Log log;
    log.attach(m);
    m.down(4, 10, 10, 0);
    m.move(4, 15, 10, 10);
    m.move(4, 15, 10, 20);   // no way: no change
    m.move(4, 15, 22, 30);
    m.up(4, 15, 22, 40);
    EXPECT_EQ(log.order, "sddc");
    ASSERT_EQ(log.deltas.size(), 2u);
    EXPECT_FLOAT_EQ(log.deltas[0].translationX, 5);
    EXPECT_FLOAT_EQ(log.deltas[1].translationY, 12);
    EXPECT_FLOAT_EQ(log.deltas[1].cumulativeTranslationX, 5);
    EXPECT_FLOAT_EQ(log.deltas[1].scale, 1);   // one contact neither scales nor turns
    EXPECT_FLOAT_EQ(log.deltas[1].rotation, 0);
    EXPECT_FLOAT_EQ(log.endX, 15);
    EXPECT_FLOAT_EQ(log.endY, 22);
    EXPECT_FALSE(m.active());
    EXPECT_FLOAT_EQ(m.velocityY(), 0.6f);   // 12 pixels in the 20 ms since the last change

    m.up(9, 0, 0, 50);   // an unknown contact's release changes nothing
    EXPECT_EQ(log.order, "sddc");
    m.move(3, 50, 50, 60);   // a move of an unknown contact starts it
    m.move(3, 60, 50, 65);
    EXPECT_EQ(log.order, "sddcsd");
    EXPECT_TRUE(m.holds(3));
}

TEST(Manipulation, TwoContactsTranslateByTheirCentreAndScaleAndTurnAboutIt)
{
    struct Case {
        const char* what;
        float x2, y2;        // where contact 2 moves from (20, 0); contact 1 stays at (0, 0)
        float minRadius;
        float translationX, scale, rotation;
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {"spread to twice", 40, 0, 0, 10, 2, 0},
        {"pinch to half", 10, 0, 0, -5, 0.5f, 0},
        {"quarter turn", 0, 20, 0, -10, 1, float(pi / 2)},
        {"below the minimum radius", 40, 0, 15, 10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManipulationTracker m;
        m.setMinimumScaleRotateRadius(c.minRadius);
        Log log;
        log.attach(m);
        m.down(1, 0, 0, 0);
        m.down(2, 20, 0, 0);   // joining changes nothing
        m.move(2, c.x2, c.y2, 10);
        ASSERT_EQ(log.order, "sd");
        const ManipulationDelta& d = log.deltas[0];
        EXPECT_NEAR(d.translationX, c.translationX, 1e-4);
        EXPECT_NEAR(d.scale, c.scale, 1e-4);
        EXPECT_NEAR(d.rotation, c.rotation, 1e-4);
        m.up(1, 0, 0, 20);
        EXPECT_EQ(log.order, "sd");   // one contact still holds it
        m.complete();
        EXPECT_EQ(log.order, "sdc");
    }
}

TEST(Inertia, SlowsDownToRestAtTheDecelerationsDistance)
{
    InertiaTracker in;
    in.desiredDeceleration = 0.001f;
    float way = 0;
    int deltas = 0;
    in.onDelta = [&](const ManipulationDelta& d) {
        way += d.translationX;
        ++deltas;
    };
    in.start(100, 100, 0.5f, 0, 0);   // v^2 / 2a = 125 pixels in 500 ms
    uint32_t t = 0;
    bool done = false;
    while (!done && t < 2000)
        done = in.process(t += 10);
    EXPECT_TRUE(done);
    EXPECT_EQ(t, 500u);
    EXPECT_NEAR(way, 125, 0.01);
    EXPECT_NEAR(in.x(), 225, 0.01);
    EXPECT_GT(deltas, 10);
    EXPECT_TRUE(in.process(t += 10));   // stays done, no more way
    EXPECT_NEAR(way, 125, 0.01);
}

TEST(Inertia, StopsAtItsBoundaryPlusTheElasticMarginAndCompletesAtOnceWhenTold)
{
    InertiaTracker in;
    in.boundaryRight = 150;
    in.elasticMarginRight = 20;
    in.start(100, 100, 1, 0, 0);
    uint32_t t = 0;
    while (!in.process(t += 10) && t < 2000) {
    }
    EXPECT_FLOAT_EQ(in.x(), 170);
    EXPECT_LT(t, 200u);

    in.start(0, 0, 1, 0, 0);
    in.complete();
    EXPECT_TRUE(in.completed());
    EXPECT_TRUE(in.process(100));
    EXPECT_FLOAT_EQ(in.x(), 0);
}

} // namespace
