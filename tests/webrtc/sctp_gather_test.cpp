// What the association makes of the remote's messages and the stack's notifications: pieces
// gathered per stream until the end of the record, every bound the remote could push against,
// and notifications whose lengths do not hold up.
#include "webrtc/sctp_gather.h"

#include <gtest/gtest.h>
#include <usrsctp.h>

#include <cstring>

namespace velmaro::webrtc::sctp {
namespace {

// One value fills a whole piece, so comparing the result with the expected vector also shows which
// piece each byte came from and whether another stream's bytes got mixed in.
std::vector<uint8_t> bytes(size_t size, uint8_t value) {
  return std::vector<uint8_t>(size, value);
}

TEST(SctpGatherer, GathersEachStreamsPiecesUntilTheEndOfTheRecord) {
  // The first bound limits one message, the second what all unfinished messages hold together. The
  // pieces below reach 40 + 30 = 70 held bytes, well under 150.
  Gatherer g(100, 150);
  // Two streams' pieces interleaved: each message comes out whole, with its own kind.
  EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(40, 1), false));
  EXPECT_FALSE(g.piece(2, 20, kPpidString, bytes(30, 2), false));
  // 40 + 60 is exactly 100, so a message that just meets the size bound must still be delivered.
  auto first = g.piece(1, 10, kPpidBinary, bytes(60, 3), true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->stream, 1);
  EXPECT_EQ(first->ppid, kPpidBinary);
  std::vector<uint8_t> want = bytes(40, 1);
  want.insert(want.end(), 60, 3);
  EXPECT_EQ(first->data, want);
  auto second = g.piece(2, 20, kPpidString, bytes(1, 4), true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ppid, kPpidString);
  EXPECT_EQ(second->data.size(), 31u);
  // Completed messages no longer count as held; a leftover here would eat into the shared bound
  // for later messages.
  EXPECT_EQ(g.held(), 0u);
}

// Each case gets a new gatherer and must leave nothing held, because the loop checks for zero and
// then sends a complete message on stream 1. A case that leaves other messages open has to end
// them itself.
TEST(SctpGatherer, DropsOnlyTheMessageThatCrossesABound) {
  struct Case {
    const char* what;
    std::function<void(Gatherer&)> before;  // what the remote did first
  } cases[] = {
      {"a message over the advertised size",
       [](Gatherer& g) {
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(90, 1), false));
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(20, 1), false));  // 110 > 100: dropped
         // These 50 bytes would fit by themselves. Refusing them shows that the drop is remembered
         // until the end of the record, so the tail is not taken for a new message.
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(50, 1), true));   // its rest is skipped
       }},
      {"unfinished messages on many streams",
       [](Gatherer& g) {
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(80, 1), false));
         EXPECT_FALSE(g.piece(2, 20, kPpidBinary, bytes(60, 1), false));
         // 80 + 60 = 140 fits; 20 more would not, so the message that asks for the space is
         // dropped and the two already held stay.
         EXPECT_FALSE(g.piece(3, 30, kPpidBinary, bytes(20, 1), false));  // 160 held > 150
         EXPECT_FALSE(g.piece(3, 30, kPpidBinary, bytes(1, 1), true));
         EXPECT_LE(g.held(), 150u);
         // Releases the 80 and 60 bytes still held, which the check after the case needs.
         g.abort(1);
         g.abort(2);
       }},
      {"a partial delivery the stack abandoned",
       [](Gatherer& g) {
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(50, 1), false));
         g.abort(1);
       }},
      {"a stream reset in the middle of a message",
       [](Gatherer& g) {
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(50, 1), false));
         const uint16_t streams[] = {1};
         g.reset(streams);
       }},
      {"a message the stack abandoned without a word",
       [](Gatherer& g) {
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(50, 1), false));
         // The second argument goes from 10 to 11 with no end of record between, which is the only
         // sign that the old message is gone. Its 50 bytes are discarded and just the 5 new ones
         // come out.
         auto next = g.piece(1, 11, kPpidString, bytes(5, 2), true);  // the next message
         ASSERT_TRUE(next);
         EXPECT_EQ(next->data, bytes(5, 2));
       }},
      {"every stream reset",
       [](Gatherer& g) {
         EXPECT_FALSE(g.piece(1, 10, kPpidBinary, bytes(50, 1), false));
         EXPECT_FALSE(g.piece(7, 70, kPpidBinary, bytes(50, 1), false));
         // An empty list stands for all streams, not for none: the 100 bytes held on streams 1 and
         // 7 both go.
         g.reset({});
       }},
  };
  for (auto& c : cases) {
    Gatherer g(100, 150);
    c.before(g);
    EXPECT_EQ(g.held(), 0u) << c.what;
    // The stream's next message comes whole, with nothing of what went before.
    auto next = g.piece(1, 99, kPpidString, bytes(10, 9), true);
    ASSERT_TRUE(next) << c.what;
    EXPECT_EQ(next->data, bytes(10, 9)) << c.what;
    EXPECT_EQ(next->ppid, kPpidString) << c.what;
  }
}

