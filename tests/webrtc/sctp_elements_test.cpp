// The program's sctpenc and sctpdec on their own, without webrtcbin: two associations whose
// encoders feed each other's decoders in one pipeline, driven through the pads,
// properties, signals and metas webrtcbin uses. Here a test can lose a packet on purpose or
// hand a decoder whatever bytes it likes.
#include "webrtc/sctp_elements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "webrtc/libgstsctp_abi.h"
#include "webrtc/peer.h"
#include "webrtc/sctp_association.h"

namespace velmaro::webrtc::sctp {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 60s;

struct Got {
  uint16_t stream;
  uint32_t ppid;
  std::vector<uint8_t> data;
};

// One side: an encoder and a decoder with one association, a pad of the test's own per stream
// to send from, and what the decoder handed out.
struct Side {
  GstElement* enc = nullptr;
  GstElement* dec = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  bool established = false;
  std::vector<Got> got;
  std::vector<GstPad*> senders;
  std::vector<GstPad*> receivers;

  void make(GstElement* pipeline, unsigned id) {
    enc = gst_element_factory_make("sctpenc", nullptr);
    dec = gst_element_factory_make("sctpdec", nullptr);
    ASSERT_TRUE(enc && dec);
    g_object_set(enc, "sctp-association-id", id, "remote-sctp-port", 5000, nullptr);
    g_object_set(dec, "sctp-association-id", id, "local-sctp-port", 5000, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), enc, dec, nullptr);
    g_signal_connect(enc, "sctp-association-established",
                     G_CALLBACK(+[](GstElement*, gboolean up, Side* s) {
                       std::lock_guard lock(s->mu);
                       s->established = up;
                       s->cv.notify_all();
                     }),
                     this);
    g_signal_connect(dec, "pad-added",
                     G_CALLBACK(+[](GstElement*, GstPad* pad, Side* s) { s->collect(pad); }), this);
  }

  // The decoder's new stream pad leads to a pad of the test's that records each message.
  void collect(GstPad* pad) {
    GstPad* sink = gst_pad_new("collect", GST_PAD_SINK);
    g_object_set_data(G_OBJECT(sink), "side", this);
    gst_pad_set_chain_function(sink, [](GstPad* p, GstObject*, GstBuffer* b) -> GstFlowReturn {
      auto* s = static_cast<Side*>(g_object_get_data(G_OBJECT(p), "side"));
      GstPad* from = gst_pad_get_peer(p);
      unsigned stream = 0;
      sscanf(GST_PAD_NAME(from), "src_%u", &stream);
      gst_object_unref(from);
      auto* meta = reinterpret_cast<VelmaroSctpReceiveMeta*>(
          gst_buffer_get_meta(b, gst_sctp_receive_meta_api_get_type()));
      GstMapInfo map;
      gst_buffer_map(b, &map, GST_MAP_READ);
      {
        std::lock_guard lock(s->mu);
        s->got.push_back({static_cast<uint16_t>(stream), meta ? meta->ppid : 0,
                          std::vector<uint8_t>(map.data, map.data + map.size)});
        s->cv.notify_all();
      }
      gst_buffer_unmap(b, &map);
      gst_buffer_unref(b);
      return GST_FLOW_OK;
    });
    gst_pad_set_active(sink, TRUE);
    ASSERT_EQ(gst_pad_link(pad, sink), GST_PAD_LINK_OK);
    std::lock_guard lock(mu);
    receivers.push_back(sink);
  }

  // A pad of the test's linked to the encoder's pad for `stream`.
  GstPad* sender(unsigned stream) {
    std::string name = "sink_" + std::to_string(stream);
    GstPad* sink = gst_element_request_pad_simple(enc, name.c_str());
    EXPECT_NE(sink, nullptr);
    EXPECT_STREQ(GST_PAD_NAME(sink), name.c_str());
    GstPad* src = gst_pad_new("send", GST_PAD_SRC);
    gst_pad_set_active(src, TRUE);
    EXPECT_EQ(gst_pad_link(src, sink), GST_PAD_LINK_OK);
    gst_object_unref(sink);
    gst_pad_push_event(src, gst_event_new_stream_start("test"));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_BYTES);
    gst_pad_push_event(src, gst_event_new_segment(&segment));
    senders.push_back(src);
    return src;
  }

  ~Side() {
    for (GstPad* p : senders) gst_object_unref(p);
    for (GstPad* p : receivers) gst_object_unref(p);
  }

  bool wait_established() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kWait, [&] { return established; });
  }

  // Waits until `count` messages arrived; answers what arrived by then.
  std::vector<Got> wait_for(size_t count) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, kWait, [&] { return got.size() >= count; });
    return got;
  }
};

