// One native peer connection: a GStreamer pipeline holding one webrtcbin, driven through its
// signals and properties. It offers what the remote desktop page needs of the web platform's
// peer connection and data channels: ICE servers, a receive-only media transceiver, offer and
// answer, descriptions, trickled candidates, connection and ICE states, data channels with
// their reliability options, binary and text messages with bounded buffers, and statistics.
//
// Calls may come from any thread; the ones that wait on webrtcbin (offers, answers,
// descriptions, statistics) wait at most a few seconds. What the peer reports goes to its
// EventSink, from GStreamer's threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/answer.h"
#include "common/expected.h"

namespace velmaro::webrtc {

struct IceServer {
  std::vector<std::string> urls;  // "stun:host:port", "turn:host:port?transport=udp", "turns:…"
  std::string username;
  std::string credential;
};

struct PeerOptions {
  std::vector<IceServer> ice_servers;
  // Non-empty: ICE gathers on these local addresses only (the tests keep to loopback).
  std::vector<std::string> local_addresses;
  // Messages received and not yet taken, over all channels. Past it the unordered channels
  // lose their oldest messages; an ordered channel that alone overflows it is closed.
  size_t receive_limit = 32u << 20;
  // Bytes waiting to be sent on one channel; a send beyond it is refused.
  size_t send_limit = 16u << 20;
};

struct ChannelOptions {
  std::string label;
  bool ordered = true;
  std::optional<int> max_retransmits;
  std::optional<int> max_packet_life_time;  // milliseconds
};

struct Message {
  int channel = 0;
  bool text = false;
  std::vector<uint8_t> data;
};

// Events, by name, with a JSON payload (without the peer's id):
//   "state"       {connectionState, iceConnectionState, iceGatheringState, signalingState}
//   "candidate"   {candidate, sdpMid, sdpMLineIndex}
//   "channel"     {channel, readyState, bufferedAmount[, error]}
//   "datachannel" {channel, label, ordered} — the other side opened a channel
//   "data"        {} — messages wait to be taken (sent once until a take empties the queue)
//   "buffered"    {channel, bufferedAmount} — the send buffer of a channel went down
using EventSink = std::function<void(std::string_view event, Json payload)>;

// False when the GStreamer elements the peer needs are missing.
bool peer_supported();
// True when the program's own SCTP elements carry the data channels (see sctp_elements.h);
// VELMARO_SYSTEM_SCTP=1 keeps GStreamer's, whose messages are at most 64 KiB.
bool own_sctp_elements();
// Pipelines of peers that have not been closed yet, across the process.
int live_pipelines();

class Peer {
 public:
  static Expected<std::unique_ptr<Peer>> create(PeerOptions options, EventSink sink);
  ~Peer();  // closes
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // kind "video" or "audio"; direction as the web platform names it ("recvonly", …).
  Expected<void> add_transceiver(const std::string& kind, const std::string& direction);
  Expected<int> create_channel(const ChannelOptions& options);
  // The SDP text of a new offer or answer.
  Expected<std::string> create_offer();
  Expected<std::string> create_answer();
  // type: "offer", "answer", "pranswer" or "rollback".
  Expected<void> set_local_description(const std::string& type, const std::string& sdp);
  Expected<void> set_remote_description(const std::string& type, const std::string& sdp);
  // An empty candidate ends the remote candidates and is accepted as such.
  Expected<void> add_ice_candidate(const std::string& candidate,
                                   const std::optional<std::string>& mid,
                                   std::optional<unsigned> mline);
  // The next offer carries fresh ICE credentials (as does the answer to a remote's restart).
  void restart_ice();
  // Every statistics record, each with "id" and "type" and its fields in the web platform's
  // names.
  Expected<Json> stats();
  // The channel's send buffer after this message.
  Expected<uint64_t> send(int channel, bool text, std::span<const uint8_t> data);
  Expected<void> close_channel(int channel);
  // Messages in arrival order, up to about `max_bytes` (at least one); `more` tells whether
  // others still wait.
  std::vector<Message> take(size_t max_bytes, bool& more);
  uint64_t buffered_amount(int channel);
  // Stops everything: no event is reported once it returns. Also done by the destructor.
  void close();

  struct Core;

 private:
  explicit Peer(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace velmaro::webrtc
