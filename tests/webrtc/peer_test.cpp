// Two native peers in one process, over loopback ICE only: negotiation, trickled candidates,
// data channels both ways, the buffer bounds and teardown.
#include "webrtc/peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmaro::webrtc {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 60s;  // generous: a loaded machine may take long to connect

// Records one peer's events and forwards its candidates to the other side.
struct Side {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Json>> events;
  std::unique_ptr<Peer> peer;
  Side* other = nullptr;
  bool other_ready = false;  // the other side has our description: candidates may go over
  // Closed by the test on purpose: candidates still trickling in from the other side may find
  // it closed, as they may in a page.
  std::atomic<bool> closed{false};
  std::vector<Json> held_candidates;

  EventSink sink() {
    return [this](std::string_view event, Json payload) {
      std::unique_lock lock(mu);
      events.emplace_back(std::string(event), payload);
      cv.notify_all();
      if (event != "candidate") return;
      if (!other_ready) {
        held_candidates.push_back(payload);
        return;
      }
      lock.unlock();
      deliver(payload);
    };
  }

  void deliver(const Json& c) {
    if (other->closed) return;
    auto mid = c["sdpMid"].is_string() ? std::optional<std::string>(c["sdpMid"]) : std::nullopt;
    std::optional<unsigned> mline;
    if (c["sdpMLineIndex"].is_number()) mline = c["sdpMLineIndex"].get<unsigned>();
    auto r = other->peer->add_ice_candidate(c["candidate"], mid, mline);
    EXPECT_TRUE(r || other->closed) << r.error();
  }

  void release_candidates() {
    std::vector<Json> held;
    {
      std::lock_guard lock(mu);
      other_ready = true;
      held.swap(held_candidates);
    }
    for (const auto& c : held) deliver(c);
  }

  // The first event of this name whose payload satisfies `match`, waiting for it.
  Json wait_for(const std::string& name, std::function<bool(const Json&)> match = nullptr) {
    std::unique_lock lock(mu);
    Json found;
    bool ok = cv.wait_for(lock, kWait, [&] {
      for (auto& [e, p] : events)
        if (e == name && (!match || match(p))) {
          found = p;
          return true;
        }
      return false;
    });
    EXPECT_TRUE(ok) << "no " << name << " event";
    return found;
  }

  // Messages that arrived on the channel so far, by the statistics.
  int received_on(int channel) {
    auto stats = peer->stats();
    for (auto& s : *stats)
      if (s["type"] == "data-channel" && s["dataChannelIdentifier"] == channel)
        return s["messagesReceived"].get<int>();
    return -1;
  }

  // Takes messages until `count` have arrived (or the wait ends).
  std::vector<Message> take_until(size_t count) {
    std::vector<Message> all;
    auto until = std::chrono::steady_clock::now() + kWait;
    while (all.size() < count && std::chrono::steady_clock::now() < until) {
      bool more = false;
      auto got = peer->take(1 << 20, more);
      if (got.empty()) std::this_thread::sleep_for(5ms);
      for (auto& m : got) all.push_back(std::move(m));
    }
    return all;
  }
};

PeerOptions loopback() {
  PeerOptions o;
  o.local_addresses = {"127.0.0.1"};
  return o;
}

struct Pair {
  Side a, b;                     // a offers as the page does; b answers as the gateway would
  int input = 0, video = 0;      // a's channels
  int b_input = 0, b_video = 0;  // the same channels on b

  explicit Pair(PeerOptions oa = loopback(), PeerOptions ob = loopback()) {
    a.other = &b;
    b.other = &a;
    auto pa = Peer::create(oa, a.sink());
    auto pb = Peer::create(ob, b.sink());
    EXPECT_TRUE(pa && pb);
    a.peer = std::move(*pa);
    b.peer = std::move(*pb);
  }
  // Candidates may still trickle when the test ends: each side stops taking them, then each
  // stops reporting, before either goes.
  ~Pair() {
    a.closed = b.closed = true;
    for (Side* s : {&a, &b})
      if (s->peer) s->peer->close();
  }

