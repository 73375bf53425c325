/*
 * Carries data channel messages between a GStreamer pipeline and an Association: the encoder sends
 * each buffer from a pad "sink_N" as one message on stream N, and the decoder turns received
 * messages into buffers on a pad per stream. Both elements find the same Association through their
 * parent bin and the id property when they go from NULL to READY, so they must be in their bin by
 * then. Packets travel the other way round: the decoder's sink feeds them to the Association,
 * whose own output comes back through the encoder's on_packet(). Traffic starts once both ports
 * are set, the decoder is attached and the encoder has reached PAUSED. A process-wide table of
 * text allocations lets the encoder tell text from binary.
 */
#include "webrtc/sctp_elements.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/log.h"
#include "webrtc/libgstsctp_abi.h"
#include "webrtc/sctp_association.h"

namespace velmaro::webrtc::sctp {
namespace {

constexpr const char* kTarget = "quorvel_lib::webrtc";
// How long a sender waits for room before it looks whether it should stop.
constexpr int kRoomWaitMs = 100;

// ---- text marks: which data buffers are text (see text_bytes) ----

std::mutex g_marks_mu;
std::map<const void*, size_t> g_marks;  // the text's own allocation → its size

// Runs when the last reference to a GBytes from text_bytes() goes. The mark is erased before the
// memory is freed: the other way round, another thread could be given the same address for a new
// text, and this call would then erase the new text's mark.
void free_marked(gpointer data) {
  {
    std::lock_guard lock(g_marks_mu);
    g_marks.erase(data);
  }
  g_free(data);
}

// Both the start address and the size must match, so a copy of the text or a slice of it does not
// count: for a text of 5 bytes, a mapping of its first 3 bytes is taken as binary.
bool is_marked_text(const void* data, size_t size) {
  std::lock_guard lock(g_marks_mu);
  auto it = g_marks.find(data);
  return it != g_marks.end() && it->second == size;
}

// The association of an element: found by the element's bin and the id webrtcbin gave it.
std::shared_ptr<Association> association_of(GstElement* element, unsigned id) {
  // The parent's address serves just as a key. Encoder and decoder share an association when they
  // sit directly in the same bin and have the same id; both ids default to 1.
  return Association::get(GST_OBJECT_PARENT(element), id);
}

}  // namespace
}  // namespace velmaro::webrtc::sctp

using velmaro::webrtc::sctp::Association;
using velmaro::webrtc::sctp::Received;

// ---------------------------------------------------------------------------------------------
// The decoder: the remote's packets in, whole messages out on "src_<stream>".

struct DecoderState;

// GObject allocates this struct as zeroed memory and runs no C++ constructor, so the members that
// need one live in a separate DecoderState, made in init and deleted in finalize. `parent` has to
// stay first, because the code casts between this struct and its base types.
struct VelmaroSctpDec {
  GstElement parent;
  GstPad* sink;
  DecoderState* state;
};
struct VelmaroSctpDecClass {
  GstElementClass parent_class;
  // The default handler of the "reset-stream" signal: class_init registers its offset, so emitting
  // the signal calls what is stored here.
  void (*reset_stream)(VelmaroSctpDec* dec, guint stream);
};

G_DEFINE_TYPE(VelmaroSctpDec, velmaro_sctp_dec, GST_TYPE_ELEMENT)

namespace {

GstStaticPadTemplate dec_sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-sctp"));
GstStaticPadTemplate dec_src_template =
    GST_STATIC_PAD_TEMPLATE("src_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);

// Ids start at 1 because GObject reserves property id 0.
enum { kDecPropAssociationId = 1, kDecPropLocalPort };

}  // namespace

// The decoder's C++ half, called by the association on its reading thread while that holds its
// events lock. on_message() takes `mu` under that lock, so code holding `mu` must not call
// attach() or detach(), which take the events lock: the two threads would wait for each other.
struct DecoderState : velmaro::webrtc::sctp::Reader {
  GstElement* element = nullptr;
  std::mutex mu;
  guint association_id = 1;
  guint local_port = 0;
  std::shared_ptr<Association> association;
  std::shared_ptr<velmaro::webrtc::sctp::Tap> tap;
  std::string upstream_stream_id;
  std::map<uint16_t, GstPad*> pads;  // reading thread only

