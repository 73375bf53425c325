/*
 * Gathers the pieces of data channel messages into whole ones and reads the SCTP stack's
 * notifications into plain values. A piece goes to its stream's entry in partial_, which lives
 * until the end piece, an abort or a reset. Through all of this held_ stays equal to the sum of
 * the entries' data sizes, so whatever removes or empties an entry must subtract its size first.
 * The notification reader shares none of that state.
 */
#include "webrtc/sctp_gather.h"

#include <usrsctp.h>

#include <cstring>

#include "common/log.h"

namespace velmaro::webrtc::sctp {
namespace {

constexpr const char* kTarget = "quorvel_lib::webrtc";

// A remote that keeps sending what is dropped must not flood the log: the first drops are told,
// then every thousandth.
bool worth_logging(uint64_t count) {
  // Counts 1 to 8 pass, 9 to 999 stay silent, then 1000, 2000 and so on pass.
  return count <= 8 || count % 1000 == 0;
}

template <typename T>
bool read_at(std::span<const uint8_t> bytes, size_t offset, T& out) {
  // The offset is compared first because the sizes are unsigned: the subtraction would wrap if the
  // offset lay past the end.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

}  // namespace

// Swapping with an empty vector releases the memory, which clear() would not have to do. The entry
// itself stays in the map with its flag set, so that later pieces of the same message are
// recognised and skipped.
void Gatherer::drop(Partial& p) {
  held_ -= p.data.size();
  std::vector<uint8_t>().swap(p.data);
  p.discarding = true;
  ++dropped_;
}

std::optional<Received> Gatherer::piece(uint16_t stream, uint32_t message, uint32_t ppid,
                                        std::span<const uint8_t> bytes, bool end) {
  auto [it, fresh] = partial_.try_emplace(stream);
  Partial& p = it->second;
  // An entry left by another message is restarted in place, which also clears its discarding flag:
  // a dropped message does not take the next one with it.
  if (!fresh && p.message != message) {
    held_ -= p.data.size();
    p = Partial{};
    fresh = true;
  }
  if (fresh) {
    p.message = message;
    p.ppid = ppid;
  }
  if (!p.discarding) {
    // Both bounds are tested before anything is copied. With a limit of 10 and 8 bytes gathered, a
    // piece of 2 is kept and a piece of 3 drops the message.
    size_t size = p.data.size() + bytes.size();
    if (size > max_message_) {
      drop(p);
      if (worth_logging(dropped_))
        VLOG_WARN(kTarget,
                  "data channel stream {}: a message over {} bytes was dropped ({} so far)", stream,
                  max_message_, dropped_);
    } else if (held_ + bytes.size() > max_held_) {
      drop(p);
      if (worth_logging(dropped_))
        VLOG_WARN(kTarget,
                  "data channel stream {}: a message was dropped, {} bytes of unfinished "
                  "messages are held ({} so far)",
                  stream, held_, dropped_);
    } else {
      p.data.insert(p.data.end(), bytes.begin(), bytes.end());
      held_ += bytes.size();
    }
  }
  if (!end) return std::nullopt;
  std::optional<Received> out;
  if (!p.discarding) {
    // The size has to be read before the move below empties the vector.
    held_ -= p.data.size();
    out = Received{stream, p.ppid, std::move(p.data)};
  }
  // A dropped message's entry goes here too, at its end piece, and the caller gets nullopt as for
  // an unfinished one.
  partial_.erase(it);
  return out;
}

void Gatherer::abort(uint16_t stream) {
  auto it = partial_.find(stream);
  if (it == partial_.end()) return;
  held_ -= it->second.data.size();
  partial_.erase(it);
}

void Gatherer::reset(std::span<const uint16_t> streams) {
  if (streams.empty()) {
    partial_.clear();
    held_ = 0;
    return;
  }
  for (uint16_t s : streams) abort(s);
}

std::optional<Notification> read_notification(std::span<const uint8_t> bytes) {
  sctp_notification::sctp_tlv header{};
  if (!read_at(bytes, 0, header) || header.sn_length < sizeof(header) ||
      header.sn_length > bytes.size())
    return std::nullopt;
  // Cut to the length the header states, so bytes after it are never taken for stream numbers
  // below.
  bytes = bytes.first(header.sn_length);
  Notification n;
  switch (header.sn_type) {
    case SCTP_ASSOC_CHANGE: {
      sctp_assoc_change change{};
      if (!read_at(bytes, 0, change)) return std::nullopt;
      n.kind = Notification::kAssociation;
      n.up = change.sac_state == SCTP_COMM_UP || change.sac_state == SCTP_RESTART;
      return n;
    }
    case SCTP_PARTIAL_DELIVERY_EVENT: {
      sctp_pdapi_event event{};
      if (!read_at(bytes, 0, event)) return std::nullopt;
      // Any other indication is well formed but not acted on, so it returns as kOther rather than
      // nullopt.
      if (event.pdapi_indication != SCTP_PARTIAL_DELIVERY_ABORTED) return n;
      // The event's field is wider than a stream number: without this test 65537 would be cast to
      // stream 1.
      if (event.pdapi_stream > UINT16_MAX) return std::nullopt;
      n.kind = Notification::kPartialDeliveryAborted;
      n.stream = static_cast<uint16_t>(event.pdapi_stream);
      return n;
    }
    case SCTP_STREAM_RESET_EVENT: {
      sctp_stream_reset_event event{};
      if (!read_at(bytes, 0, event)) return std::nullopt;
      n.kind = Notification::kStreamReset;
      n.incoming = (event.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN) != 0;
      n.failed =
          (event.strreset_flags & (SCTP_STREAM_RESET_DENIED | SCTP_STREAM_RESET_FAILED)) != 0;
      // The stream numbers follow the fixed part. It was read whole above, so the subtraction
      // cannot wrap; 6 bytes left make 3 streams, 5 are refused.
      size_t list = bytes.size() - sizeof(event);
      if (list % sizeof(uint16_t) != 0) return std::nullopt;
      n.streams.resize(list / sizeof(uint16_t));
      if (list > 0) std::memcpy(n.streams.data(), bytes.data() + sizeof(event), list);
      return n;
    }
    default:
      return n;
  }
}

}  // namespace velmaro::webrtc::sctp