  // `edit_answer` changes the answer as the offering side gets it.
  void connect(std::function<std::string(std::string)> edit_answer = nullptr) {
    ASSERT_TRUE(a.peer->add_transceiver("video", "recvonly"));
    auto in = a.peer->create_channel({"input", true, std::nullopt, std::nullopt});
    auto vid = a.peer->create_channel({"video", false, 0, std::nullopt});
    ASSERT_TRUE(in && vid);
    input = *in;
    video = *vid;
    auto offer = a.peer->create_offer();
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_NE(offer->find("m=video"), std::string::npos);
    ASSERT_NE(offer->find("m=application"), std::string::npos);
    // The program's SCTP elements take messages up to 256 KiB; GStreamer's (kept for comparison
    // with VELMARO_SYSTEM_SCTP=1) hand larger ones over in pieces, so no more is asked of the
    // other side then, which holds it to 64 KiB.
    if (own_sctp_elements())
      EXPECT_NE(offer->find("a=max-message-size:262144\r\n"), std::string::npos) << *offer;
    else
      EXPECT_EQ(offer->find("a=max-message-size"), std::string::npos) << *offer;
    ASSERT_TRUE(a.peer->set_local_description("offer", *offer));
    auto r = b.peer->set_remote_description("offer", *offer);
    ASSERT_TRUE(r) << r.error();
    a.release_candidates();
    auto answer = b.peer->create_answer();
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(b.peer->set_local_description("answer", *answer));
    r = a.peer->set_remote_description("answer", edit_answer ? edit_answer(*answer) : *answer);
    ASSERT_TRUE(r) << r.error();
    b.release_candidates();

    a.wait_for("state", [](const Json& s) { return s["connectionState"] == "connected"; });
    for (int id : {input, video})
      a.wait_for("channel",
                 [id](const Json& c) { return c["channel"] == id && c["readyState"] == "open"; });
    auto named = [&](const std::string& label) {
      return b.wait_for("datachannel", [&](const Json& c) { return c["label"] == label; });
    };
    Json bi = named("input"), bv = named("video");
    b_input = bi["channel"];
    b_video = bv["channel"];
    EXPECT_EQ(bi["ordered"], true);
    EXPECT_EQ(bv["ordered"], false);
    for (int id : {b_input, b_video})
      b.wait_for("channel",
                 [id](const Json& c) { return c["channel"] == id && c["readyState"] == "open"; });
  }

  // A channel b opens once connected: its id on b and on a, once open on both sides.
  std::pair<int, int> open_from_b(const std::string& label, bool ordered) {
    auto id = b.peer->create_channel({label, ordered, std::nullopt, std::nullopt});
    EXPECT_TRUE(id);
    Json opened = a.wait_for("datachannel", [&](const Json& c) { return c["label"] == label; });
    b.wait_for("channel",
               [&](const Json& c) { return c["channel"] == *id && c["readyState"] == "open"; });
    return {*id, opened["channel"].get<int>()};
  }
};

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Peer, ConnectsOverLoopbackAndCarriesMessagesBothWays) {
  {
    Pair p;
    ASSERT_NO_FATAL_FAILURE(p.connect());
    EXPECT_EQ(live_pipelines(), 2);

    // The page's input: ordered text, every message in order.
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(
          p.a.peer->send(p.input, true, bytes_of("{\"t\":\"k\",\"n\":" + std::to_string(i) + "}")));
    auto texts = p.b.take_until(200);
    ASSERT_EQ(texts.size(), 200u);
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(texts[i].text);
      EXPECT_EQ(texts[i].channel, p.b_input);
      EXPECT_EQ(std::string(texts[i].data.begin(), texts[i].data.end()),
                "{\"t\":\"k\",\"n\":" + std::to_string(i) + "}");
    }
    p.b.wait_for("data");

    // The picture's way: binary from the answering side, bytes unchanged (a zero byte too), the
    // largest message whole.
    std::vector<uint8_t> frame(65536);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(p.b.peer->send(p.b_video, false, frame));
    ASSERT_TRUE(p.b.peer->send(p.b_input, true, bytes_of("pong")));
    auto got = p.a.take_until(2);
    ASSERT_EQ(got.size(), 2u);
    int binary = got[0].text ? 1 : 0;
    EXPECT_EQ(got[binary].channel, p.video);
    EXPECT_EQ(got[binary].data.size(), frame.size());
    EXPECT_TRUE(got[binary].data == frame);
    EXPECT_EQ(got[1 - binary].channel, p.input);
    EXPECT_EQ(std::string(got[1 - binary].data.begin(), got[1 - binary].data.end()), "pong");

    // The statistics line: the selected pair and both candidates' types.
    auto stats = p.a.peer->stats();
    ASSERT_TRUE(stats) << stats.error();
    std::map<std::string, Json> by_id;
    for (auto& s : *stats) by_id[s["id"]] = s;
    Json transport;
    for (auto& s : *stats)
      if (s["type"] == "transport" && s.contains("selectedCandidatePairId")) transport = s;
    ASSERT_FALSE(transport.is_null()) << stats->dump();
    Json pair = by_id[transport["selectedCandidatePairId"]];
    ASSERT_EQ(pair["type"], "candidate-pair") << stats->dump();
    EXPECT_EQ(by_id[pair["localCandidateId"]]["candidateType"], "host") << stats->dump();
    // The far side's first connectivity check can arrive before its candidate does: the far end
    // is then known as peer-reflexive, from the same loopback address.
    const Json remote_type = by_id[pair["remoteCandidateId"]]["candidateType"];
    EXPECT_TRUE(remote_type == "host" || remote_type == "prflx") << stats->dump();
    // The round-trip time, in seconds as the web platform gives it, which the statistics line
    // shows as "RTT=<n>ms" (as the association measured it; on loopback under a millisecond).
    if (own_sctp_elements()) {
      ASSERT_TRUE(pair["currentRoundTripTime"].is_number()) << stats->dump();
      EXPECT_GE(pair["currentRoundTripTime"].get<double>(), 0.0);
      EXPECT_LT(pair["currentRoundTripTime"].get<double>(), 60.0);
    }

    // A closed channel says so on both sides and takes no more messages.
    ASSERT_TRUE(p.a.peer->close_channel(p.input));
    p.b.wait_for("channel", [&](const Json& c) {
      return c["channel"] == p.b_input && c["readyState"] == "closed";
    });
    EXPECT_FALSE(p.a.peer->send(p.input, true, bytes_of("late")));

    p.a.closed = true;
    p.a.peer->close();
    EXPECT_EQ(live_pipelines(), 1);
    EXPECT_FALSE(p.a.peer->send(p.video, false, frame));
  }
  EXPECT_EQ(live_pipelines(), 0);
}

