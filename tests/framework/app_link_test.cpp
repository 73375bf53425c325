// The link that threads running on their own hold instead of the application.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/headless.h"

using namespace velmaro;
using framework::AppLink;
using framework::HeadlessApp;

// Events and main-thread work pass while the application lives; once it is gone (here while
// another thread is emitting through the link) nothing reaches it any more.
TEST(AppLink, PassesWhileTheApplicationLivesAndDropsAfterwards) {
  auto app = std::make_unique<HeadlessApp>(false);
  std::atomic<int> delivered{0};
  app->set_event_sink([&](std::string_view, std::string_view, const Json&) { ++delivered; });
  std::shared_ptr<AppLink> link = app->link();

  EXPECT_TRUE(link->emit("e", 1).ok());
  bool ran = false;
  EXPECT_TRUE(link->run_on_main([&] { ran = true; }));
  bool paced = false;
  EXPECT_TRUE(link->emit_paced("e", 2, [&] { paced = true; }).ok());
  app->pump(0);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(paced);
  EXPECT_EQ(delivered.load(), 2);

  std::atomic<bool> started{false};
  std::thread emitter([&] {
    while (link->emit("flood", Json::object()).ok()) started = true;
  });
  while (!started) std::this_thread::yield();
  app.reset();
  emitter.join();

  EXPECT_EQ(link->emit("late", 1).error(), "the application has ended");
  EXPECT_EQ(link->emit_to("main", "late", 1).error(), "the application has ended");
  EXPECT_FALSE(link->run_on_main([] {}));
  EXPECT_EQ(link->emit_paced("late", 1, [] {}).error(), "the application has ended");
}