  // Hands out a counted reference, so the association stays alive for the caller even if a state
  // change drops the element's own reference in the meantime, and `mu` is free again before the
  // association is called.
  std::shared_ptr<Association> current() {
    std::lock_guard lock(mu);
    return association;
  }

  // Returns the stream's pad, making it on the stream's first message. A pad refuses events until
  // it is active, so activation comes first; stream-start and segment are then stored on it and
  // reach whatever is linked later.
  GstPad* pad_for(uint16_t stream) {
    if (auto it = pads.find(stream); it != pads.end()) return it->second;
    std::string name = "src_" + std::to_string(stream);
    GstPad* pad = gst_pad_new_from_static_template(&dec_src_template, name.c_str());
    gst_pad_use_fixed_caps(pad);
    gst_pad_set_active(pad, TRUE);
    std::string upstream;
    {
      std::lock_guard lock(mu);
      // Gives each message stream an id of its own under the packets' stream: with no id from
      // upstream, stream 3 becomes "sctpdec/3".
      upstream = upstream_stream_id.empty() ? "sctpdec" : upstream_stream_id;
    }
    std::string id = upstream + "/" + std::to_string(stream);
    gst_pad_push_event(pad, gst_event_new_stream_start(id.c_str()));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(pad, gst_event_new_segment(&segment));
    // Entered in the map before the pad is shown to others, so a later lookup finds this pad and
    // no second one of the same name is made.
    pads[stream] = pad;
    gst_element_add_pad(element, pad);  // webrtcbin links it to the stream's channel here
    return pad;
  }

  // Takes one whole message to the tap or, without one, to the stream's pad. Control messages go
  // to the pad even when a tap is set, since webrtcbin handles the opening of channels from them.
  void on_message(Received m) override {
    using namespace velmaro::webrtc::sctp;
    if (m.ppid != kPpidControl) {
      std::shared_ptr<Tap> t;
      {
        std::lock_guard lock(mu);
        // The reference is copied so that the tap runs without `mu`. A tap that set_tap() replaces
        // at this moment may therefore still finish one call.
        t = tap;
      }
      // The tap gets the message as it came: one in an empty form still has its single byte, which
      // is removed further down for the pad alone. A slow tap holds up all streams of the
      // association, as they share the reading thread.
      if (t && *t) {
        (*t)(std::move(m));
        return;
      }
    }
    GstPad* pad = pad_for(m.stream);
    // The empty forms carry one byte on the wire that is no part of the message.
    if (m.ppid == kPpidStringEmpty || m.ppid == kPpidBinaryEmpty) m.data.clear();
    // The vector moves to the heap so that the buffer can wrap its bytes without a copy, which
    // matters for large messages. The buffer's free function deletes the vector when the memory is
    // released. An empty vector may have no data pointer to wrap, so it gets a plain buffer
    // instead.
    auto* owned = new std::vector<uint8_t>(std::move(m.data));
    GstBuffer* buffer =
        owned->empty()
            ? gst_buffer_new()
            : gst_buffer_new_wrapped_full(
                  GST_MEMORY_FLAG_READONLY, owned->data(), owned->size(), 0, owned->size(), owned,
                  [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); });
    // No buffer refers to an empty vector, so it is deleted at once. This has to come before the
    // push, which gives the buffer away and may free a wrapped vector along with it.
    if (owned->empty()) delete owned;
    gst_sctp_buffer_add_receive_meta(buffer, m.ppid);
    gst_pad_push(pad, buffer);
  }

  // A stream that never had a message on a pad has nothing to remove. The map entry goes first, so
  // if the stream number is used again, its next message gets a fresh pad. After the removal `pad`
  // may be gone.
  void on_stream_reset(uint16_t stream) override {
    auto it = pads.find(stream);
    if (it == pads.end()) return;
    GstPad* pad = it->second;
    pads.erase(it);
    gst_pad_set_active(pad, FALSE);
    gst_element_remove_pad(element, pad);  // webrtcbin ends the stream's channel here
  }
};