TEST(Peer, BuffersAreBounded) {
  PeerOptions small = loopback();
  small.receive_limit = 64 * 1024;
  small.send_limit = 128 * 1024;
  Pair p(small);
  ASSERT_NO_FATAL_FAILURE(p.connect());

  // A slow consumer of an unordered channel keeps its newest messages, in order, within the
  // limit. This one is reliable (the other side opens it), so every message arrives; each says
  // its number. Unordered delivery may reorder messages sent back to back (a retransmitted one
  // arrives late on a loaded machine), so each is sent once the one before has arrived.
  auto [bulk, a_bulk] = p.open_from_b("bulk", false);
  auto received = [&p, a = a_bulk] { return p.a.received_on(a); };
  constexpr int kCount = 100;
  auto until = std::chrono::steady_clock::now() + kWait;
  for (int i = 0; i < kCount; ++i) {
    std::vector<uint8_t> m(4096, static_cast<uint8_t>(i));
    ASSERT_TRUE(p.b.peer->send(bulk, false, m));
    while (received() < i + 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(received(), i + 1);
  }
  bool more = true;
  std::vector<Message> got;
  while (more) {
    auto part = p.a.peer->take(16 * 1024, more);
    for (auto& m : part) got.push_back(std::move(m));
  }
  size_t total = 0;
  int previous = -1;
  for (auto& m : got) {
    EXPECT_EQ(m.channel, a_bulk);
    total += m.data.size();
    EXPECT_GT(m.data[0], previous);  // in order, none twice
    previous = m.data[0];
  }
  EXPECT_LE(total, small.receive_limit);
  EXPECT_GE(got.size(), 10u);
  EXPECT_EQ(previous, kCount - 1);  // the newest survived

  // The ordered channel never loses from the middle: past the limit it fails instead.
  std::vector<uint8_t> big(48 * 1024, 1);
  ASSERT_TRUE(p.b.peer->send(p.b_input, false, big));
  ASSERT_TRUE(p.b.peer->send(p.b_input, false, big));
  Json failed = p.a.wait_for("channel", [&](const Json& c) { return c.contains("error"); });
  EXPECT_EQ(failed["channel"], p.input);
  auto kept = p.a.peer->take(1 << 20, more);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].data, big);

  // Sending beyond the send buffer's limit is refused; what is buffered stays under it.
  std::vector<uint8_t> huge(200 * 1024, 2);
  auto refused = p.a.peer->send(p.video, false, huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the data channel's send buffer is full");
  std::vector<uint8_t> chunk(60 * 1024, 3);
  for (int i = 0; i < 50; ++i) {
    auto r = p.a.peer->send(p.video, false, chunk);
    if (r) {
      EXPECT_LE(*r, small.send_limit);
    }
  }
}

std::vector<uint8_t> pattern(size_t size, int seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 31 + seed * 7 + i / 251);
  return out;
}

constexpr const char* kTooLarge =
    "Failed to execute 'send' on 'RTCDataChannel': Trying to send message larger than "
    "max-message-size";

