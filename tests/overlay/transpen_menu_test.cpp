// The pen tool bar: its five picture buttons from the shipped picture store, the menu event for
// every button but close, and close telling the owner once.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/u_Resource.h"
#include "overlay/u_transpenMenu.h"
#include "platform/scene/testing/driver.h"

using namespace lumi::overlay;

TEST(TranspenMenu, ButtonsGoToTheOwnerAndCloseTellsItOnce) {
    TCustomResource resource;
    ASSERT_TRUE(resource.Open());
    CustomResource = &resource;
    auto menu = std::make_unique<TTranspenMenuForm>();
    CustomResource = nullptr;
    std::vector<int> tags;
    int closes = 0;
    menu->OnMenu = [&](plat::scene::Object& b) { tags.push_back(b.tag()); };
    menu->OnMenuClose = [&](TTranspenMenuForm&) { ++closes; };
    menu->show();
    EXPECT_EQ(menu->width(), 230);
    EXPECT_EQ(menu->height(), 62);

    plat::scene::testing::Driver driver(menu->sceneHost());
    for (auto* b : {menu->btnDraw_PenTool, menu->btnDraw_PenWidth, menu->btnDraw_PenColor, menu->btnDraw_EraserTool,
                    menu->btnDraw_Close})
        EXPECT_FALSE(b->bitmap().empty()) << b->name();
    for (const char* name : {"btnDraw_PenTool", "btnDraw_PenWidth", "btnDraw_PenColor", "btnDraw_EraserTool"})
        ASSERT_TRUE(driver.click(name)) << driver.lastError();
    EXPECT_EQ(tags, (std::vector<int>{108, 111, 117, 118}));

    ASSERT_TRUE(driver.click("btnDraw_Close")) << driver.lastError();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(tags.size(), 4u);   // close raises no menu event
    EXPECT_FALSE(menu->visible());
    menu->close();
    EXPECT_EQ(closes, 1);
}