static void velmaro_sctp_dec_init(VelmaroSctpDec* dec) {
  dec->state = new DecoderState();
  dec->state->element = GST_ELEMENT(dec);
  dec->sink = gst_pad_new_from_static_template(&dec_sink_template, "sink");
  gst_pad_set_chain_function(dec->sink,
                             [](GstPad*, GstObject* parent, GstBuffer* buffer) -> GstFlowReturn {
                               auto* self = reinterpret_cast<VelmaroSctpDec*>(parent);
                               // Packets that arrive while the element has no association are
                               // dropped, and the flow result stays OK so that upstream keeps
                               // running.
                               if (auto a = self->state->current()) {
                                 GstMapInfo map;
                                 if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                                   // input() copies the bytes into its queue, so the buffer can be
                                   // unmapped and released right after.
                                   a->input({map.data, map.size});
                                   gst_buffer_unmap(buffer, &map);
                                 }
                               }
                               gst_buffer_unref(buffer);
                               return GST_FLOW_OK;
                             });
  gst_pad_set_event_function(dec->sink,
                             [](GstPad*, GstObject* parent, GstEvent* event) -> gboolean {
                               auto* self = reinterpret_cast<VelmaroSctpDec*>(parent);
                               if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
                                 const gchar* id = nullptr;
                                 gst_event_parse_stream_start(event, &id);
                                 std::lock_guard lock(self->state->mu);
                                 self->state->upstream_stream_id = id ? id : "";
                               }
                               // The packets' stream ends here: each message stream has events of
                               // its own.
                               gst_event_unref(event);
                               return TRUE;
                             });
  gst_element_add_pad(GST_ELEMENT(dec), dec->sink);
}

static void dec_finalize(GObject* object) {
  // An element has to be in NULL before its last reference goes, and the step to NULL detached the
  // reader, so the association no longer holds this pointer.
  delete reinterpret_cast<VelmaroSctpDec*>(object)->state;
  G_OBJECT_CLASS(velmaro_sctp_dec_parent_class)->finalize(object);
}

static void dec_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  auto* s = reinterpret_cast<VelmaroSctpDec*>(object)->state;
  std::shared_ptr<Association> a;
  {
    std::lock_guard lock(s->mu);
    if (id == kDecPropAssociationId) {
      // Stored for the next step from NULL to READY, where it is read; an association already in
      // use stays the same.
      s->association_id = g_value_get_uint(value);
      return;
    }
    if (id != kDecPropLocalPort) {
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      return;
    }
    s->local_port = g_value_get_uint(value);
    a = s->association;
  }
  // Called after `mu` is released, since setting the port may start the association. Before READY
  // there is none yet, and dec_change_state() passes the stored port on. The property's range ends
  // at 65535, so the cast loses nothing.
  if (a) a->set_local_port(static_cast<uint16_t>(g_value_get_uint(value)));
}

static void dec_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto* s = reinterpret_cast<VelmaroSctpDec*>(object)->state;
  std::lock_guard lock(s->mu);
  if (id == kDecPropAssociationId)
    g_value_set_uint(value, s->association_id);
  else if (id == kDecPropLocalPort)
    g_value_set_uint(value, s->local_port);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

// The element holds its association from READY until it returns to NULL. It is taken before the
// parent class handles the step up and given back after the parent class handles the step down.
static GstStateChangeReturn dec_change_state(GstElement* element, GstStateChange transition) {
  auto* s = reinterpret_cast<VelmaroSctpDec*>(element)->state;
  if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
    guint id = 0, port = 0;
    {
      std::lock_guard lock(s->mu);
      id = s->association_id;
      port = s->local_port;
    }
    auto a = velmaro::webrtc::sctp::association_of(element, id);
    {
      std::lock_guard lock(s->mu);
      s->association = a;
    }
    a->attach(static_cast<velmaro::webrtc::sctp::Reader*>(s));
    // Port 0 means not known yet: the association then waits for the property to be set.
    if (port) a->set_local_port(static_cast<uint16_t>(port));
  }
  GstStateChangeReturn ret =
      GST_ELEMENT_CLASS(velmaro_sctp_dec_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
    std::shared_ptr<Association> a;
    {
      std::lock_guard lock(s->mu);
      a = std::move(s->association);
    }
    // Waits for a call of the reader in progress; afterwards the reading thread no longer enters
    // this state, which is why this thread may go through `pads` without a lock.
    if (a) a->detach(static_cast<velmaro::webrtc::sctp::Reader*>(s));
    // Nothing reads any more: the stream pads go with the association.
    for (auto& [stream, pad] : s->pads) {
      gst_pad_set_active(pad, FALSE);
      gst_element_remove_pad(element, pad);
    }
    s->pads.clear();
  }
  return ret;
}