// A message is one message whatever its size up to the advertised 256 KiB: a video key frame
// over 64 KiB reaches the page whole, on an ordered channel in order. (The unordered channel is
// a reliable one here: over loopback a burst this large may overflow a socket, and what an
// unreliable channel then loses is the subject of the SCTP elements' own tests.)
TEST(Peer, CarriesMessagesOfEverySizeWhole) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.connect());
  auto [b_bulk, a_bulk] = p.open_from_b("bulk", false);
  const size_t sizes[] = {1, 64 * 1024, 64 * 1024 + 1, 200 * 1024, 256 * 1024};
  for (bool ordered : {true, false}) {
    int from = ordered ? p.b_input : b_bulk;
    int to = ordered ? p.input : a_bulk;
    for (size_t i = 0; i < std::size(sizes); ++i) {
      auto r = p.b.peer->send(from, false, pattern(sizes[i], static_cast<int>(i)));
      ASSERT_TRUE(r) << sizes[i] << ": " << r.error();
    }
    auto got = p.a.take_until(std::size(sizes));
    ASSERT_EQ(got.size(), std::size(sizes)) << (ordered ? "ordered" : "unordered");
    // Unordered messages may overtake each other; each is still whole.
    if (!ordered)
      std::sort(got.begin(), got.end(),
                [](const Message& x, const Message& y) { return x.data.size() < y.data.size(); });
    for (size_t i = 0; i < std::size(sizes); ++i) {
      EXPECT_EQ(got[i].channel, to);
      EXPECT_FALSE(got[i].text);
      EXPECT_EQ(got[i].data.size(), sizes[i]);
      EXPECT_TRUE(got[i].data == pattern(sizes[i], static_cast<int>(i))) << sizes[i];
    }
  }

  // More than the other side advertised is refused at the send, as a browser refuses it, and
  // the channel stays open.
  auto refused = p.b.peer->send(p.b_video, false, pattern(256 * 1024 + 1, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooLarge);
  EXPECT_TRUE(p.b.peer->send(p.b_video, false, pattern(10, 0)));
  ASSERT_EQ(p.a.take_until(1).size(), 1u);
}

// The web platform's data channel carries an empty text, an empty binary message and a text
// holding U+0000 like any other; both ways, in order, with their kind.
TEST(Peer, CarriesEmptyMessagesAndZeroBytesWhole) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.connect());
  const std::string with_nul("a\0b\0", 4);
  struct Case {
    bool text;
    std::string bytes;
  } cases[] = {{true, ""}, {false, ""}, {true, with_nul}, {false, with_nul}, {true, "after"}};
  for (auto [sender, receiver, channel] :
       {std::tuple{&p.a, &p.b, p.input}, std::tuple{&p.b, &p.a, p.b_input}}) {
    for (const auto& c : cases) {
      auto r = sender->peer->send(channel, c.text, bytes_of(c.bytes));
      ASSERT_TRUE(r) << r.error();
    }
    auto got = receiver->take_until(std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(got[i].text, cases[i].text) << i;
      EXPECT_EQ(std::string(got[i].data.begin(), got[i].data.end()), cases[i].bytes) << i;
    }
  }
}

// A remote that advertises no maximum takes 64 KiB (RFC 8841): more is refused at the send.
TEST(Peer, HoldsARemoteThatAdvertisesNoMaximumTo64KiB) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.connect([](std::string answer) {
    size_t at = answer.find("a=max-message-size:");
    EXPECT_NE(at, std::string::npos);
    return answer.erase(at, answer.find("\r\n", at) + 2 - at);
  }));
  EXPECT_EQ(p.a.peer->send(p.input, false, pattern(64 * 1024 + 1, 0)).error(), kTooLarge);
  ASSERT_TRUE(p.a.peer->send(p.input, false, pattern(64 * 1024, 1)));
  auto got = p.b.take_until(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, pattern(64 * 1024, 1));
}

std::string ufrag_of(const std::string& sdp) {
  size_t at = sdp.find("a=ice-ufrag:");
  return at == std::string::npos ? "" : sdp.substr(at + 12, sdp.find("\r\n", at) - at - 12);
}