GstFlowReturn send(GstPad* pad, uint32_t ppid, bool ordered, int pr,
                   const std::vector<uint8_t>& d) {
  GstBuffer* b = gst_buffer_new_memdup(d.data(), d.size());
  gst_sctp_buffer_add_send_meta(b, ppid, ordered, pr, 0);
  return gst_pad_push(pad, b);
}

std::vector<uint8_t> bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 13 + i / 977);
  return out;
}

// The middle pieces (DATA chunks neither first nor last of their message) of `stream` in an
// SCTP packet; the packets here travel without DTLS, as the stack makes them.
bool has_middle_piece(const uint8_t* p, size_t size, uint16_t stream) {
  for (size_t at = 12; at + 16 <= size;) {
    uint8_t type = p[at], flags = p[at + 1];
    size_t length = (p[at + 2] << 8) | p[at + 3];
    if (length < 4) return false;
    uint16_t sid = static_cast<uint16_t>((p[at + 8] << 8) | p[at + 9]);
    if (type == 0 && sid == stream && (flags & 0x03) == 0) return true;
    at += (length + 3) & ~size_t{3};
  }
  return false;
}

struct Link {
  GstElement* pipeline = nullptr;
  Side a, b;
  // Middle pieces of stream 3 from a: how many more pass, then how many are lost.
  std::atomic<int> to_pass{0}, to_drop{0};

