/*
 * Checks the helper windows around the main one: first the pure size, route and address functions,
 * then the commands that open and close the windows. The command tests send a command name and
 * JSON through `call`, then read the effect from the headless windows, the scripts they recorded
 * and the events the application sent. Windows, primary monitor and events live in the fixture's
 * `app`, so each test arranges them before its call. A window that already exists is reused; the
 * creation path runs only after it was removed or destroyed, or before it was first opened.
 */
#include "shell/aux_windows.h"

#include <gtest/gtest.h>

#include "shell/pet.h"
#include "shell_test_util.h"

using namespace velmaro;
using framework::Monitor;

namespace {

// The monitor and its work area get the same rectangle, in physical pixels. The sizes expected
// below are logical: 1920x1040 at scale 1.5 counts as 1280x693.33.
Monitor work_area(int w, int h, double scale) {
  return {{0, 0, w, h}, {0, 0, w, h}, scale};
}

class AuxWindows : public ::testing::Test, public test_util::ShellFixture {
 protected:
  // The pet's state is kept outside `app`, so a new fixture alone would not clear what an earlier
  // test enabled.
  void SetUp() override { shell::reset_pet_state_for_tests(); }
};

}  // namespace

TEST(AuxWindowGeometry, GameAndFileViewerSizesFromThePrimaryWorkArea) {
  struct Case {
    std::optional<Monitor> monitor;
    shell::AuxSize game, viewer;
  };
  // The game loses 40 in width and 72 in height, the viewer 24 and 56, before the upper limits
  // apply: 800x500 gives 760x428 and 776x444. Lower limits win on tiny screens, so 300x300 gives a
  // game of 320x300 and a viewer of 640x420. The viewer's minimum size ignores that floor and
  // stays at 276x244. Without a monitor the full sizes are used.
  const Case cases[] = {
      {work_area(1920, 1040, 1.0), {900, 700, 520, 420}, {1400, 900, 900, 600}},
      {work_area(1920, 1040, 1.5), {900, 1040 / 1.5 - 72, 520, 420}, {1256, 637.33, 900, 600}},
      {work_area(800, 500, 1.0), {760, 428, 520, 420}, {776, 444, 776, 444}},
      {work_area(300, 300, 1.0), {320, 300, 320, 300}, {640, 420, 276, 244}},
      {work_area(1280, 680, 1.0), {900, 608, 520, 420}, {1256, 624, 900, 600}},
      {work_area(600, 400, 1.0), {560, 328, 520, 328}, {640, 420, 576, 344}},
      {std::nullopt, {900, 700, 520, 420}, {1400, 900, 900, 600}},
  };
  for (const Case& c : cases) {
    auto g = shell::game_window_size(c.monitor);
    auto v = shell::fileviewer_window_size(c.monitor);
    std::string where = c.monitor ? std::to_string(c.monitor->work_area.width) : "none";
    // The tolerance covers expected values rounded to two decimals, such as 637.33 for 693.333 -
    // 56.
    EXPECT_NEAR(g.width, c.game.width, 0.01) << where;
    EXPECT_NEAR(g.height, c.game.height, 0.01) << where;
    EXPECT_NEAR(g.min_width, c.game.min_width, 0.01) << where;
    EXPECT_NEAR(g.min_height, c.game.min_height, 0.01) << where;
    EXPECT_NEAR(v.width, c.viewer.width, 0.01) << where;
    EXPECT_NEAR(v.height, c.viewer.height, 0.01) << where;
    EXPECT_NEAR(v.min_width, c.viewer.min_width, 0.01) << where;
    EXPECT_NEAR(v.min_height, c.viewer.min_height, 0.01) << where;
  }
}

TEST(AuxWindowGeometry, GameRoutesAndAddresses) {
  EXPECT_EQ(shell::game_route(std::string("go")), "/game/go");
  EXPECT_EQ(shell::game_route(std::string("xiangqi")), "/game/xiangqi");
  // Game names match by exact case; one that is not known opens the plain game page instead of
  // failing.
  EXPECT_EQ(shell::game_route(std::string("Go")), "/game");
  EXPECT_EQ(shell::game_route(std::nullopt), "/game");
  // The query has to stand before the `#`, otherwise the page would see it as part of the route.
  // An empty one leaves no stray `?`.
  EXPECT_EQ(shell::game_page_url("/game", std::string("mode=relay&ep=x")),
            "index.html?mode=relay&ep=x#/game");
  EXPECT_EQ(shell::game_page_url("/game", std::string("")), "index.html#/game");
}