// restartIce() gives the next offer fresh ICE credentials, as the web platform does; the
// answering side renews its own on seeing them, and the link carries on through the new checks.
TEST(Peer, RestartsIceWithFreshCredentials) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.connect());
  auto before = p.a.peer->create_offer();
  ASSERT_TRUE(before);
  EXPECT_EQ(ufrag_of(*before), ufrag_of(*p.a.peer->create_offer()));  // no restart: the same

  p.a.peer->restart_ice();
  auto offer = p.a.peer->create_offer();
  ASSERT_TRUE(offer) << offer.error();
  std::string fresh = ufrag_of(*offer);
  EXPECT_GE(fresh.size(), 4u);
  EXPECT_NE(fresh, ufrag_of(*before));
  EXPECT_EQ(ufrag_of(*p.a.peer->create_offer()), fresh);  // until it is applied

  ASSERT_TRUE(p.a.peer->set_local_description("offer", *offer));
  ASSERT_TRUE(p.b.peer->set_remote_description("offer", *offer));
  auto answer = p.b.peer->create_answer();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(ufrag_of(*answer), ufrag_of(*before));
  ASSERT_TRUE(p.b.peer->set_local_description("answer", *answer));
  ASSERT_TRUE(p.a.peer->set_remote_description("answer", *answer));

  // A later offer keeps the credentials now in use.
  EXPECT_EQ(ufrag_of(*p.a.peer->create_offer()), fresh);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(p.b.peer->send(p.b_video, false, pattern(70 * 1024, i)));
    ASSERT_TRUE(p.a.peer->send(p.input, true, bytes_of("after the restart")));
  }
  EXPECT_EQ(p.a.take_until(3).size(), 3u);
  EXPECT_EQ(p.b.take_until(3).size(), 3u);
}

// The receive bound counts what a held message costs, not its bytes alone: a remote sending
// one-byte messages to a page that takes none meets it as soon as one sending large ones.
TEST(Peer, CountsWhatEachHeldMessageCosts) {
  PeerOptions small = loopback();
  small.receive_limit = 64 * 1024;
  Pair p(small);
  ASSERT_NO_FATAL_FAILURE(p.connect());
  auto [b_bulk, a_bulk] = p.open_from_b("bulk", false);
  constexpr int kCount = 3000;
  const uint8_t one = 1;
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(p.b.peer->send(b_bulk, false, {&one, 1}));
  auto received = [&p, a = a_bulk] { return p.a.received_on(a); };
  auto until = std::chrono::steady_clock::now() + kWait;
  while (received() < kCount && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(received(), kCount) << "waited for every message to arrive";
  bool more = true;
  size_t held = 0;
  while (more) held += p.a.peer->take(1 << 20, more).size();
  // Each held message costs its queue entry and its own heap block, well over 64 bytes.
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, small.receive_limit / 64);
}

// The ICE agent reports nothing while packets stop coming; the peer does, as a browser would.
TEST(Peer, ReportsALinkThatWentQuietAsDisconnected) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.connect());
  p.b.closed = true;
  p.b.peer->close();  // nothing more arrives from it, and nothing says so
  Json quiet = p.a.wait_for("state", [](const Json& s) {
    return s["iceConnectionState"] == "disconnected" && s["connectionState"] == "disconnected";
  });
  EXPECT_FALSE(quiet.is_null());
}

TEST(Peer, RefusesBadInput) {
  PeerOptions o = loopback();
  for (const char* url : {"http://x", "stun:", "stun:host name", "turn:h:1?transport=udp&x=1",
                          "stun:a@b", "turn:h/../x"}) {
    PeerOptions bad = o;
    bad.ice_servers = {{{url}, "u", "p"}};
    auto peer = Peer::create(bad, nullptr);
    EXPECT_FALSE(peer) << url;
  }
  EXPECT_EQ(live_pipelines(), 0);

  o.ice_servers = {{{"stun:127.0.0.1:3478", "turn:127.0.0.1:3478?transport=udp"}, "u:s@", "p/w"}};
  auto peer = Peer::create(o, nullptr);
  ASSERT_TRUE(peer) << peer.error();
  auto& p = **peer;
  EXPECT_FALSE(p.set_remote_description("offer", "not sdp"));
  EXPECT_FALSE(p.set_remote_description("hello", "v=0\r\n"));
  EXPECT_FALSE(p.add_transceiver("video", "sideways"));
  EXPECT_FALSE(p.add_transceiver("text", "recvonly"));
  EXPECT_FALSE(p.add_ice_candidate("candidate:1 1 udp 1 127.0.0.1 9 typ host", "0", std::nullopt));
  EXPECT_FALSE(p.create_channel({"x", false, 0, 100}));
  auto ch = p.create_channel({"x", true, std::nullopt, std::nullopt});
  ASSERT_TRUE(ch);
  EXPECT_EQ(p.send(*ch, true, bytes_of("early")).error(), "the data channel is not open");
  EXPECT_EQ(p.send(99, true, bytes_of("x")).error(), "no such data channel");
  EXPECT_TRUE(p.add_ice_candidate("", std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace velmaro::webrtc