std::vector<uint8_t> raw(const void* p, size_t size) {
  auto* b = static_cast<const uint8_t*>(p);
  return {b, b + size};
}

TEST(SctpNotification, ReadsWhatTheAssociationActsOnAndRefusesBadLengths) {
  sctp_assoc_change up{};
  up.sac_type = SCTP_ASSOC_CHANGE;
  up.sac_length = sizeof(up);
  up.sac_state = SCTP_COMM_UP;
  // Copied before the state changes below, so these bytes still describe an association that came
  // up when the cut-short case reuses them.
  const std::vector<uint8_t> up_bytes = raw(&up, sizeof(up));
  auto n = read_notification(up_bytes);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->kind, Notification::kAssociation);
  EXPECT_TRUE(n->up);
  up.sac_state = SCTP_COMM_LOST;
  EXPECT_FALSE(read_notification(raw(&up, sizeof(up)))->up);

  sctp_pdapi_event aborted{};
  aborted.pdapi_type = SCTP_PARTIAL_DELIVERY_EVENT;
  aborted.pdapi_length = sizeof(aborted);
  aborted.pdapi_indication = SCTP_PARTIAL_DELIVERY_ABORTED;
  aborted.pdapi_stream = 9;
  n = read_notification(raw(&aborted, sizeof(aborted)));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->kind, Notification::kPartialDeliveryAborted);
  EXPECT_EQ(n->stream, 9);
  // The event's field is wider than a 16-bit stream number. Narrowed without a check, 70000 would
  // become 4464 and abort an unrelated stream.
  aborted.pdapi_stream = 70000;  // no such stream
  EXPECT_FALSE(read_notification(raw(&aborted, sizeof(aborted))));

  // The stream list follows the fixed part of the event, so the buffer and the length field must
  // both cover the two extra numbers.
  std::vector<uint8_t> reset(sizeof(sctp_stream_reset_event) + 2 * sizeof(uint16_t));
  auto* event = reinterpret_cast<sctp_stream_reset_event*>(reset.data());
  event->strreset_type = SCTP_STREAM_RESET_EVENT;
  event->strreset_length = static_cast<uint32_t>(reset.size());
  event->strreset_flags = SCTP_STREAM_RESET_INCOMING_SSN;
  const uint16_t streams[] = {1, 3};
  std::memcpy(reset.data() + sizeof(sctp_stream_reset_event), streams, sizeof(streams));
  n = read_notification(reset);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->kind, Notification::kStreamReset);
  EXPECT_TRUE(n->incoming);
  EXPECT_FALSE(n->failed);
  EXPECT_EQ(n->streams, (std::vector<uint16_t>{1, 3}));

  // Lengths that do not hold up: shorter than the header, longer than the bytes, a list cut in
  // the middle of a stream number, a kind's body missing.
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {{"empty", {}},
             {"no header", {1, 0, 0}},
             {"length past the end",
              [&] {
                auto b = reset;
                // Claims one more stream number than the buffer holds; trusting it would read past
                // the end.
                reinterpret_cast<sctp_stream_reset_event*>(b.data())->strreset_length += 2;
                return b;
              }()},
             {"length under the header",
              [&] {
                auto b = reset;
                // Too short even for the fixed part; subtracting that part's size from 4 in
                // unsigned arithmetic would wrap to a huge list.
                reinterpret_cast<sctp_stream_reset_event*>(b.data())->strreset_length = 4;
                return b;
              }()},
             {"half a stream number",
              [&] {
                auto b = reset;
                // Buffer and length shrink together and still agree, so only the list's odd size
                // of 3 bytes can give this one away.
                b.pop_back();
                reinterpret_cast<sctp_stream_reset_event*>(b.data())->strreset_length -= 1;
                return b;
              }()},
             {"association change cut short", [&] {
                // The length matches the 10 bytes present, so the refusal has to come from
                // comparing it with the size this kind of event needs.
                auto b = std::vector<uint8_t>(up_bytes.begin(), up_bytes.begin() + 10);
                reinterpret_cast<sctp_assoc_change*>(b.data())->sac_length = 10;
                return b;
              }()}};
  for (const auto& b : bad) EXPECT_FALSE(read_notification(b.bytes)) << b.what;
}

}  // namespace
}  // namespace velmaro::webrtc::sctp
