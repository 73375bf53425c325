// Commands of the native peer connection behind the page's RTCPeerConnection (the page's side
// is frontend/src/platform/rtc/). All are asynchronous: the page awaits each step of a
// negotiation, and it sends a channel's messages one batch at a time, which keeps their order.
#include "common/base64.h"
#include "shell/dispatcher.h"
#include "webrtc/host.h"

namespace velmaro::shell {
namespace {

using webrtc::IceServer;

// Only the main window's page opens peers. The bridge answers only top frames of the app
// origin, so the label is what is left to check.
std::string owner(Call& c) {
  // A call without a window gets an empty label, which is not "main", so peer_create refuses it.
  return c.window ? c.window->label() : std::string();
}

// The caller's label goes into the lookup beside the id, so an id alone does not select a peer.
// The shared pointer keeps the peer alive until the handler returns, even if another call closes
// it meanwhile.
Expected<std::shared_ptr<webrtc::Peer>> peer_of(Call& c, int id) {
  return webrtc::peer_host(c.app).find(owner(c), id);
}

// Follows the reader contract of Args::record: a value on success, or nullopt with `*error` filled
// in. One bad server refuses the whole list.
std::optional<std::vector<IceServer>> read_servers(const Field& f, std::string* error) {
  std::vector<IceServer> out;
  const Json& list = f.json();
  // Null counts as no servers and is not an error.
  if (list.is_null()) return out;
  // Sixteen servers pass, seventeen are refused before any of them is looked at.
  if (!list.is_array() || list.size() > 16) {
    *error = "expected a list of at most 16 ICE servers";
    return std::nullopt;
  }
  for (const Json& s : list) {
    IceServer server;
    // Must come before `s["urls"]`: indexing a const JSON object with a missing key is undefined
    // in nlohmann::json.
    if (!s.is_object() || !s.contains("urls")) {
      *error = "expected an ICE server with urls";
      return std::nullopt;
    }
    // Both forms of the browser API are taken: "stun:a" gives one url, ["stun:a", "stun:b"] gives
    // two.
    const Json& urls = s["urls"];
    if (urls.is_string())
      server.urls.push_back(urls);
    else if (urls.is_array())
      for (const Json& u : urls) {
        if (!u.is_string()) {
          *error = "expected ICE server urls as text";
          return std::nullopt;
        }
        server.urls.push_back(u);
      }
    else {
      *error = "expected ICE server urls as text";
      return std::nullopt;
    }
    // Pairs each key with the field it fills, so one loop body checks both. The pointers refer to
    // the local `server` and are finished with before it is moved below.
    for (auto [key, into] :
         {std::pair{"username", &server.username}, std::pair{"credential", &server.credential}}) {
      // Absent and null both leave the field as it was constructed. The contains test has to stand
      // first, for the same reason as with urls.
      if (!s.contains(key) || s[key].is_null()) continue;
      if (!s[key].is_string()) {
        *error = std::string("expected the ICE server's ") + key + " as text";
        return std::nullopt;
      }
      *into = s[key];
    }
    out.push_back(std::move(server));
  }
  return out;
}

Answer peer_create(Call& c) {
  auto servers = c.args.record<std::vector<IceServer>>("iceServers", read_servers);
  VELMARO_TRY_ARGS(c.args);
  // Tested before the host is reached, so a call from another window creates nothing.
  if (owner(c) != "main") return Answer::fail("only the main window may open peer connections");
  if (!webrtc::native_peer_enabled()) return Answer::fail("this program has no peer connection");
  // The peer is filed under the caller's label, the one peer_of later searches with.
  auto id = webrtc::peer_host(c.app).create(owner(c), std::move(servers));
  // The page passes this number back as `peer` in the commands that act on one connection.
  return id ? Answer::value({{"peer", *id}}) : Answer::fail(id.error());
}

Answer add_transceiver(Call& c) {
  int32_t id = c.args.i32("peer");
  std::string kind = c.args.text("kind");
  std::string direction = c.args.text("direction");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  // Kind and direction go on as text; a value the peer does not accept comes back as its error.
  return null_or_error((*peer)->add_transceiver(kind, direction));
}

Answer channel_create(Call& c) {
  int32_t id = c.args.i32("peer");
  webrtc::ChannelOptions options;
  options.label = c.args.text("label");
  options.ordered = c.args.boolean("ordered");
  // Optional, because zero has a meaning of its own: maxRetransmits 0 means never resend, while
  // leaving it out sets no limit.
  auto retransmits = c.args.opt_number("maxRetransmits");
  auto lifetime = c.args.opt_number("maxPacketLifeTime");
  VELMARO_TRY_ARGS(c.args);
  // 65535 passes and 65536 is refused. The test precedes the casts, so the numbers fit an int, and
  // it precedes the lookup, so a bad limit is reported even for an unknown peer.
  if ((retransmits && *retransmits > 65535) || (lifetime && *lifetime > 65535))
    return Answer::fail("maxRetransmits and maxPacketLifeTime are at most 65535");
  if (retransmits) options.max_retransmits = static_cast<int>(*retransmits);
  if (lifetime) options.max_packet_life_time = static_cast<int>(*lifetime);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  auto channel = (*peer)->create_channel(options);
  return channel ? Answer::value({{"channel", *channel}}) : Answer::fail(channel.error());
}

Answer create_offer(Call& c) {
  int32_t id = c.args.i32("peer");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  auto sdp = (*peer)->create_offer();
  // Has the type and sdp fields of a browser session description. This handler does not apply the
  // offer; rtc_set_local_description is a separate call.
  return sdp ? Answer::value({{"type", "offer"}, {"sdp", *sdp}}) : Answer::fail(sdp.error());
}

Answer create_answer(Call& c) {
  int32_t id = c.args.i32("peer");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  // In WebRTC an answer responds to a remote offer, so the page has to set that offer first;
  // otherwise the peer's error is returned.
  auto sdp = (*peer)->create_answer();
  return sdp ? Answer::value({{"type", "answer"}, {"sdp", *sdp}}) : Answer::fail(sdp.error());
}

// The side is a template parameter so that both instances have the plain handler signature the
// command table takes.
template <bool kLocal>
Answer set_description(Call& c) {
  int32_t id = c.args.i32("peer");
  std::string type = c.args.text("type");
  std::string sdp = c.args.text("sdp");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  return null_or_error(kLocal ? (*peer)->set_local_description(type, sdp)
                              : (*peer)->set_remote_description(type, sdp));
}

Answer add_ice_candidate(Call& c) {
  int32_t id = c.args.i32("peer");
  std::string candidate = c.args.text("candidate");
  auto mid = c.args.opt_text("sdpMid");
  auto mline = c.args.opt_number("sdpMLineIndex");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  // Stays unset when the page gave no index, so that the peer can tell this from index 0.
  std::optional<unsigned> index;
  if (mline) {
    // 1024 passes, 1025 is refused. Testing before the cast keeps a number too large for unsigned
    // from turning into a different index.
    if (*mline > 1024) return Answer::fail("invalid sdpMLineIndex");
    index = static_cast<unsigned>(*mline);
  }
  return null_or_error((*peer)->add_ice_candidate(candidate, mid, index));
}

Answer restart_ice(Call& c) {
  int32_t id = c.args.i32("peer");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  (*peer)->restart_ice();
  // The restart reports no result of its own; an unknown peer is the failure handled here, besides
  // bad arguments.
  return Answer::null();
}

Answer get_stats(Call& c) {
  int32_t id = c.args.i32("peer");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  auto stats = (*peer)->stats();
  return stats ? Answer::value(std::move(*stats)) : Answer::fail(stats.error());
}

// One message ready to send. Text and binary are both held as bytes, so the flag is what tells the
// channel which kind to send.
struct Outgoing {
  bool text = false;
  std::vector<uint8_t> data;
};

std::optional<std::vector<Outgoing>> read_messages(const Field& f, std::string* error) {
  const Json& list = f.json();
  // An empty batch is refused, which guarantees channel_send at least one send to take its answer
  // from.
  if (!list.is_array() || list.empty()) {
    *error = "expected a list of messages";
    return std::nullopt;
  }
  std::vector<Outgoing> out;
  for (const Json& m : list) {
    Outgoing o;
    // Text is tried first: a message with both fields goes out as text and its base64 is ignored.
    if (m.is_object() && m.contains("text") && m["text"].is_string()) {
      const auto& s = m["text"].get_ref<const std::string&>();
      o.text = true;
      // Copies the UTF-8 bytes, so the size counts bytes, not characters: "é" takes two.
      o.data.assign(s.begin(), s.end());
    } else if (m.is_object() && m.contains("base64") && m["base64"].is_string()) {
      // Decoding happens while reading, before anything is sent, so one invalid message stops the
      // whole batch. "AAEC" becomes the three bytes 0, 1, 2.
      auto bytes = base64_decode(m["base64"].get_ref<const std::string&>());
      if (!bytes) {
        *error = "invalid base64 message";
        return std::nullopt;
      }
      o.data = std::move(*bytes);
    } else {
      *error = "expected a message with text or base64";
      return std::nullopt;
    }
    out.push_back(std::move(o));
  }
  return out;
}

// Sends a batch in order; the answer is the channel's send buffer after it. A refused message
// ends the batch with an error, after the ones before it went.
Answer channel_send(Call& c) {
  int32_t id = c.args.i32("peer");
  int32_t channel = c.args.i32("channel");
  auto messages = c.args.record<std::vector<Outgoing>>("messages", read_messages);
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  uint64_t buffered = 0;
  for (const auto& m : messages) {
    auto r = (*peer)->send(channel, m.text, m.data);
    if (!r) return Answer::fail(r.error());
    // Each send reports the buffer as it then stands, so the last value replaces the earlier ones:
    // 100, 250, 400 answers 400, not the sum.
    buffered = *r;
  }
  return Answer::value({{"bufferedAmount", buffered}});
}

Answer channel_close(Call& c) {
  int32_t id = c.args.i32("peer");
  int32_t channel = c.args.i32("channel");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  return null_or_error((*peer)->close_channel(channel));
}

Answer peer_close(Call& c) {
  int32_t id = c.args.i32("peer");
  VELMARO_TRY_ARGS(c.args);
  // Goes to the host directly, without peer_of, so closing an unknown or already closed peer is
  // not reported as an error.
  webrtc::peer_host(c.app).close(owner(c), id);
  return Answer::null();
}

// The messages waiting, as raw bytes (see webrtc::frame_messages).
Answer take(Call& c) {
  int32_t id = c.args.i32("peer");
  VELMARO_TRY_ARGS(c.args);
  auto peer = peer_of(c, id);
  if (!peer) return Answer::fail(peer.error());
  // Passed to take along with the byte limit, then packed into the frame, so the page learns from
  // the same answer whether to ask again.
  bool more = false;
  auto messages = (*peer)->take(webrtc::PeerHost::kTakeBytes, more);
  return Answer::raw(webrtc::frame_messages(messages, more));
}

Answer peer_count(Call& c) {
  // Takes no peer and checks no window: the figures cover the host's peers and the live pipelines,
  // counted separately, so the two can be compared.
  return Answer::value(
      {{"peers", webrtc::peer_host(c.app).count()}, {"pipelines", webrtc::live_pipelines()}});
}

// No entry names an argument to order calls by, as some terminal commands do; order rests on the
// page awaiting each answer.
const Command kCommands[] = {
    {"rtc_peer_create", Mode::Async, peer_create},
    {"rtc_add_transceiver", Mode::Async, add_transceiver},
    {"rtc_channel_create", Mode::Async, channel_create},
    {"rtc_create_offer", Mode::Async, create_offer},
    {"rtc_create_answer", Mode::Async, create_answer},
    {"rtc_set_local_description", Mode::Async, set_description<true>},
    {"rtc_set_remote_description", Mode::Async, set_description<false>},
    {"rtc_add_ice_candidate", Mode::Async, add_ice_candidate},
    {"rtc_restart_ice", Mode::Async, restart_ice},
    {"rtc_get_stats", Mode::Async, get_stats},
    {"rtc_channel_send", Mode::Async, channel_send},
    {"rtc_channel_close", Mode::Async, channel_close},
    {"rtc_peer_close", Mode::Async, peer_close},
    {"rtc_take", Mode::Async, take},
    {"rtc_peer_count", Mode::Async, peer_count},
};

}  // namespace

// Exposes the table while the handlers stay private to this file; a handler without an entry above
// cannot be reached through it.
std::span<const Command> webrtc_commands() {
  return kCommands;
}

}  // namespace velmaro::shell