// Closes this side of the stream. The stream's pad stays until the remote resets its side too and
// on_stream_reset() runs.
static void dec_reset_stream(VelmaroSctpDec* dec, guint stream) {
  if (stream > G_MAXUINT16) return;
  if (auto a = dec->state->current()) a->reset_stream(static_cast<uint16_t>(stream));
}

static void velmaro_sctp_dec_class_init(VelmaroSctpDecClass* klass) {
  auto* object = G_OBJECT_CLASS(klass);
  auto* element = GST_ELEMENT_CLASS(klass);
  object->finalize = dec_finalize;
  object->set_property = dec_set_property;
  object->get_property = dec_get_property;
  element->change_state = dec_change_state;
  klass->reset_stream = dec_reset_stream;
  g_object_class_install_property(
      object, kDecPropAssociationId,
      g_param_spec_uint("sctp-association-id", "SCTP association id",
                        "The same for the encoder and decoder of one association", 0, G_MAXUINT16,
                        1, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      object, kDecPropLocalPort,
      g_param_spec_uint("local-sctp-port", "Local SCTP port",
                        "This side's SCTP port (the encoder has the remote one)", 0, G_MAXUINT16, 0,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  // An action signal, so that code without this class's header can call the method by name.
  g_signal_new("reset-stream", G_TYPE_FROM_CLASS(klass),
               static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
               G_STRUCT_OFFSET(VelmaroSctpDecClass, reset_stream), nullptr, nullptr, nullptr,
               G_TYPE_NONE, 1, G_TYPE_UINT);
  gst_element_class_add_static_pad_template(element, &dec_sink_template);
  gst_element_class_add_static_pad_template(element, &dec_src_template);
  gst_element_class_set_static_metadata(element, "SCTP decoder", "Decoder/Network/SCTP",
                                        "Whole messages of an SCTP association's streams",
                                        "Velmaro");
}

// ---------------------------------------------------------------------------------------------
// The encoder: messages in on "sink_<stream>", the association's packets out on "src".

struct EncoderState;

struct VelmaroSctpEnc {
  GstElement parent;
  GstPad* src;
  EncoderState* state;
};
struct VelmaroSctpEncClass {
  GstElementClass parent_class;
  guint64 (*bytes_sent)(VelmaroSctpEnc* enc, guint stream);
};

G_DEFINE_TYPE(VelmaroSctpEnc, velmaro_sctp_enc, GST_TYPE_ELEMENT)

namespace {

GstStaticPadTemplate enc_src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-sctp"));
GstStaticPadTemplate enc_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink_%u", GST_PAD_SINK, GST_PAD_REQUEST, GST_STATIC_CAPS_ANY);

enum { kEncPropAssociationId = 1, kEncPropRemotePort, kEncPropUseSockStream };
guint g_established_signal = 0;
// The key under which each sink pad carries its stream number plus one (see enc_request_pad).
GQuark stream_quark() {
  static GQuark q = g_quark_from_static_string("velmaro-sctp-stream");
  return q;
}

}  // namespace

// The encoder's C++ half. Messages come in through send() on the threads that push into the sink
// pads; packets go out through on_packet() on whatever thread the stack is running on, which can
// be that same sender.
struct EncoderState : velmaro::webrtc::sctp::Writer {
  GstElement* element = nullptr;
  GstPad* src = nullptr;
  std::mutex mu;
  guint association_id = 1;
  guint remote_port = 0;
  gboolean use_sock_stream = FALSE;
  std::shared_ptr<Association> association;
  // True outside PAUSED and PLAYING. It is atomic because a sender waiting for room reads it while
  // another thread changes the state.
  std::atomic<bool> flushing{true};
  std::atomic<bool> need_start{true};  // the src pad's first events are still to come

  std::shared_ptr<Association> current() {
    std::lock_guard lock(mu);
    return association;
  }

  // The association calls this under its output lock, one packet at a time, so the first packet's
  // events are pushed before any other packet can follow.
  void on_packet(std::span<const uint8_t> packet) override {
    // GStreamer wants stream-start, caps and segment, in that order, ahead of the first buffer.
    // They are sent once per activation: a pad loses its stored events when it is deactivated, so
    // the step from READY to PAUSED sets the flag again.
    if (need_start.exchange(false)) {
      gchar* id = gst_pad_create_stream_id(src, element, nullptr);
      gst_pad_push_event(src, gst_event_new_stream_start(id));
      g_free(id);
      GstCaps* caps = gst_caps_new_empty_simple("application/x-sctp");
      gst_pad_push_event(src, gst_event_new_caps(caps));
      gst_caps_unref(caps);
      GstSegment segment;
      gst_segment_init(&segment, GST_FORMAT_BYTES);
      gst_pad_push_event(src, gst_event_new_segment(&segment));
    }
    // The bytes belong to the stack and are copied before the call returns. The push result is not
    // used: SCTP treats a packet that did not get through like one lost on the network.
    gst_pad_push(src, gst_buffer_new_memdup(packet.data(), packet.size()));
  }

  void on_established(bool up) override {
    // Runs on the association's reading thread under its events lock. A handler must not take the
    // encoder to NULL from here: detach() needs the same lock and would never get it.
    g_signal_emit(element, g_established_signal, 0, up ? TRUE : FALSE);
  }

  // Sends one buffer as one message and blocks while the send buffer is full, which slows down
  // whoever pushes into the pad. The caller keeps the buffer and releases it, whichever way this
  // returns.
  GstFlowReturn send(GstPad* pad, GstBuffer* buffer) {
    using namespace velmaro::webrtc::sctp;
    auto a = current();
    guint stream = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(pad), stream_quark()));
    // 0 means the pad carries no stream number; stream 0 itself is stored as 1.
    if (!a || stream == 0) return GST_FLOW_FLUSHING;
    Outgoing how;
    how.stream = static_cast<uint16_t>(stream - 1);
    // A buffer without this meta goes out with the defaults of Outgoing: binary, ordered and with
    // reliability 0.
    if (auto* meta = reinterpret_cast<VelmaroSctpSendMeta*>(
            gst_buffer_get_meta(buffer, gst_sctp_send_meta_api_get_type()))) {
      how.ppid = meta->ppid;
      how.ordered = meta->ordered;
      how.reliability = meta->pr;
      how.reliability_value = meta->pr_param;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    std::span<const uint8_t> data(map.data, map.size);
    // Text made by text_bytes() arrives labelled as binary and gets its real type from its mark.
    // This has to come before the empty case below, or an empty text would go out as empty binary.
    if (how.ppid == kPpidBinary && is_marked_text(map.data, map.size)) how.ppid = kPpidString;
    // An empty message travels in its own form, one byte that is no part of it (RFC 8831).
    static const uint8_t kZero = 0;
    if (data.empty()) {
      if (how.ppid == kPpidString) how.ppid = kPpidStringEmpty;
      if (how.ppid == kPpidBinary) how.ppid = kPpidBinaryEmpty;
      // Association::send() refuses empty data, so without this byte the message would not leave
      // at all.
      data = {&kZero, 1};
    }
    GstFlowReturn ret = GST_FLOW_OK;
    // A message over the limit is dropped and the result stays OK, so the later messages of the
    // channel still go through. One that send() refuses ends the same way, because the loop
    // repeats on kFull alone.
    if (data.size() > kMaxMessageSize) {
      VLOG_WARN(kTarget, "data channel stream {}: a message of {} bytes is too large to send",
                how.stream, data.size());
    } else {
      while (a->send(how, data) == Association::Sent::kFull) {
        if (flushing) {
          ret = GST_FLOW_FLUSHING;
          break;
        }
        // Wakes count from the moment this wait begins, so one that falls between the kFull answer
        // and the wait is missed. The time limit keeps that to a delay of at most 100 ms before
        // the next try.
        a->wait_for_room(kRoomWaitMs);
      }
    }
    gst_buffer_unmap(buffer, &map);
    return ret;
  }
};

static void velmaro_sctp_enc_init(VelmaroSctpEnc* enc) {
  enc->state = new EncoderState();
  enc->state->element = GST_ELEMENT(enc);
  enc->src = gst_pad_new_from_static_template(&enc_src_template, "src");
  gst_pad_use_fixed_caps(enc->src);
  enc->state->src = enc->src;
  gst_element_add_pad(GST_ELEMENT(enc), enc->src);
}

static void enc_finalize(GObject* object) {
  delete reinterpret_cast<VelmaroSctpEnc*>(object)->state;
  G_OBJECT_CLASS(velmaro_sctp_enc_parent_class)->finalize(object);
}

static void enc_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  auto* s = reinterpret_cast<VelmaroSctpEnc*>(object)->state;
  std::shared_ptr<Association> a;
  {
    std::lock_guard lock(s->mu);
    switch (id) {
      case kEncPropAssociationId:
        s->association_id = g_value_get_uint(value);
        return;
      case kEncPropUseSockStream:
        // Always one association per socket here, and each message keeps its own reliability.
        s->use_sock_stream = g_value_get_boolean(value);
        return;
      // The one property that also has to reach a running element: the port is stored for a later
      // start and, outside the lock, passed to the association if there is one.
      case kEncPropRemotePort:
        s->remote_port = g_value_get_uint(value);
        a = s->association;
        break;
      default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
  }
  if (a) a->set_remote_port(static_cast<uint16_t>(g_value_get_uint(value)));
}

static void enc_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto* s = reinterpret_cast<VelmaroSctpEnc*>(object)->state;
  std::lock_guard lock(s->mu);
  switch (id) {
    case kEncPropAssociationId:
      g_value_set_uint(value, s->association_id);
      break;
    case kEncPropRemotePort:
      g_value_set_uint(value, s->remote_port);
      break;
    case kEncPropUseSockStream:
      g_value_set_boolean(value, s->use_sock_stream);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

// A chain function owns its buffer; releasing it here covers all the ways send() can return.
static GstFlowReturn enc_chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  GstFlowReturn ret = reinterpret_cast<VelmaroSctpEnc*>(parent)->state->send(pad, buffer);
  gst_buffer_unref(buffer);
  return ret;
}

static gboolean enc_sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* s = reinterpret_cast<VelmaroSctpEnc*>(parent)->state;
  guint stream = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(pad), stream_quark()));
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      // The channel ended on this side: its stream is reset, which closes it (RFC 8831).
      if (auto a = s->current(); a && stream > 0)
        a->reset_stream(static_cast<uint16_t>(stream - 1));
      break;
    case GST_EVENT_FLUSH_START:
      // Lets senders waiting for room try again at once instead of sitting out the rest of their
      // wait.
      if (auto a = s->current()) a->wake_writers();
      break;
    default:
      break;
  }
  // Each stream's events end here: the packets' stream has its own.
  gst_event_unref(event);
  return TRUE;
}

