// The peers of the program's windows: their limit, who may reach them, where their events go and
// their end with the page.
#include "webrtc/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace velmaro::webrtc {
namespace {

using namespace std::chrono_literals;

struct Recorder : framework::Emitter {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::tuple<std::string, std::string, Json>> sent;  // window, event, payload

  Expected<void> emit(std::string_view, const Json&) override {
    return failure("only to one window");
  }
  Expected<void> emit_to(std::string_view label, std::string_view event,
                         const Json& payload) override {
    std::lock_guard lock(mu);
    sent.emplace_back(std::string(label), std::string(event), payload);
    cv.notify_all();
    return {};
  }
};

TEST(PeerHost, KeepsEachWindowsPeersToItselfAndEndsThemWithThePage) {
  auto events = std::make_shared<Recorder>();
  PeerOptions loopback;
  loopback.local_addresses = {"127.0.0.1"};
  PeerHost host(events, loopback);

  std::vector<int> mine;
  for (size_t i = 0; i < PeerHost::kMaxPeersPerWindow; ++i) {
    auto id = host.create("main", {});
    ASSERT_TRUE(id) << id.error();
    mine.push_back(*id);
  }
  auto refused = host.create("main", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too many peer connections: close one before opening another");
  auto other = host.create("other", {});
  ASSERT_TRUE(other);
  EXPECT_EQ(live_pipelines(), 5);

  EXPECT_FALSE(host.find("other", mine[0]));
  EXPECT_FALSE(host.find("main", *other));

  // A peer's events reach its own window, named with its id.
  auto peer = host.find("main", mine[1]);
  ASSERT_TRUE(peer);
  ASSERT_TRUE((*peer)->create_channel({"input", true, std::nullopt, std::nullopt}));
  auto offer = (*peer)->create_offer();
  ASSERT_TRUE(offer);
  ASSERT_TRUE((*peer)->set_local_description("offer", *offer));
  {
    std::unique_lock lock(events->mu);
    ASSERT_TRUE(events->cv.wait_for(lock, 60s, [&] {
      for (auto& [window, event, payload] : events->sent)
        if (event == "rtc://candidate" && payload["peer"] == mine[1]) return true;
      return false;
    }));
    for (auto& [window, event, payload] : events->sent) {
      EXPECT_EQ(window, "main");
      EXPECT_EQ(payload["peer"], mine[1]);
    }
  }

  host.close("main", mine[0]);
  EXPECT_FALSE(host.find("main", mine[0]));
  EXPECT_EQ(live_pipelines(), 4);
  host.close_window("main");
  EXPECT_EQ(host.count(), 1u);
  EXPECT_EQ(live_pipelines(), 1);
  EXPECT_TRUE(host.create("main", {}));  // room again
  host.close_all();
  EXPECT_EQ(live_pipelines(), 0);
  EXPECT_FALSE((*peer)->create_offer());  // a holder of a closed peer gets errors, not a crash
}

// A factory that makes real peers but holds each one back until the test lets it go, so a test
// can act while peers are being made.
struct HeldFactory {
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  bool open = false;

  PeerHost::Factory factory() {
    return [this](PeerOptions options, EventSink sink) {
      auto peer = Peer::create(std::move(options), std::move(sink));
      std::unique_lock lock(mu);
      inside++;
      cv.notify_all();
      cv.wait(lock, [&] { return open; });
      return peer;
    };
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

PeerOptions loopback() {
  PeerOptions o;
  o.local_addresses = {"127.0.0.1"};
  return o;
}

// Twelve pages' worth of peers asked for at once: the limit holds, because a peer counts from
// the start of its making.
TEST(PeerHost, HoldsTheLimitWhenPeersAreAskedForAtOnce) {
  auto events = std::make_shared<Recorder>();
  HeldFactory held;
  {
    PeerHost host(events, loopback(), held.factory());
    constexpr int kAsks = 12;
    std::atomic<int> made{0}, refused{0};
    std::vector<std::thread> asks;
    for (int i = 0; i < kAsks; ++i)
      asks.emplace_back([&] {
        bool ok = host.create("main", {}).ok();
        std::lock_guard lock(held.mu);
        (ok ? made : refused)++;
        held.cv.notify_all();
      });
    {
      // Every ask is either refused or inside the factory before any peer is let go.
      std::unique_lock lock(held.mu);
      ASSERT_TRUE(
          held.cv.wait_for(lock, 60s, [&] { return held.inside + refused.load() == kAsks; }))
          << "asks waited for: " << held.inside << " inside, " << refused.load() << " refused";
    }
    held.release();
    for (auto& t : asks) t.join();
    EXPECT_EQ(made.load(), static_cast<int>(PeerHost::kMaxPeersPerWindow));
    EXPECT_EQ(host.count(), PeerHost::kMaxPeersPerWindow);
  }
  EXPECT_EQ(live_pipelines(), 0);
}

// The page reloads while its peer is being made: that peer is closed when it is done, and
// nothing of it reaches the new page.
TEST(PeerHost, ClosesAPeerWhoseMakingOutlivedItsPage) {
  auto events = std::make_shared<Recorder>();
  HeldFactory held;
  PeerHost host(events, loopback(), held.factory());
  std::optional<Expected<int>> result;
  std::thread ask([&] { result = host.create("main", {}); });
  {
    std::unique_lock lock(held.mu);
    ASSERT_TRUE(held.cv.wait_for(lock, 60s, [&] { return held.inside == 1; }))
        << "waited for the peer to be in the making";
  }
  host.close_window("main");  // the page loads anew
  held.release();
  ask.join();
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error(), "the page that opened the peer connection is gone");
  EXPECT_EQ(host.count(), 0u);
  EXPECT_EQ(live_pipelines(), 0);
  std::lock_guard lock(events->mu);
  EXPECT_TRUE(events->sent.empty());
}

TEST(PeerHost, FramesATakeAsThePageReadsIt) {
  std::vector<Message> messages = {{3, true, {'h', 'i'}}, {258, false, {}}};
  std::vector<uint8_t> want = {1, 3, 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i', 2, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(frame_messages(messages, true), want);
  EXPECT_EQ(frame_messages({}, false), std::vector<uint8_t>{0});
}

}  // namespace
}  // namespace velmaro::webrtc
