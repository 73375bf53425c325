/*
 * Checks the pet window's placement arithmetic on plain rectangles, then drives the pet commands
 * through the dispatcher against a headless window. The pet state lives outside the fixture's
 * application, so it is reset before each fixture test. Events gather in the fixture until
 * take_events empties it, which is why a test takes them after a group of calls and counts just
 * those.
 */
#include "shell/pet.h"

#include <gtest/gtest.h>

#include "shell_test_util.h"

using namespace velmaro;
using framework::Rect;

namespace {

class Pet : public ::testing::Test, public test_util::ShellFixture {
 protected:
  void SetUp() override { shell::reset_pet_state_for_tests(); }
};

}  // namespace

TEST(PetGeometry, CornerPlacementAndAnchoredBounds) {
  // The corner leaves 20 to the right and 60 below: 1920 - 248 - 20 = 1652 and 1080 - 248 - 60 =
  // 772. The monitor's own origin is added, as the second monitor at x 1920 shows.
  EXPECT_EQ(shell::pet_corner_position({0, 0, 1920, 1080}, 248, 248).x, 1652);
  EXPECT_EQ(shell::pet_corner_position({0, 0, 1920, 1080}, 248, 248).y, 772);
  EXPECT_EQ(shell::pet_corner_position({1920, 0, 2560, 1440}, 165, 165).x, 1920 + 2560 - 185);

  struct Case {
    Rect window;
    int w, h;
    const char* anchor;
    Rect want;
  };
  const Rect win{1600, 700, 165, 165};  // (1600,700)-(1765,865)
  // The named edge stays put while the size changes. For 445 by 300 the right edge 1765 gives x =
  // 1765 - 445 = 1320, the bottom 865 gives y = 865 - 300 = 565, and centering gives x = 1600 +
  // (165 - 445) / 2 = 1460.
  const Case cases[] = {
      {win, 445, 300, "bottom-right", {1320, 565, 445, 300}},
      {win, 445, 300, "bottom-center", {1460, 565, 445, 300}},
      {win, 445, 300, "top-right", {1320, 700, 445, 300}},
      {win, 166, 100, "bottom-center", {1600, 765, 166, 100}},  // (165-166)/2 truncates to 0
      {win, 168, 100, "bottom-center", {1599, 765, 168, 100}},  // (165-168)/2 truncates to -1
  };
  for (const Case& c : cases) {
    // Passing one rectangle twice means there are no borders.
    auto b = shell::pet_bounds(c.window, c.window, c.w, c.h, c.anchor);
    ASSERT_TRUE(b) << c.anchor;
    EXPECT_EQ(b->rect.x, c.want.x) << c.anchor << " " << c.w;
    EXPECT_EQ(b->rect.y, c.want.y) << c.anchor;
    EXPECT_EQ(b->rect.width, c.want.width);
    EXPECT_EQ(b->rect.height, c.want.height);
  }
  // Borders between the two rectangles grow the real size so the outer size ends as asked.
  auto b = shell::pet_bounds({100, 100, 210, 230}, {105, 120, 200, 200}, 300, 300, "bottom-right");
  ASSERT_TRUE(b);
  // Left 105 - 100, top 120 - 100, right 310 - 305 and bottom 330 - 320; so 300 wide becomes 300 +
  // 5 + 5 = 310 and 300 high becomes 300 + 20 + 10 = 330.
  EXPECT_EQ(b->l, 5);
  EXPECT_EQ(b->t, 20);
  EXPECT_EQ(b->r, 5);
  EXPECT_EQ(b->b, 10);
  EXPECT_EQ(b->rect.width, 310);
  EXPECT_EQ(b->rect.height, 330);
  EXPECT_FALSE(shell::pet_bounds(win, win, 10, 10, "center"));
}