// Makes the sink pad for the stream named in "sink_N". A request without a number, or with one
// over 65535 such as "sink_70000", gets no pad.
static GstPad* enc_request_pad(GstElement* element, GstPadTemplate* templ, const gchar* name,
                               const GstCaps*) {
  guint stream = 0;
  if (!name || std::sscanf(name, "sink_%u", &stream) != 1 || stream > G_MAXUINT16) {
    VLOG_WARN(velmaro::webrtc::sctp::kTarget, "sctpenc: no stream in the pad name {}",
              name ? name : "(none)");
    return nullptr;
  }
  GstPad* pad = gst_pad_new_from_template(templ, name);
  // Stored plus one, because a missing entry reads as 0 and stream 0 is a valid stream: "sink_0"
  // stores 1, "sink_5" stores 6. Readers of this value subtract the one again.
  g_object_set_qdata(G_OBJECT(pad), stream_quark(), GUINT_TO_POINTER(stream + 1));
  gst_pad_set_chain_function(pad, enc_chain);
  gst_pad_set_event_function(pad, enc_sink_event);
  // A pad added while the element runs has to be activated here. At READY or below, the parent
  // class activates it on the way to PAUSED.
  if (GST_STATE(element) > GST_STATE_READY) gst_pad_set_active(pad, TRUE);
  if (!gst_element_add_pad(element, pad)) return nullptr;  // the stream has its pad already
  return pad;
}

