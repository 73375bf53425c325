// What the peer reads of the remote's bytes in its own code. The first byte picks the reader:
//   0: an SCTP notification as the stack hands it over (lengths the remote can steer);
//   1: a run of message pieces, aborts and stream resets into the gatherer, records of
//      [stream][message][ppid][flags: 1 end, 2 abort, 4 reset][length u16 LE][bytes];
//   2: a session description, for the maximum message size and the ICE credentials.
// Rules: no read past the input; no message longer than the bound, nor more held than allowed;
// what the writers add reads back.
#include <cstring>

#include "fuzz_check.h"
#include "webrtc/sctp_gather.h"
#include "webrtc/sdp_text.h"

using namespace velmaro;
using namespace velmaro::webrtc;

namespace {

constexpr size_t kMaxMessage = 1000;
constexpr size_t kMaxHeld = 2500;

void gather(const uint8_t* data, size_t size) {
  sctp::Gatherer g(kMaxMessage, kMaxHeld);
  while (size >= 6) {
    uint16_t stream = data[0] % 4;
    uint32_t message = data[1] % 4;
    uint32_t ppid = data[2];
    uint8_t flags = data[3];
    size_t length = data[4] | (data[5] << 8);
    data += 6;
    size -= 6;
    length = std::min(length, size);
    if (flags & 2) {
      g.abort(stream);
    } else if (flags & 4) {
      uint16_t streams[] = {stream};
      g.reset(flags & 8 ? std::span<const uint16_t>() : std::span<const uint16_t>(streams));
    } else {
      auto m = g.piece(stream, message, ppid, {data, length}, flags & 1);
      if (m) {
        FUZZ_CHECK(m->data.size() <= kMaxMessage);
        FUZZ_CHECK(m->stream == stream);
      }
    }
    FUZZ_CHECK(g.held() <= kMaxHeld);
    data += length;
    size -= length;
  }
}

void describe(const uint8_t* data, size_t size) {
  std::string_view sdp = fuzz::as_text(data, size);
  sdp_max_message_size(sdp);
  sdp_ice_ufrag(sdp);
  std::string with = sdp_with_max_message_size(sdp, 262144);
  // A data section without the attribute gets one that reads back (one that has it keeps its
  // own, readable or not).
  bool has_data =
      sdp.find("\nm=application") != std::string_view::npos || sdp.substr(0, 13) == "m=application";
  if (has_data && sdp.find("a=max-message-size") == std::string_view::npos)
    FUZZ_CHECK(sdp_max_message_size(with) == 262144u);
  std::string renewed = sdp_with_ice_credentials(sdp, "ufragufrag", "pwdpwdpwdpwdpwdpwdpwdpwd");
  if (auto ufrag = sdp_ice_ufrag(renewed)) FUZZ_CHECK(*ufrag == "ufragufrag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: {
      auto n = sctp::read_notification({data + 1, size - 1});
      if (n && n->kind == sctp::Notification::kStreamReset)
        FUZZ_CHECK(n->streams.size() * sizeof(uint16_t) <= size);
      break;
    }
    case 1:
      gather(data + 1, size - 1);
      break;
    case 2:
      describe(data + 1, size - 1);
      break;
  }
  return 0;
}