TEST_F(AuxWindows, GameWindowIsRetargetedWhenItExistsAndCreatedOtherwise) {
  auto game = app.headless_window("game");
  EXPECT_TRUE(call("open_game_window", R"({"gameType": "go", "query": "ep=ignored"})").ok());
  ASSERT_EQ(game->scripts.size(), 1u);
  // Only the hash changes, which moves the page without reloading it; the query of the call is
  // dropped.
  EXPECT_EQ(game->scripts[0], "window.location.hash = '#game/go';");
  EXPECT_TRUE(game->visible && game->focused);

  app.remove_window("game");
  // The new window takes its size from this monitor, giving the 760x428 of the geometry table.
  app.primary = work_area(800, 500, 1.0);
  EXPECT_TRUE(call("open_game_window", R"({"query": "mode=relay"})").ok());
  auto created = app.headless_window("game");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->config.url, "index.html?mode=relay#/game");
  EXPECT_EQ(created->config.width, 760);
  EXPECT_EQ(created->config.height, 428);
  EXPECT_TRUE(created->config.visible && created->config.decorations && created->config.center);
}

TEST_F(AuxWindows, FileViewerIsCreatedOnceThenShown) {
  app.headless_window("main")->dark = true;
  EXPECT_TRUE(call("open_fileviewer_window", "{}").ok());
  auto viewer = app.headless_window("fileviewer");
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->config.title, "文件查看器 - Velmaro");
  EXPECT_EQ(viewer->config.url, "index.html#/fileviewer");
  EXPECT_FALSE(viewer->config.decorations);
  EXPECT_EQ(viewer->config.width, 1400);
  EXPECT_EQ(viewer->config.background->r, 5);

  // Both states are set so that the second call has to undo each of them; the window count then
  // proves that it made no second viewer.
  viewer->minimized = true;
  viewer->visible = false;
  EXPECT_TRUE(call("open_fileviewer_window", "{}").ok());
  EXPECT_FALSE(viewer->minimized);
  EXPECT_TRUE(viewer->visible && viewer->focused);
  EXPECT_EQ(app.windows().size(), 4u);

  viewer->destroy();
  // The background follows the main window's theme at creation, so the viewer must be destroyed
  // before the light colour can show.
  app.headless_window("main")->dark = false;
  EXPECT_TRUE(call("open_fileviewer_window", "{}").ok());
  EXPECT_EQ(app.headless_window("fileviewer")->config.background->r, 251);
}

TEST_F(AuxWindows, SignOutPutsPetAndGameAway) {
  call("set_pet_enabled", R"({"enabled": true})");
  // Drops the events of enabling the pet, so that the one event counted below comes from signing
  // out.
  take_events();
  auto game = app.headless_window("game");
  game->visible = true;
  EXPECT_TRUE(call("close_aux_windows", "{}").ok());
  EXPECT_EQ(call("get_pet_enabled", "{}").json, false);
  EXPECT_FALSE(app.headless_window("pet")->visible);
  EXPECT_FALSE(game->visible);
  EXPECT_EQ(game->scripts.back(), "window.location.hash = '#/game';");
  auto ev = take_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "pet-enabled-changed");
  EXPECT_EQ(ev[0].payload, false);
  EXPECT_TRUE(app.headless_window("main")->visible);
}

TEST_F(AuxWindows, ClosingTheGameWindowIsARequest) {
  auto game = app.headless_window("game");
  game->visible = true;
  int requests = 0;
  // Returning true keeps the window alive. The second call finds it already hidden and still sends
  // a request, hence two in all.
  game->on_close_requested = [&] {
    ++requests;
    game->visible = false;  // the window handler turns the request into hiding
    return true;
  };
  EXPECT_TRUE(call("close_game_window", "{}").ok());
  EXPECT_TRUE(call("close_game_window", "{}").ok());
  EXPECT_EQ(requests, 2);
  EXPECT_FALSE(game->visible);
  EXPECT_FALSE(game->destroyed);
  game->fail_op = "close";
  EXPECT_EQ(call("close_game_window", "{}").error, "关闭游戏窗口失败: close failed");
  // With no game window left, closing it counts as success.
  app.remove_window("game");
  EXPECT_TRUE(call("close_game_window", "{}").ok());
}