static void enc_release_pad(GstElement* element, GstPad* pad) {
  auto* s = reinterpret_cast<VelmaroSctpEnc*>(element)->state;
  guint stream = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(pad), stream_quark()));
  // Often the second request after an end of stream on the same pad. reset_stream() ignores it if
  // the stream was already reset and has carried no message since.
  if (auto a = s->current(); a && stream > 0) a->reset_stream(static_cast<uint16_t>(stream - 1));
  gst_pad_set_active(pad, FALSE);
  gst_element_remove_pad(element, pad);
}

static GstStateChangeReturn enc_change_state(GstElement* element, GstStateChange transition) {
  auto* s = reinterpret_cast<VelmaroSctpEnc*>(element)->state;
  switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY: {
      guint id = 0, port = 0;
      {
        std::lock_guard lock(s->mu);
        id = s->association_id;
        port = s->remote_port;
      }
      auto a = velmaro::webrtc::sctp::association_of(element, id);
      {
        std::lock_guard lock(s->mu);
        s->association = a;
      }
      a->attach(static_cast<velmaro::webrtc::sctp::Writer*>(s));
      if (port) a->set_remote_port(static_cast<uint16_t>(port));
      break;
    }
    case GST_STATE_CHANGE_READY_TO_PAUSED:
      // Both flags are set before the parent class activates the pads, since messages and packets
      // may come as soon as it has.
      s->flushing = false;
      s->need_start = true;
      break;
    case GST_STATE_CHANGE_PAUSED_TO_READY:
      // Has to happen before the parent class runs: deactivating a sink pad waits for the thread
      // inside its chain function, and a sender waiting for room leaves when it sees this flag.
      s->flushing = true;
      if (auto a = s->current()) a->wake_writers();
      break;
    default:
      break;
  }
  // The parent class activates the source pad on the way to PAUSED. writer_ready() comes after it
  // because it may start the association and push the first packet from within this very call.
  GstStateChangeReturn ret =
      GST_ELEMENT_CLASS(velmaro_sctp_enc_parent_class)->change_state(element, transition);
  // webrtcbin starts the encoder once DTLS is up: only then can the association's first packets
  // leave (before, they would be lost and sent again only seconds later).
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && ret != GST_STATE_CHANGE_FAILURE)
    if (auto a = s->current()) a->writer_ready();
  if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
    std::shared_ptr<Association> a;
    {
      std::lock_guard lock(s->mu);
      a = std::move(s->association);
    }
    // Once this returns, the association makes no more calls into this state, even if the decoder
    // keeps it alive.
    if (a) a->detach(static_cast<velmaro::webrtc::sctp::Writer*>(s));
  }
  return ret;
}

