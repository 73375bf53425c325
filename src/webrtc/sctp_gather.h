// What the data-channel SCTP association makes of the bytes the remote sends once the SCTP stack
// has checked them: the pieces of a message gathered until the stack marks its end, and the
// stack's notifications read with their lengths checked. No I/O here, so both can be tested and
// fuzzed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace velmaro::webrtc::sctp {

// Payload protocol identifiers of WebRTC data channels (RFC 8831, RFC 8832).
constexpr uint32_t kPpidControl = 50;
constexpr uint32_t kPpidString = 51;
constexpr uint32_t kPpidBinary = 53;
constexpr uint32_t kPpidStringEmpty = 56;
constexpr uint32_t kPpidBinaryEmpty = 57;

// The largest message this program takes and advertises (a=max-message-size).
constexpr size_t kMaxMessageSize = 256 * 1024;

struct Received {
  uint16_t stream = 0;
  uint32_t ppid = 0;
  std::vector<uint8_t> data;
};

// Pieces of messages, per stream, until the stack says a message ended. A message larger than
// `max_message` is dropped whole (what came of it, and the rest as it comes); so is a piece
// that would take all the streams' gathered bytes past `max_held`.
class Gatherer {
 public:
  explicit Gatherer(size_t max_message = kMaxMessageSize, size_t max_held = 4 * kMaxMessageSize)
      : max_message_(max_message), max_held_(max_held) {}

  // One piece as the stack hands it over; the whole message when `end` closes one. `message`
  // tells the stream's messages apart (the stack gives each piece the first TSN of its
  // message): a piece of another message while one is unfinished means the stack abandoned that
  // one (the sender gave up an unreliable message), and it goes.
  std::optional<Received> piece(uint16_t stream, uint32_t message, uint32_t ppid,
                                std::span<const uint8_t> bytes, bool end);
  // The stack gave up delivering the message in progress on `stream` (the sender abandoned an
  // unreliable message): its pieces go, nothing else.
  void abort(uint16_t stream);
  // The remote reset these streams (all of them when empty): their partial messages go.
  void reset(std::span<const uint16_t> streams);

  size_t held() const { return held_; }
  // Messages dropped for their size or for the bound on what is held.
  uint64_t dropped() const { return dropped_; }

 private:
  struct Partial {
    uint32_t message = 0;
    uint32_t ppid = 0;
    std::vector<uint8_t> data;
    bool discarding = false;  // dropped: the rest of it is skipped until its end
  };
  void drop(Partial& p);

  size_t max_message_;
  size_t max_held_;
  std::map<uint16_t, Partial> partial_;
  size_t held_ = 0;
  uint64_t dropped_ = 0;
};

// The notifications the association acts on; every other kind reads as kOther.
struct Notification {
  enum Kind { kOther, kAssociation, kPartialDeliveryAborted, kStreamReset };
  Kind kind = kOther;
  bool up = false;        // kAssociation: the association is (still) up
  uint16_t stream = 0;    // kPartialDeliveryAborted
  bool incoming = false;  // kStreamReset: the remote's outgoing streams (ours to read) reset
  bool failed = false;    // kStreamReset: refused or failed
  std::vector<uint16_t> streams;  // kStreamReset: empty for all of them
};

// A notification as the stack hands it over; nullopt when its length does not hold up.
std::optional<Notification> read_notification(std::span<const uint8_t> bytes);

}  // namespace velmaro::webrtc::sctp
