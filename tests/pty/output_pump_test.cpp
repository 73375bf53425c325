// The output pump with chunks the test hands it and a clock the test moves; the flow count and
// the input queue that bound memory on both sides of a terminal.
#include <gtest/gtest.h>

#include <sys/eventfd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/base64.h"
#include "framework/headless.h"
#include "pty/input_channel.h"
#include "pty/output_pump.h"

using namespace velmaro;
using namespace std::chrono_literals;

namespace {

// One event as the sink saw it, with its base64 data already decoded. `code` is null both for
// output events and for an exit without a code, so the tests tell the two apart by `event`.
struct Emitted {
  std::string event, id, bytes;
  Json code;
};

// Drives the pump by hand: a test queues chunks, opens a batch, moves the clock to close it, then
// takes what was emitted. `app`, `now` and `clock_reads` are declared before `pump` because its
// constructor arguments refer to them.
class Pump : public ::testing::Test {
 protected:
  Pump() {
    app.set_event_sink([this](std::string_view, std::string_view event, const Json& p) {
      Emitted e{std::string(event), p["id"], {}, p.value("code", Json())};
      if (p.contains("data")) {
        auto bytes = base64_decode(p["data"].get<std::string>());
        e.bytes.assign(bytes->begin(), bytes->end());
      }
      // The sink runs on the batch thread, while take() empties the list from the test's thread.
      std::lock_guard lock(mu);
      emitted.push_back(e);
    });
  }

  // Runs one batch on its own thread, as the pump thread would.
  void start_batch() {
    // Reset before the thread starts, or end_batch() would take the previous batch's reads for
    // this one's.
    clock_reads = 0;
    batch = std::thread([this] { pump.run_batch(); });
  }
  // Moves the clock to the batch's deadline, once the batch has fixed it.
  void end_batch() {
    while (clock_reads == 0) std::this_thread::sleep_for(1ms);
    // Moving the clock before the batch has read it would only shift its start: the deadline would
    // stay ahead of a clock nobody moves again, and join() would hang.
    now.store(now.load() + kBatchWindow);
    batch.join();
  }

  std::vector<Emitted> take() {
    std::lock_guard lock(mu);
    return std::exchange(emitted, {});
  }

  static constexpr auto kBatchWindow = pty::kBatchWindow;
  framework::HeadlessApp app{false};
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{}};
  std::atomic<int> clock_reads{0};
  pty::OutputPump pump{app.link(), [this] {
                         ++clock_reads;
                         return now.load();
                       }};
  std::thread batch;
  std::mutex mu;
  std::vector<Emitted> emitted;
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  // The period of 26 does not divide 65536 (remainder 16), so the second slice starts at 'q' and
  // the third at 'g'; swapped slices would show in the joined text.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

}  // namespace

TEST_F(Pump, SlicesABatchAtSixtyFourKibibytes) {
  auto flow = std::make_shared<pty::Flow>(size_t{1} << 20);
  std::string all = pattern(200'000);
  for (size_t off = 0; off < all.size(); off += 8000) {
    // The test stands in for the reader, which counts bytes before handing them on; 25 chunks of
    // 8000 make 200000.
    flow->add(8000);
    pump.send({"s1", all.substr(off, 8000), flow});
  }
  start_batch();
  end_batch();
  auto got = take();
  ASSERT_EQ(got.size(), 4u);
  std::string joined;
  // Slices ignore chunk borders: the first ends inside the ninth chunk, and 200000 - 3 * 65536
  // leaves 3392.
  const size_t sizes[] = {65536, 65536, 65536, 3392};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].event, "fv-pty-output");
    EXPECT_EQ(got[i].id, "s1");
    EXPECT_EQ(got[i].bytes.size(), sizes[i]);
    joined += got[i].bytes;
  }
  EXPECT_EQ(joined, all);

  // The bytes count as delivered only once the main loop has passed the events.
  EXPECT_EQ(flow->queued(), 200'000u);
  app.pump(0);
  EXPECT_EQ(flow->queued(), 0u);
}