// Counts what the stack has accepted, not what the remote has confirmed. An empty message adds 1,
// for the byte it travels with. Here `stream` is the plain stream number, without the added one.
static guint64 enc_bytes_sent(VelmaroSctpEnc* enc, guint stream) {
  auto a = enc->state->current();
  return a && stream <= G_MAXUINT16 ? a->bytes_sent(static_cast<uint16_t>(stream)) : 0;
}

static void velmaro_sctp_enc_class_init(VelmaroSctpEncClass* klass) {
  auto* object = G_OBJECT_CLASS(klass);
  auto* element = GST_ELEMENT_CLASS(klass);
  object->finalize = enc_finalize;
  object->set_property = enc_set_property;
  object->get_property = enc_get_property;
  element->change_state = enc_change_state;
  element->request_new_pad = enc_request_pad;
  element->release_pad = enc_release_pad;
  klass->bytes_sent = enc_bytes_sent;
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object, kEncPropAssociationId,
      g_param_spec_uint("sctp-association-id", "SCTP association id",
                        "The same for the encoder and decoder of one association", 0, G_MAXUINT, 1,
                        flags));
  g_object_class_install_property(
      object, kEncPropRemotePort,
      g_param_spec_uint("remote-sctp-port", "Remote SCTP port",
                        "The remote's SCTP port (the decoder has this side's)", 0, G_MAXUINT16, 0,
                        flags));
  g_object_class_install_property(
      object, kEncPropUseSockStream,
      g_param_spec_boolean("use-sock-stream", "Use a stream socket",
                           "Accepted; every association has a socket of its own here", FALSE,
                           flags));
  g_established_signal =
      g_signal_new("sctp-association-established", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                   nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
  g_signal_new("bytes-sent", G_TYPE_FROM_CLASS(klass),
               static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
               G_STRUCT_OFFSET(VelmaroSctpEncClass, bytes_sent), nullptr, nullptr, nullptr,
               G_TYPE_UINT64, 1, G_TYPE_UINT);
  gst_element_class_add_static_pad_template(element, &enc_src_template);
  gst_element_class_add_static_pad_template(element, &enc_sink_template);
  gst_element_class_set_static_metadata(element, "SCTP encoder", "Encoder/Network/SCTP",
                                        "Messages onto an SCTP association's streams", "Velmaro");
}