  Link() {
    EXPECT_TRUE(own_sctp_elements());  // starts GStreamer too
    pipeline = gst_pipeline_new(nullptr);
    a.make(pipeline, 1);
    b.make(pipeline, 2);
    // Each way through a queue, as through the network: a packet the stack sends must not come
    // back into it on the same call.
    GstElement* ab = gst_element_factory_make("queue", nullptr);
    GstElement* ba = gst_element_factory_make("queue", nullptr);
    gst_bin_add_many(GST_BIN(pipeline), ab, ba, nullptr);
    EXPECT_TRUE(gst_element_link_many(a.enc, ab, b.dec, nullptr));
    EXPECT_TRUE(gst_element_link_many(b.enc, ba, a.dec, nullptr));
    GstPad* out = gst_element_get_static_pad(a.enc, "src");
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
          auto* link = static_cast<Link*>(data);
          if (link->to_drop.load() == 0) return GST_PAD_PROBE_OK;
          GstMapInfo map;
          gst_buffer_map(GST_PAD_PROBE_INFO_BUFFER(info), &map, GST_MAP_READ);
          bool drop = has_middle_piece(map.data, map.size, 3);
          gst_buffer_unmap(GST_PAD_PROBE_INFO_BUFFER(info), &map);
          if (!drop) return GST_PAD_PROBE_OK;
          if (link->to_pass.fetch_sub(1) > 0) return GST_PAD_PROBE_OK;
          link->to_drop--;
          return GST_PAD_PROBE_DROP;
        },
        this, nullptr);
    gst_object_unref(out);
    // Each element ready before the one that feeds it (the links make a loop, which the
    // pipeline's own order cannot follow).
    for (GstElement* e : {a.dec, b.dec, ab, ba, a.enc, b.enc})
      EXPECT_NE(gst_element_set_state(e, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  ~Link() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};

TEST(SctpElements, ReplaceGStreamersPairWithTheInterfaceWebrtcbinUses) {
  ASSERT_TRUE(own_sctp_elements());
  GstElement* enc = gst_element_factory_make("sctpenc", nullptr);
  GstElement* dec = gst_element_factory_make("sctpdec", nullptr);
  ASSERT_TRUE(enc && dec);
  EXPECT_TRUE(is_own_decoder(dec));
  for (auto [element, property] :
       {std::pair{enc, "sctp-association-id"}, std::pair{enc, "remote-sctp-port"},
        std::pair{enc, "use-sock-stream"}, std::pair{dec, "sctp-association-id"},
        std::pair{dec, "local-sctp-port"}})
    EXPECT_NE(g_object_class_find_property(G_OBJECT_GET_CLASS(element), property), nullptr)
        << property;
  for (auto [element, signal] : {std::pair{enc, "sctp-association-established"},
                                 std::pair{enc, "bytes-sent"}, std::pair{dec, "reset-stream"}})
    EXPECT_NE(g_signal_lookup(signal, G_OBJECT_TYPE(element)), 0u) << signal;
  gst_object_unref(enc);
  gst_object_unref(dec);
}

TEST(SctpElements, CarryWholeMessagesAndLoseOnlyTheMessageAPieceOfWhichIsLost) {
  Link link;
  ASSERT_TRUE(link.a.wait_established());
  ASSERT_TRUE(link.b.wait_established());

  // Reliable and ordered, on stream 1: every size whole, with its payload type, in order.
  GstPad* reliable = link.a.sender(1);
  const size_t sizes[] = {1, 1200, 64 * 1024 + 1, 256 * 1024};
  for (size_t i = 0; i < std::size(sizes); ++i)
    ASSERT_EQ(send(reliable, kPpidBinary, true, kVelmaroSctpReliable,
                   bytes(sizes[i], static_cast<uint8_t>(i))),
              GST_FLOW_OK);
  auto got = link.b.wait_for(std::size(sizes));
  ASSERT_EQ(got.size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(got[i].stream, 1);
    EXPECT_EQ(got[i].ppid, kPpidBinary);
    EXPECT_TRUE(got[i].data == bytes(sizes[i], static_cast<uint8_t>(i))) << sizes[i];
  }
  uint64_t sent = 0;
  g_signal_emit_by_name(link.a.enc, "bytes-sent", 1u, &sent);
  EXPECT_EQ(sent, 1u + 1200 + 64 * 1024 + 1 + 256 * 1024);

  // Unordered, never retransmitted, on stream 3: a middle piece of the first message is lost
  // well past 64 KiB into it, so that message goes; the next ones come whole, nothing of the
  // lost one joined to them, and soon (the stream does not stay stuck on the lost one).
  GstPad* unreliable = link.a.sender(3);
  link.to_pass = 70;  // some 80 KB in
  link.to_drop = 1;
  ASSERT_EQ(send(unreliable, kPpidBinary, false, kVelmaroSctpRtx, bytes(100 * 1024, 7)),
            GST_FLOW_OK);
  ASSERT_EQ(send(unreliable, kPpidString, false, kVelmaroSctpRtx, bytes(10, 8)), GST_FLOW_OK);
  ASSERT_EQ(send(unreliable, kPpidBinary, false, kVelmaroSctpRtx, bytes(100 * 1024, 9)),
            GST_FLOW_OK);
  got = link.b.wait_for(std::size(sizes) + 2);
  EXPECT_EQ(link.to_drop.load(), 0);
  ASSERT_EQ(got.size(), std::size(sizes) + 2);
  std::vector<std::vector<uint8_t>> on_3;
  for (auto& g : got)
    if (g.stream == 3) on_3.push_back(g.data);
  ASSERT_EQ(on_3.size(), 2u);
  std::sort(on_3.begin(), on_3.end(),
            [](const auto& x, const auto& y) { return x.size() < y.size(); });
  EXPECT_TRUE(on_3[0] == bytes(10, 8));
  EXPECT_TRUE(on_3[1] == bytes(100 * 1024, 9));
}

// Whatever the remote's bytes are, the decoder drops what the stack refuses and goes on.
TEST(SctpElements, DropMalformedPacketsAndKeepWorking) {
  Link link;
  ASSERT_TRUE(link.a.wait_established());
  GstPad* into_b = gst_element_get_static_pad(link.b.dec, "sink");
  std::mt19937 random(42);
  std::vector<std::vector<uint8_t>> packets = {
      {}, {0}, std::vector<uint8_t>(11, 0xff), std::vector<uint8_t>(12, 0)};
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> p(random() % 1500);
    for (auto& byte : p) byte = static_cast<uint8_t>(random());
    // Some with this association's ports, so they get past the first look.
    if (p.size() >= 4 && i % 2) p[0] = 0x13, p[1] = 0x88, p[2] = 0x13, p[3] = 0x88;
    packets.push_back(std::move(p));
  }
  for (const auto& p : packets)
    EXPECT_EQ(gst_pad_chain(
                  into_b, p.empty() ? gst_buffer_new() : gst_buffer_new_memdup(p.data(), p.size())),
              GST_FLOW_OK);
  gst_object_unref(into_b);

  GstPad* reliable = link.a.sender(1);
  ASSERT_EQ(send(reliable, kPpidString, true, kVelmaroSctpReliable, bytes(3000, 1)), GST_FLOW_OK);
  auto got = link.b.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].data == bytes(3000, 1));
  EXPECT_TRUE(link.b.established);
}

}  // namespace
}  // namespace velmaro::webrtc::sctp