TEST_F(Pump, TheBatchWindowFollowsTheClockFromTheFirstChunk) {
  pump.send({"s1", "a", nullptr});
  start_batch();
  // Real time passes but the clock stands still: the batch stays open.
  std::this_thread::sleep_for(30ms);
  pump.send({"s1", "b", nullptr});
  end_batch();
  pump.send({"s1", "c", nullptr});
  start_batch();
  end_batch();
  auto got = take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, "ab");
  EXPECT_EQ(got[1].bytes, "c");
}

TEST_F(Pump, SessionsGetTheirOwnEventsAndTheExitFollowsTheOutput) {
  pump.send({"s1", "one ", nullptr});
  pump.send({"s2", "two", nullptr});
  pump.send({"s1", "more", nullptr});
  pump.send({"s1", "", nullptr, true, 3});
  pump.send({"s2", "", nullptr, true, std::nullopt});
  start_batch();
  end_batch();
  auto got = take();
  ASSERT_EQ(got.size(), 4u);
  // Output is merged per session, so "one " and "more" join although "two" was queued between
  // them.
  EXPECT_EQ(got[0].event + got[0].id + got[0].bytes, "fv-pty-outputs1one more");
  EXPECT_EQ(got[1].event + got[1].id, "fv-pty-exits1");
  EXPECT_EQ(got[1].code, Json(3));
  EXPECT_EQ(got[2].event + got[2].id + got[2].bytes, "fv-pty-outputs2two");
  EXPECT_EQ(got[3].event + got[3].id, "fv-pty-exits2");
  EXPECT_TRUE(got[3].code.is_null());
}

TEST_F(Pump, ClosingEndsTheThreadAfterWhatIsQueued) {
  std::thread t([this] { pump.run(); });
  pump.send({"s1", "x", nullptr});
  // The clock never moves in this test, so closing must also end a batch that is still open.
  pump.close();
  t.join();
  EXPECT_FALSE(pump.send({"s1", "y", nullptr}));
  auto got = take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, "x");
}

TEST(Flow, AReaderWaitsForRoomUntilReleasedOrStopped) {
  pty::Flow flow(100);
  flow.add(90);
  EXPECT_TRUE(flow.has_room(10));
  EXPECT_FALSE(flow.has_room(11));

  std::atomic<bool> got_room{false};
  std::thread reader([&] { got_room = flow.wait_for_room(50, -1); });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(got_room);
  // Leaves 50 queued, and 50 + 50 just meets the limit of 100; the peak stays at 90.
  flow.release(40);
  reader.join();
  EXPECT_TRUE(got_room);
  EXPECT_EQ(flow.peak(), 90u);

  int stop = ::eventfd(0, EFD_CLOEXEC);
  // Now 110 are queued and nothing releases them, so only the eventfd can end the wait. Its
  // counter keeps the write even if the thread has not begun waiting.
  flow.add(60);
  std::thread stopped([&] { got_room = flow.wait_for_room(50, stop); });
  ::eventfd_write(stop, 1);
  stopped.join();
  EXPECT_FALSE(got_room);
  ::close(stop);
}

TEST(InputChannel, AFullQueueMakesTheSenderWaitAndAGoneReceiverFailsIt) {
  auto ch = std::make_shared<pty::InputChannel>(10);
  pty::InputTx tx(ch);
  EXPECT_TRUE(tx.send(std::string(30, 'x')));  // an empty queue takes one large buffer
  std::atomic<int> sent{0};
  // 0 means still waiting, 1 accepted and -1 refused.
  std::thread sender([&] { sent = tx.send("abc") ? 1 : -1; });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(ch->receive()->size(), 30u);
  sender.join();
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(*ch->receive(), "abc");

  // Exactly fills the limit of 10, so one more byte has to wait.
  EXPECT_TRUE(tx.send(std::string(10, 'y')));
  std::thread blocked([&] { sent = tx.send("z") ? 1 : -1; });
  std::this_thread::sleep_for(20ms);
  ch->close_receiver();
  blocked.join();
  EXPECT_EQ(sent, -1);
}

TEST(InputChannel, TheReceiverEndsWhenTheLastSenderGoes) {
  auto ch = std::make_shared<pty::InputChannel>(10);
  {
    pty::InputTx tx(ch);
    // Both senders must go before the channel ends, and the queued "a" is still delivered first.
    pty::InputTx copy(tx);
    tx.send("a");
  }
  EXPECT_EQ(*ch->receive(), "a");
  EXPECT_FALSE(ch->receive().has_value());
}