// ---------------------------------------------------------------------------------------------

namespace velmaro::webrtc::sctp {

// Registers both elements under the names webrtcbin asks for. The work is done on the first call,
// which must come after gst_init(); later calls return the same result, a failure included.
bool register_elements() {
  static const bool ok = [] {
    auto init = [](GstPlugin* plugin) -> gboolean {
      return gst_element_register(plugin, "sctpenc", GST_RANK_NONE, velmaro_sctp_enc_get_type()) &&
             gst_element_register(plugin, "sctpdec", GST_RANK_NONE, velmaro_sctp_dec_get_type());
    };
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "velmarosctp",
                                    "SCTP elements for data channels of any message size", init,
                                    "1.0", "Proprietary", "velmaro", "velmaro", "velmaro"))
      return false;
    // GStreamer has elements of the same names, so each name is looked up again and must lead to
    // the type defined here. Otherwise webrtcbin would get other elements, and the functions below
    // that take a decoder would do nothing.
    for (auto [name, type] : {std::pair{"sctpenc", velmaro_sctp_enc_get_type()},
                              std::pair{"sctpdec", velmaro_sctp_dec_get_type()}}) {
      GstElementFactory* f = gst_element_factory_find(name);
      bool ours = f && gst_element_factory_get_element_type(f) == type;
      if (f) gst_object_unref(f);
      if (!ours) {
        VLOG_WARN(kTarget, "GStreamer kept its own {}", name);
        return false;
      }
    }
    return true;
  }();
  return ok;
}

// Guards the casts in the functions below: null or a decoder of another type gives false, and its
// memory is not read as a VelmaroSctpDec.
bool is_own_decoder(GstElement* element) {
  return element && G_TYPE_CHECK_INSTANCE_TYPE(element, velmaro_sctp_dec_get_type());
}

void set_tap(GstElement* decoder, Tap tap) {
  if (!is_own_decoder(decoder)) return;
  auto* s = reinterpret_cast<VelmaroSctpDec*>(decoder)->state;
  std::lock_guard lock(s->mu);
  // An empty function clears the tap, and messages go to the pads again. The tap is kept behind a
  // shared pointer so that on_message() can hold it during a call while this replaces it.
  s->tap = tap ? std::make_shared<Tap>(std::move(tap)) : nullptr;
}

std::optional<double> round_trip_ms(GstElement* decoder) {
  if (!is_own_decoder(decoder)) return std::nullopt;
  auto a = reinterpret_cast<VelmaroSctpDec*>(decoder)->state->current();
  // There is no value before READY, after the return to NULL, or while the association is not
  // established.
  return a ? a->round_trip_ms() : std::nullopt;
}

// Copies the text into an allocation of its own, whose address marks it as text for the encoder as
// long as the GBytes lives. The mark holds only if the bytes reach the encoder without being
// copied.
GBytes* text_bytes(std::span<const uint8_t> text) {
  // g_malloc(0) returns null, which could not tell one empty text from another; one byte gives
  // even an empty text its own address, marked with size 0.
  auto* copy = static_cast<uint8_t*>(g_malloc(text.empty() ? 1 : text.size()));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  {
    std::lock_guard lock(g_marks_mu);
    g_marks[copy] = text.size();
  }
  // The allocation is also passed as the free function's argument, so free_marked() gets the very
  // address used as the key.
  return g_bytes_new_with_free_func(copy, text.size(), free_marked, copy);
}

}  // namespace velmaro::webrtc::sctp
