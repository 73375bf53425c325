// The peers of the program's windows: their limit, who may reach them, where their events go and
// their end with the page.
#include "webrtc/host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmaro::webrtc {
namespace {

using namespace std::chrono_literals;

struct Recorder : framework::Emitter {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::tuple<std::string, std::string, Json>> sent;  // window, event, payload

  Expected<framework::Done> emit(std::string_view, const Json&) override {
    return failure("only to one window");
  }
  Expected<framework::Done> emit_to(std::string_view label, std::string_view event,
                                    const Json& payload) override {
    std::lock_guard lock(mu);
    sent.emplace_back(std::string(label), std::string(event), payload);
    cv.notify_all();
    return framework::Done{};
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

TEST(PeerHost, FramesATakeAsThePageReadsIt) {
  std::vector<Message> messages = {{3, true, {'h', 'i'}}, {258, false, {}}};
  std::vector<uint8_t> want = {1, 3, 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i', 2, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(frame_messages(messages, true), want);
  EXPECT_EQ(frame_messages({}, false), std::vector<uint8_t>{0});
}

}  // namespace
}  // namespace velmaro::webrtc