TEST_F(Pet, SkinFollowsPreferenceThenTheme) {
  EXPECT_EQ(call("get_pet_skin", "{}").json, "light");
  EXPECT_EQ(call("get_pet_skin_pref", "{}").json, "auto");

  // While the preference is auto the theme decides the skin, so the change is announced.
  call("set_pet_theme", R"({"theme": "cyan"})");
  EXPECT_EQ(call("get_pet_skin", "{}").json, "cyan");
  auto ev = take_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "pet-skin-changed");
  EXPECT_EQ(ev[0].payload, "cyan");

  call("set_pet_skin_pref", R"({"pref": "dark"})");
  call("set_pet_theme", R"({"theme": "summer"})");  // a concrete preference: no event
  ev = take_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, "dark");
  EXPECT_EQ(call("get_pet_skin", "{}").json, "dark");

  // Names are not checked against a list; an unknown one is stored and returned as it is.
  call("set_pet_skin_pref", R"({"pref": "plaid"})");
  EXPECT_EQ(call("get_pet_skin", "{}").json, "plaid");
  EXPECT_EQ(call("get_pet_skin_pref", "{}").json, "plaid");
}

TEST_F(Pet, EnablingShowsTheWindowAndRecreatesAClosedOne) {
  auto pet = app.headless_window("pet");
  pet->rect = {10, 10, 165, 165};
  EXPECT_TRUE(call("set_pet_enabled", R"({"enabled": true})").ok());
  EXPECT_TRUE(pet->visible);
  EXPECT_EQ(pet->rect.x, 10);  // showing does not move it
  EXPECT_EQ(call("get_pet_enabled", "{}").json, true);
  EXPECT_TRUE(call("set_pet_enabled", R"({"enabled": false})").ok());
  EXPECT_FALSE(pet->visible);
  auto ev = take_events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].payload, true);
  EXPECT_EQ(ev[1].payload, false);

  pet->fail_op = "show";
  EXPECT_EQ(call("set_pet_enabled", R"({"enabled": true})").error, "显示桌宠失败: show failed");
  EXPECT_EQ(call("get_pet_enabled", "{}").json, true);  // the flag changes first
  // A show that fails sends no event, although the flag has changed.
  EXPECT_TRUE(take_events().empty());

  app.remove_window("pet");
  EXPECT_TRUE(call("set_pet_enabled", R"({"enabled": true})").ok());
  // Looked up again, because pet still points to the removed window.
  auto fresh = app.headless_window("pet");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->config.url, "index.html#/pet");
  EXPECT_EQ(fresh->config.title, "桌宠");
  EXPECT_TRUE(fresh->config.transparent && fresh->config.always_on_top &&
              fresh->config.skip_taskbar);
  EXPECT_FALSE(fresh->config.decorations || fresh->config.focus);
  EXPECT_TRUE(fresh->visible);
  EXPECT_EQ(fresh->rect.x, 1920 - 100 - 20);  // placed at the monitor's corner
  EXPECT_EQ(fresh->rect.y, 1080 - 100 - 60);
}

TEST_F(Pet, WindowBoundsFollowTheAnchorAndLogTheirComputation) {
  auto pet = app.headless_window("pet");
  pet->rect = {1600, 700, 165, 165};
  EXPECT_TRUE(
      call("set_pet_window_bounds", R"({"width": 445, "height": 300, "anchor": "bottom-right"})")
          .ok());
  EXPECT_EQ(pet->rect.x, 1320);
  EXPECT_EQ(pet->rect.y, 565);
  EXPECT_EQ(call("set_pet_window_bounds", R"({"width": 1, "height": 1, "anchor": "center"})").error,
            "未知的桌宠窗口锚点: center");
  // A refused anchor leaves the window where it was.
  EXPECT_EQ(pet->rect.x, 1320);
  EXPECT_EQ(
      call("set_pet_window_bounds", R"({"width": 1.5, "height": 1, "anchor": "top-right"})").error,
      "invalid args `width` for command `set_pet_window_bounds`: invalid type: floating point "
      "`1.5`, expected i32");
  pet->fail_op = "set_outer_rect";
  EXPECT_EQ(
      call("set_pet_window_bounds", R"({"width": 2, "height": 2, "anchor": "top-right"})").error,
      "SetWindowPos 设置桌宠窗口位置失败");
  // Unlike enabling, setting bounds does not create the window anew.
  app.remove_window("pet");
  EXPECT_EQ(
      call("set_pet_window_bounds", R"({"width": 2, "height": 2, "anchor": "top-right"})").error,
      "桌宠窗口不存在");
}
