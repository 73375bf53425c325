#include "webrtc/peer.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "common/log.h"
#include "webrtc/libgstwebrtc_abi.h"
#include "webrtc/libnice_abi.h"
#include "webrtc/sctp_elements.h"
#include "webrtc/sdp_text.h"

namespace velmaro::webrtc {
namespace {

constexpr const char* kTarget = "quorvel_lib::webrtc";
// webrtcbin answers its promises from its own thread within milliseconds; a wait this long
// means it is stuck, and the caller gets an error instead of a command that never answers.
constexpr auto kPromiseWait = std::chrono::seconds(15);
// The send buffer level below which a channel reports that it went down.
constexpr guint64 kBufferedLowThreshold = 256 * 1024;
// An established link on which nothing has arrived for this long counts as disconnected, as a
// browser's would after its connectivity checks went unanswered: the ICE agent of this GStreamer
// reports a broken link far later, if at all, and the page heals only on "disconnected".
constexpr int64_t kQuietMs = 2500;
constexpr auto kWatchEvery = std::chrono::milliseconds(250);
// Asked of the link's socket; the system grants at most twice its limit for one socket.
constexpr int kSocketReceiveBuffer = 4 << 20;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool link_up(const std::string& ice_state) {
  return ice_state == "connected" || ice_state == "completed";
}

std::atomic<int> g_live{0};

// What a remote that advertises no maximum message size takes (RFC 8841).
constexpr size_t kDefaultMaxMessage = 64 * 1024;
// Messages held for channels not announced yet (see Core::early).
constexpr size_t kEarlyLimit = 4 * sctp::kMaxMessageSize;
// The web platform's words for a message larger than the remote takes (a TypeError there).
constexpr const char* kTooLarge =
    "Failed to execute 'send' on 'RTCDataChannel': Trying to send message larger than "
    "max-message-size";

bool system_sctp_switched_on() {
  const char* v = std::getenv("VELMARO_SYSTEM_SCTP");
  return v && std::strcmp(v, "1") == 0;
}

struct Gst {
  bool ok = false;
  bool own_sctp = false;
};

// GStreamer, started once; the program's SCTP elements take the place of GStreamer's before
// any webrtcbin asks for them, unless VELMARO_SYSTEM_SCTP=1 keeps GStreamer's.
const Gst& init_gstreamer() {
  static const Gst gst = [] {
    Gst g;
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      VLOG_WARN(kTarget, "GStreamer could not start: {}", error ? error->message : "unknown");
      g_clear_error(&error);
      return g;
    }
    g.ok = true;
    g.own_sctp = !system_sctp_switched_on() && sctp::register_elements();
    return g;
  }();
  return gst;
}

// The nick of an enum property or value ("connected", "have-local-offer"), as the web platform
// spells those states.
std::string enum_nick(GType type, int value) {
  auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
  GEnumValue* v = klass ? g_enum_get_value(klass, value) : nullptr;
  std::string nick = v ? v->value_nick : "";
  if (klass) g_type_class_unref(klass);
  return nick;
}

std::optional<int> enum_value(GType type, const std::string& nick) {
  auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
  GEnumValue* v = klass ? g_enum_get_value_by_nick(klass, nick.c_str()) : nullptr;
  std::optional<int> value;
  if (v) value = v->value;
  if (klass) g_type_class_unref(klass);
  return value;
}

std::string property_nick(GObject* object, const char* property) {
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), property);
  if (!spec || !G_IS_PARAM_SPEC_ENUM(spec)) return "";
  int value = 0;
  g_object_get(object, property, &value, nullptr);
  return enum_nick(spec->value_type, value);
}

// "local-candidate-id" → "localCandidateId".
std::string camel(std::string_view name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '-' || c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

Json value_json(const GValue* v) {
  GType t = G_VALUE_TYPE(v);
  if (t == G_TYPE_STRING) return g_value_get_string(v) ? g_value_get_string(v) : "";
  if (t == G_TYPE_BOOLEAN) return static_cast<bool>(g_value_get_boolean(v));
  if (t == G_TYPE_INT) return g_value_get_int(v);
  if (t == G_TYPE_UINT) return g_value_get_uint(v);
  if (t == G_TYPE_INT64) return g_value_get_int64(v);
  if (t == G_TYPE_UINT64) return g_value_get_uint64(v);
  if (t == G_TYPE_DOUBLE) return g_value_get_double(v);
  if (t == G_TYPE_FLOAT) return g_value_get_float(v);
  if (G_TYPE_IS_ENUM(t)) return enum_nick(t, g_value_get_enum(v));
  return nullptr;
}

Json structure_json(const GstStructure* s) {
  Json out = Json::object();
  int n = gst_structure_n_fields(s);
  for (int i = 0; i < n; ++i) {
    const char* name = gst_structure_nth_field_name(s, i);
    Json v = value_json(gst_structure_get_value(s, name));
    if (!v.is_null()) out[camel(name)] = std::move(v);
  }
  return out;
}

// Waits for a promise webrtcbin answers from its own thread; the reply (a copy), or why there is
// none. The wait is bounded: a promise nobody answers is interrupted.
class PromiseWait {
 public:
  PromiseWait() {
    auto* held = new std::shared_ptr<State>(state_);
    promise_ = gst_promise_new_with_change_func(
        [](GstPromise*, gpointer data) {
          auto& st = *static_cast<std::shared_ptr<State>*>(data);
          std::lock_guard lock(st->mu);
          st->done = true;
          st->cv.notify_all();
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  }
  ~PromiseWait() { gst_promise_unref(promise_); }
  PromiseWait(const PromiseWait&) = delete;
  PromiseWait& operator=(const PromiseWait&) = delete;

  GstPromise* promise() const { return promise_; }

  // The reply, which may be empty; a failure for an error reply, an interruption or no answer.
  Expected<GstStructure*> wait(const std::string& what) {
    {
      std::unique_lock lock(state_->mu);
      if (!state_->cv.wait_for(lock, kPromiseWait, [&] { return state_->done; })) {
        lock.unlock();
        gst_promise_interrupt(promise_);
        return failure(what + ": no answer from the peer connection");
      }
    }
    if (gst_promise_wait(promise_) != GST_PROMISE_RESULT_REPLIED)
      return failure(what + ": the peer connection is closed");
    const GstStructure* reply = gst_promise_get_reply(promise_);
    if (reply && gst_structure_has_field(reply, "error")) {
      GError* error = nullptr;
      gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
      std::string text = error && error->message ? error->message : "unknown error";
      g_clear_error(&error);
      return failure(what + ": " + text);
    }
    return reply ? gst_structure_copy(reply) : nullptr;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  GstPromise* promise_ = nullptr;
};

struct StructureFree {
  void operator()(GstStructure* s) const {
    if (s) gst_structure_free(s);
  }
};
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;

std::optional<int> sdp_type(const std::string& type) {
  if (type == "offer") return kVelmaroSdpOffer;
  if (type == "pranswer") return kVelmaroSdpPranswer;
  if (type == "answer") return kVelmaroSdpAnswer;
  if (type == "rollback") return kVelmaroSdpRollback;
  return std::nullopt;
}

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
         c == '[' || c == ']';
}

std::string escape_userinfo(const std::string& s) {
  char* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
  std::string out = e ? e : "";
  g_free(e);
  return out;
}

// "stun:host:port" → "stun://host:port"; "turn:host:port?transport=udp" with credentials →
// "turn://user:pass@host:port?transport=udp"; anything else is refused, so a server address
// can never carry more than a host, a port and the transport.
Expected<std::string> server_uri(const std::string& url, const IceServer& server) {
  size_t colon = url.find(':');
  if (colon == std::string::npos) return failure("invalid ICE server address: " + url);
  std::string scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) rest = rest.substr(2);
  std::string query;
  if (size_t q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q);
    rest = rest.substr(0, q);
    if (query != "?transport=udp" && query != "?transport=tcp")
      return failure("invalid ICE server address: " + url);
  }
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), host_char))
    return failure("invalid ICE server address: " + url);
  if (scheme == "stun" || scheme == "stuns") return "stun://" + rest;
  if (scheme == "turn" || scheme == "turns")
    return scheme + "://" + escape_userinfo(server.username) + ":" +
           escape_userinfo(server.credential) + "@" + rest + query;
  return failure("unsupported ICE server address: " + url);
}

}  // namespace

bool own_sctp_elements() {
  return init_gstreamer().own_sctp;
}

bool peer_supported() {
  if (!init_gstreamer().ok) return false;
  for (const char* name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "sctpenc"}) {
    GstElementFactory* f = gst_element_factory_find(name);
    if (!f) return false;
    gst_object_unref(f);
  }
  return true;
}

int live_pipelines() {
  return g_live.load();
}

struct Peer::Core {
  struct Channel {
    Core* core = nullptr;
    int id = 0;
    GObject* object = nullptr;
    bool ordered = true;
    int sid = -1;         // its SCTP stream, once the association gave it one (under mu)
    bool failed = false;  // refused a message it could not hold; gets no more
    uint64_t messages_received = 0, bytes_received = 0;  // under mu
    uint64_t messages_sent = 0, bytes_sent = 0;          // under mu
  };
  struct Queued {
    Message message;
    bool droppable = false;
  };
  // What holding a message costs: its bytes, its queue entry and its bytes' heap block. A
  // remote sending tiny messages to a page that takes none must meet the bound as early as one
  // sending large ones.
  static size_t cost(size_t size) { return size + sizeof(Queued) + 32; }

  PeerOptions options;
  EventSink sink;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;

  std::mutex report_mu;  // held while reporting, so close() can wait out a report in progress
  bool closed = false;   // under report_mu and mu

  std::mutex mu;
  std::condition_variable watch_cv;  // wakes the watch at close
  std::thread watch;
  std::atomic<int64_t> last_received_ms{0};
  GstElement* ice_source =
      nullptr;                  // the ICE agent's source (one: everything is bundled), under mu
  bool quiet = false;           // the link is up but nothing arrives (see kQuietMs)
  bool socket_widened = false;  // see widen_socket_buffer()
  std::map<int, std::unique_ptr<Channel>> channels;
  int next_channel = 1;
  std::deque<Queued> queue;
  size_t queued_bytes = 0;  // what the queue costs (see cost())
  bool data_reported = false;
  // Messages on a stream whose channel webrtcbin has not announced yet (it does so from its own
  // thread, after the message that opened the channel), within kEarlyLimit.
  std::deque<sctp::Received> early;
  size_t early_bytes = 0;
  GstElement* sctp_decoder = nullptr;  // the program's own decoder, once webrtcbin made it
  size_t remote_max_message = kDefaultMaxMessage;  // what the remote takes in one message
  bool restart_ice = false;                        // the next offer carries fresh ICE credentials
  std::string fresh_ufrag, fresh_pwd;  // those credentials, until a description applies them
  std::string ice_ufrag, ice_pwd;      // renewed credentials in use (webrtcbin keeps its first)
  std::string remote_ufrag;            // of the last remote description
  bool remote_restarted = false;       // the remote restarted ICE: the answer renews ours too

  ~Core() {
    close();
    for (auto& [id, ch] : channels) g_object_unref(ch->object);
    if (ice_source) gst_object_unref(ice_source);
    if (sctp_decoder) gst_object_unref(sctp_decoder);
    if (pipeline) gst_object_unref(pipeline);
  }

  void report(std::string_view event, Json payload) {
    std::lock_guard lock(report_mu);
    if (closed || !sink) return;
    sink(event, std::move(payload));
  }

  void report_state() {
    GObject* w = G_OBJECT(webrtc);
    std::string connection = property_nick(w, "connection-state");
    std::string ice = property_nick(w, "ice-connection-state");
    bool silent = false;
    {
      std::lock_guard lock(mu);
      silent = quiet;
    }
    if (silent && link_up(ice)) {
      ice = "disconnected";
      if (connection == "connected") connection = "disconnected";
    }
    report("state", {{"connectionState", connection},
                     {"iceConnectionState", ice},
                     {"iceGatheringState", property_nick(w, "ice-gathering-state")},
                     {"signalingState", property_nick(w, "signaling-state")}});
  }

  Channel* add_channel(GObject* object) {
    auto ch = std::make_unique<Channel>();
    ch->core = this;
    ch->object = object;
    gboolean ordered = TRUE;
    gint sid = -1;
    g_object_get(object, "ordered", &ordered, "id", &sid, nullptr);
    ch->ordered = ordered;
    ch->sid = sid;
    g_object_set(object, "buffered-amount-low-threshold", kBufferedLowThreshold, nullptr);
    Channel* raw = ch.get();
    {
      std::lock_guard lock(mu);
      if (closed) {
        g_object_unref(object);
        return nullptr;
      }
      raw->id = next_channel++;
      channels.emplace(raw->id, std::move(ch));
    }
    g_signal_connect(object, "on-open", G_CALLBACK(on_channel_state), raw);
    g_signal_connect(object, "on-close", G_CALLBACK(on_channel_state), raw);
    g_signal_connect(object, "on-error", G_CALLBACK(on_channel_error), raw);
    g_signal_connect(object, "on-message-data", G_CALLBACK(on_message_data), raw);
    g_signal_connect(object, "on-message-string", G_CALLBACK(on_message_string), raw);
    g_signal_connect(object, "on-buffered-amount-low", G_CALLBACK(on_buffered_low), raw);
    // A channel may open before its handlers were connected (one the other side opened, or one
    // opened on an association that is already up): then it is reported open here. A second
    // report of the same state changes nothing for the page.
    if (property_nick(object, "ready-state") == "open") report_channel(*raw);
    return raw;
  }

  static guint64 buffered(GObject* object) {
    guint64 amount = 0;
    g_object_get(object, "buffered-amount", &amount, nullptr);
    return amount;
  }

  void report_channel(Channel& ch, const char* error = nullptr) {
    Json payload = {{"channel", ch.id},
                    {"readyState", property_nick(ch.object, "ready-state")},
                    {"bufferedAmount", buffered(ch.object)}};
    if (error) payload["error"] = error;
    report("channel", std::move(payload));
  }

  // One message arrived. Kept until taken, within the receive limit: the oldest messages of
  // unordered channels go first (an unreliable channel may lose them); a message of an ordered
  // channel is never dropped from the middle, so that channel fails instead.
  void push(Channel& ch, bool text, std::vector<uint8_t> data) {
    bool report_data = false;
    bool fail = false;
    size_t size = cost(data.size());
    {
      std::lock_guard lock(mu);
      if (closed || ch.failed) return;
      ch.messages_received++;
      ch.bytes_received += data.size();
      for (auto it = queue.begin();
           queued_bytes + size > options.receive_limit && it != queue.end();) {
        if (!it->droppable) {
          ++it;
          continue;
        }
        queued_bytes -= cost(it->message.data.size());
        it = queue.erase(it);
      }
      if (queued_bytes + size > options.receive_limit) {
        if (!ch.ordered) return;  // alone too big for the limit: an unreliable loss
        ch.failed = fail = true;
      } else {
        queue.push_back({{ch.id, text, std::move(data)}, !ch.ordered});
        queued_bytes += size;
        report_data = !data_reported;
        data_reported = true;
      }
    }
    if (fail) {
      VLOG_WARN(kTarget, "data channel {} overflowed its receive buffer", ch.id);
      report("channel", {{"channel", ch.id},
                         {"readyState", "closed"},
                         {"bufferedAmount", 0},
                         {"error", "the receive buffer is full"}});
    }
    if (report_data) report("data", Json::object());
  }
  void push(Channel& ch, bool text, const uint8_t* data, size_t size) {
    push(ch, text, std::vector<uint8_t>(data, data + size));
  }

  // The channel on this SCTP stream. Ids come with the association, so those not known yet
  // are read again (outside the lock: webrtcbin guards them with its own).
  Channel* channel_on(uint16_t stream) {
    std::vector<Channel*> unknown;
    {
      std::lock_guard lock(mu);
      for (auto& [id, ch] : channels) {
        if (ch->sid == stream) return ch.get();
        if (ch->sid < 0) unknown.push_back(ch.get());
      }
    }
    Channel* found = nullptr;
    for (Channel* ch : unknown) {
      gint sid = -1;
      g_object_get(ch->object, "id", &sid, nullptr);
      if (sid < 0) continue;
      std::lock_guard lock(mu);
      ch->sid = sid;
      if (sid == stream) found = ch;
    }
    return found;
  }

  // A whole message from the program's own SCTP decoder (on its reading thread).
  void deliver(sctp::Received m) {
    bool text = m.ppid == sctp::kPpidString || m.ppid == sctp::kPpidStringEmpty;
    bool binary = m.ppid == sctp::kPpidBinary || m.ppid == sctp::kPpidBinaryEmpty;
    if (!text && !binary) {
      VLOG_WARN(kTarget, "data channel stream {}: a message of payload type {} was dropped",
                m.stream, m.ppid);
      return;
    }
    if (m.ppid == sctp::kPpidStringEmpty || m.ppid == sctp::kPpidBinaryEmpty) m.data.clear();
    Channel* ch = channel_on(m.stream);
    if (!ch) {
      hold_early(std::move(m));
      return;
    }
    release_early(*ch);
    push(*ch, text, std::move(m.data));
  }

  void hold_early(sctp::Received m) {
    std::lock_guard lock(mu);
    if (closed) return;
    if (early_bytes + cost(m.data.size()) > kEarlyLimit) {
      VLOG_WARN(kTarget, "data channel stream {}: a message for no known channel was dropped",
                m.stream);
      return;
    }
    early_bytes += cost(m.data.size());
    early.push_back(std::move(m));
  }

  // The messages that came before the channel was known, in their order.
  void release_early(Channel& ch) {
    std::vector<sctp::Received> mine;
    {
      std::lock_guard lock(mu);
      if (early.empty() || ch.sid < 0) return;
      for (auto it = early.begin(); it != early.end();) {
        if (it->stream != ch.sid) {
          ++it;
          continue;
        }
        early_bytes -= cost(it->data.size());
        mine.push_back(std::move(*it));
        it = early.erase(it);
      }
    }
    for (auto& m : mine) {
      bool text = m.ppid == sctp::kPpidString || m.ppid == sctp::kPpidStringEmpty;
      push(ch, text, std::move(m.data));
    }
  }

  static void on_channel_state(GObject*, gpointer data) {
    auto* ch = static_cast<Channel*>(data);
    ch->core->report_channel(*ch);
  }
  static void on_channel_error(GObject*, GError* error, gpointer data) {
    auto* ch = static_cast<Channel*>(data);
    ch->core->report_channel(*ch, error && error->message ? error->message : "data channel error");
  }
  static void on_message_data(GObject*, GBytes* bytes, gpointer data) {
    auto* ch = static_cast<Channel*>(data);
    gsize size = 0;
    const void* p = bytes ? g_bytes_get_data(bytes, &size) : nullptr;
    ch->core->push(*ch, false, static_cast<const uint8_t*>(p), p ? size : 0);
  }
  static void on_message_string(GObject*, const char* text, gpointer data) {
    auto* ch = static_cast<Channel*>(data);
    const char* t = text ? text : "";
    ch->core->push(*ch, true, reinterpret_cast<const uint8_t*>(t), std::strlen(t));
  }
  static void on_buffered_low(GObject* object, gpointer data) {
    auto* ch = static_cast<Channel*>(data);
    ch->core->report("buffered", {{"channel", ch->id}, {"bufferedAmount", buffered(object)}});
  }

  static void on_state(GObject*, GParamSpec*, gpointer data) {
    static_cast<Core*>(data)->report_state();
  }

  std::string mid_of(unsigned mline, const char* property) {
    VelmaroSessionDescription* desc = nullptr;
    g_object_get(webrtc, property, &desc, nullptr);
    std::string mid;
    if (desc && desc->sdp && mline < gst_sdp_message_medias_len(desc->sdp)) {
      const char* m =
          gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(desc->sdp, mline), "mid");
      if (m) mid = m;
    }
    if (desc) gst_webrtc_session_description_free(desc);
    return mid;
  }

  std::optional<unsigned> mline_of(const std::string& mid) {
    VelmaroSessionDescription* desc = nullptr;
    g_object_get(webrtc, "remote-description", &desc, nullptr);
    std::optional<unsigned> found;
    if (desc && desc->sdp) {
      for (unsigned i = 0; i < gst_sdp_message_medias_len(desc->sdp); ++i) {
        const char* m =
            gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(desc->sdp, i), "mid");
        if (m && mid == m) {
          found = i;
          break;
        }
      }
    }
    if (desc) gst_webrtc_session_description_free(desc);
    return found;
  }

  static void on_ice_candidate(GstElement*, guint mline, const char* candidate, gpointer data) {
    auto* core = static_cast<Core*>(data);
    std::string text = candidate ? candidate : "";
    if (text.rfind("a=", 0) == 0) text = text.substr(2);
    core->report("candidate", {{"candidate", text},
                               {"sdpMid", core->mid_of(mline, "local-description")},
                               {"sdpMLineIndex", mline}});
  }

  static void on_gathering(GObject* object, GParamSpec*, gpointer data) {
    auto* core = static_cast<Core*>(data);
    core->report_state();
    if (property_nick(object, "ice-gathering-state") == "complete")
      core->report("candidate",
                   {{"candidate", ""}, {"sdpMid", nullptr}, {"sdpMLineIndex", nullptr}});
  }

  static void on_data_channel(GstElement*, GObject* object, gpointer data) {
    auto* core = static_cast<Core*>(data);
    g_object_ref(object);
    Channel* ch = core->add_channel(object);
    if (!ch) return;
    char* label = nullptr;
    g_object_get(object, "label", &label, nullptr);
    core->report("datachannel",
                 {{"channel", ch->id}, {"label", label ? label : ""}, {"ordered", ch->ordered}});
    g_free(label);
    core->release_early(*ch);
  }

  // Media the other side sends is not shown (the picture comes over a data channel), but every
  // pad must lead somewhere or the stream stops with an error.
  static void on_pad_added(GstElement*, GstPad* pad, gpointer data) {
    auto* core = static_cast<Core*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) return;
    g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(core->pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkpad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkpad);
    gst_object_unref(sinkpad);
  }

  // Every packet that reaches the ICE agent's source counts as a sign of life. The program's
  // own SCTP decoder hands the channels' messages over directly.
  static void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer data) {
    auto* core = static_cast<Core*>(data);
    if (sctp::is_own_decoder(element)) {
      {
        std::lock_guard lock(core->mu);
        if (core->sctp_decoder) return;
        core->sctp_decoder = GST_ELEMENT(gst_object_ref(element));
      }
      sctp::set_tap(element, [core](sctp::Received m) { core->deliver(std::move(m)); });
      return;
    }
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "nicesrc") != 0) return;
    {
      std::lock_guard lock(core->mu);
      if (!core->ice_source) core->ice_source = GST_ELEMENT(gst_object_ref(element));
    }
    GstPad* pad = gst_element_get_static_pad(element, "src");
    if (!pad) return;
    gst_pad_add_probe(
        pad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
          static_cast<Core*>(data)->last_received_ms.store(now_ms());
          return GST_PAD_PROBE_OK;
        },
        data, nullptr);
    gst_object_unref(pad);
  }

  // Turns an established link that has gone quiet into "disconnected" and back.
  void watch_link() {
    std::unique_lock lock(mu);
    while (!closed) {
      watch_cv.wait_for(lock, kWatchEvery, [&] { return closed; });
      if (closed) break;
      int64_t last = last_received_ms.load();
      if (last == 0) continue;
      lock.unlock();
      bool up = link_up(property_nick(G_OBJECT(webrtc), "ice-connection-state"));
      if (up) widen_socket_buffer();
      lock.lock();
      bool now_quiet = up && now_ms() - last > kQuietMs;
      if (now_quiet == quiet || closed) continue;
      quiet = now_quiet;
      lock.unlock();
      report_state();
      lock.lock();
    }
  }

  // The socket the link runs on takes a burst as large as the system lets it (a key frame of
  // the unreliable video channel comes as one; a datagram the socket has no room for loses the
  // frame). The ICE library leaves it at the system's default, half what may be asked for.
  void widen_socket_buffer() {
    GstElement* source = nullptr;
    {
      std::lock_guard lock(mu);
      if (socket_widened || !ice_source) return;
      source = GST_ELEMENT(gst_object_ref(ice_source));
    }
    GObject* agent = nullptr;
    guint stream = 0, component = 0;
    g_object_get(source, "agent", &agent, "stream", &stream, "component", &component, nullptr);
    gst_object_unref(source);
    if (!agent) return;
    GSocket* socket = nice_agent_get_selected_socket(agent, stream, component);
    g_object_unref(agent);
    if (!socket) return;
    GError* error = nullptr;
    if (!g_socket_set_option(socket, SOL_SOCKET, SO_RCVBUF, kSocketReceiveBuffer, &error)) {
      VLOG_WARN(kTarget, "the link's socket keeps its receive buffer: {}",
                error ? error->message : "refused");
      g_clear_error(&error);
    }
    g_object_unref(socket);
    std::lock_guard lock(mu);
    socket_widened = true;
  }

  // Nobody runs a loop for the bus: its messages are looked at as they are posted and dropped,
  // so they never pile up.
  static GstBusSyncReply on_bus(GstBus*, GstMessage* message, gpointer) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      VLOG_WARN(kTarget, "peer connection pipeline: {}", error ? error->message : "error");
      g_clear_error(&error);
    }
    return GST_BUS_DROP;
  }

  // Stops the pipeline; the objects stay until the last holder of the peer lets go, so a call
  // racing with the close meets a stopped element, never a freed one.
  void close() {
    std::vector<Channel*> open;
    {
      std::scoped_lock lock(report_mu, mu);
      if (closed) return;
      closed = true;
      queue.clear();
      queued_bytes = 0;
      early.clear();
      early_bytes = 0;
      for (auto& [id, ch] : channels) open.push_back(ch.get());
    }
    watch_cv.notify_all();
    if (watch.joinable()) watch.join();
    if (!pipeline) return;
    for (Channel* ch : open) {
      g_signal_handlers_disconnect_by_data(ch->object, ch);
      g_signal_emit_by_name(ch->object, "close");
    }
    g_signal_handlers_disconnect_by_data(webrtc, this);
    g_signal_handlers_disconnect_by_data(pipeline, this);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstElement* decoder = nullptr;
    {
      std::lock_guard lock(mu);
      decoder = sctp_decoder;
    }
    if (decoder) sctp::set_tap(decoder, nullptr);
    g_live.fetch_sub(1);
  }

  // What webrtcbin leaves out for a connection of data channels only: the transport with its
  // selected candidate pair and both candidates' types (from the ICE agent), and each data
  // channel's counts.
  void add_link_stats(Json& out) {
    GstElement* source = nullptr;
    GstElement* decoder = nullptr;
    std::vector<Json> channel_stats;
    {
      std::lock_guard lock(mu);
      if (ice_source) source = GST_ELEMENT(gst_object_ref(ice_source));
      if (sctp_decoder) decoder = GST_ELEMENT(gst_object_ref(sctp_decoder));
      for (auto& [id, ch] : channels) {
        channel_stats.push_back({{"id", "data-channel-" + std::to_string(id)},
                                 {"type", "data-channel"},
                                 {"dataChannelIdentifier", id},
                                 {"messagesReceived", ch->messages_received},
                                 {"bytesReceived", ch->bytes_received},
                                 {"messagesSent", ch->messages_sent},
                                 {"bytesSent", ch->bytes_sent}});
      }
    }
    for (auto& c : channel_stats) out.push_back(std::move(c));
    // The link's round-trip time as the association measures it (seconds, as the web platform
    // gives it).
    std::optional<double> rtt_ms;
    if (decoder) {
      rtt_ms = sctp::round_trip_ms(decoder);
      gst_object_unref(decoder);
    }
    if (!source) return;
    GObject* agent = nullptr;
    guint stream = 0, component = 0;
    g_object_get(source, "agent", &agent, "stream", &stream, "component", &component, nullptr);
    gst_object_unref(source);
    if (!agent) return;
    VelmaroNiceCandidateHead *local = nullptr, *remote = nullptr;
    auto type_name = [](const VelmaroNiceCandidateHead* c) {
      const char* name = nice_candidate_type_to_string(c->type);
      return std::string(name ? name : "");
    };
    if (nice_agent_get_selected_pair(agent, stream, component, &local, &remote) && local &&
        remote) {
      out.push_back({{"id", "ice-transport"},
                     {"type", "transport"},
                     {"selectedCandidatePairId", "ice-pair"}});
      Json pair = {{"id", "ice-pair"},
                   {"type", "candidate-pair"},
                   {"localCandidateId", "ice-local"},
                   {"remoteCandidateId", "ice-remote"},
                   {"state", "succeeded"},
                   {"nominated", true}};
      if (rtt_ms) pair["currentRoundTripTime"] = *rtt_ms / 1000.0;
      out.push_back(std::move(pair));
      out.push_back(
          {{"id", "ice-local"}, {"type", "local-candidate"}, {"candidateType", type_name(local)}});
      out.push_back({{"id", "ice-remote"},
                     {"type", "remote-candidate"},
                     {"candidateType", type_name(remote)}});
    }
    g_object_unref(agent);
  }

  bool is_closed() {
    std::lock_guard lock(mu);
    return closed;
  }

  Expected<Channel*> channel(int id) {
    std::lock_guard lock(mu);
    if (closed) return failure("the peer connection is closed");
    auto it = channels.find(id);
    if (it == channels.end()) return failure("no such data channel");
    return it->second.get();
  }

  Expected<void> set_description(const char* signal, const std::string& type,
                                 const std::string& sdp) {
    if (is_closed()) return failure("the peer connection is closed");
    auto t = sdp_type(type);
    if (!t) return failure("invalid description type: " + type);
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()),
                                     static_cast<guint>(sdp.size()), message) != GST_SDP_OK ||
        (*t != kVelmaroSdpRollback && gst_sdp_message_medias_len(message) == 0)) {
      gst_sdp_message_free(message);
      return failure("invalid session description");
    }
    VelmaroSessionDescription* desc = gst_webrtc_session_description_new(*t, message);
    PromiseWait wait;
    g_signal_emit_by_name(webrtc, signal, desc, wait.promise());
    gst_webrtc_session_description_free(desc);
    auto reply = wait.wait(signal);
    if (!reply) return failure(reply.error());
    StructurePtr hold(*reply);
    if (*t != kVelmaroSdpRollback)
      applied(std::strcmp(signal, "set-remote-description") == 0, *t, sdp);
    return {};
  }

  // What the peer keeps of a description that took effect: the remote's maximum message size
  // and ICE credentials (new ones in an offer mean the remote restarted ICE), and whether ours
  // were renewed.
  void applied(bool remote, int type, const std::string& sdp) {
    std::lock_guard lock(mu);
    auto ufrag = sdp_ice_ufrag(sdp);
    if (!remote) {
      if (!fresh_ufrag.empty() && ufrag == fresh_ufrag) {
        ice_ufrag = std::exchange(fresh_ufrag, "");
        ice_pwd = std::exchange(fresh_pwd, "");
        restart_ice = remote_restarted = false;
      }
      return;
    }
    auto most = sdp_max_message_size(sdp);
    if (!most) {
      remote_max_message = kDefaultMaxMessage;
    } else {
      uint64_t cap = sctp::kMaxMessageSize;  // what this side sends in one message at most
      remote_max_message = static_cast<size_t>(*most == 0 ? cap : std::min(*most, cap));
    }
    if (ufrag) {
      if (type == kVelmaroSdpOffer && !remote_ufrag.empty() && *ufrag != remote_ufrag)
        remote_restarted = true;
      remote_ufrag = *ufrag;
    }
  }

  // An offer or answer as the page gets it: with the maximum message size this side takes, and
  // fresh ICE credentials after an ICE restart, kept from then on (this webrtcbin makes none
  // itself; it applies those of the description set).
  std::string finish_description(bool offer, std::string sdp) {
    if (own_sctp_elements()) sdp = sdp_with_max_message_size(sdp, sctp::kMaxMessageSize);
    std::lock_guard lock(mu);
    if (!sdp_ice_ufrag(sdp)) return sdp;
    if (!(offer ? restart_ice : remote_restarted))
      return ice_ufrag.empty() ? sdp : sdp_with_ice_credentials(sdp, ice_ufrag, ice_pwd);
    if (fresh_ufrag.empty()) {
      static constexpr std::string_view kIceChars =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::random_device random;
      auto make = [&](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += kIceChars[random() % kIceChars.size()];
        return out;
      };
      fresh_ufrag = make(16);
      fresh_pwd = make(32);
    }
    return sdp_with_ice_credentials(sdp, fresh_ufrag, fresh_pwd);
  }

  Expected<std::string> create(const char* signal, const char* field) {
    if (is_closed()) return failure("the peer connection is closed");
    PromiseWait wait;
    g_signal_emit_by_name(webrtc, signal, nullptr, wait.promise());
    auto reply = wait.wait(signal);
    if (!reply) return failure(reply.error());
    StructurePtr hold(*reply);
    const GValue* v = hold ? gst_structure_get_value(hold.get(), field) : nullptr;
    auto* desc = v && G_VALUE_HOLDS_BOXED(v)
                     ? static_cast<VelmaroSessionDescription*>(g_value_get_boxed(v))
                     : nullptr;
    if (!desc || !desc->sdp) return failure(std::string(signal) + ": no description");
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    std::string out = text ? text : "";
    g_free(text);
    return finish_description(std::strcmp(signal, "create-offer") == 0, std::move(out));
  }
};

Expected<std::unique_ptr<Peer>> Peer::create(PeerOptions options, EventSink sink) {
  if (!peer_supported()) return failure("the peer connection elements are not installed");
  auto core = std::make_shared<Core>();
  core->options = std::move(options);
  core->sink = std::move(sink);

  GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!webrtc) return failure("the peer connection element could not be made");
  core->pipeline = gst_pipeline_new(nullptr);
  core->webrtc = webrtc;
  gst_bin_add(GST_BIN(core->pipeline), webrtc);
  g_live.fetch_add(1);
  GstBus* bus = gst_element_get_bus(core->pipeline);
  gst_bus_set_sync_handler(bus, Core::on_bus, nullptr, nullptr);
  gst_object_unref(bus);

  gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
  bool have_stun = false;
  for (const auto& server : core->options.ice_servers) {
    for (const auto& url : server.urls) {
      auto uri = server_uri(url, server);
      if (!uri) return failure(uri.error());
      if (uri->rfind("stun://", 0) == 0) {
        if (!have_stun) g_object_set(webrtc, "stun-server", uri->c_str(), nullptr);
        have_stun = true;
      } else {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", uri->c_str(), &added);
        if (!added) return failure("invalid ICE server address: " + url);
      }
    }
  }
  if (!core->options.local_addresses.empty()) {
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice) return failure("the ICE agent is missing");
    for (const auto& address : core->options.local_addresses) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
      if (!added) {
        g_object_unref(ice);
        return failure("invalid local address: " + address);
      }
    }
    g_object_unref(ice);
  }

  Core* raw = core.get();
  g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(Core::on_ice_candidate), raw);
  g_signal_connect(webrtc, "on-data-channel", G_CALLBACK(Core::on_data_channel), raw);
  g_signal_connect(webrtc, "pad-added", G_CALLBACK(Core::on_pad_added), raw);
  g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(Core::on_state), raw);
  g_signal_connect(webrtc, "notify::ice-connection-state", G_CALLBACK(Core::on_state), raw);
  g_signal_connect(webrtc, "notify::signaling-state", G_CALLBACK(Core::on_state), raw);
  g_signal_connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(Core::on_gathering), raw);
  g_signal_connect(core->pipeline, "deep-element-added", G_CALLBACK(Core::on_element_added), raw);

  if (gst_element_set_state(core->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return failure("the peer connection could not start");
  core->watch = std::thread([raw] { raw->watch_link(); });
  return std::unique_ptr<Peer>(new Peer(std::move(core)));
}

Peer::~Peer() {
  close();
}

void Peer::close() {
  core_->close();
}

Expected<void> Peer::add_transceiver(const std::string& kind, const std::string& direction) {
  if (kind != "video" && kind != "audio") return failure("invalid transceiver kind: " + kind);
  if (core_->is_closed()) return failure("the peer connection is closed");
  GSignalQuery query{};
  g_signal_query(g_signal_lookup("add-transceiver", G_OBJECT_TYPE(core_->webrtc)), &query);
  if (query.n_params < 1) return failure("transceivers are not supported");
  auto dir = enum_value(query.param_types[0], direction);
  if (!dir || direction == "none") return failure("invalid transceiver direction: " + direction);
  // What the offer proposes to receive; the other side picks one.
  const char* caps_text =
      kind == "video"
          ? "application/x-rtp,media=video,encoding-name=H264,payload=102,clock-rate=90000,"
            "packetization-mode=(string)1,profile-level-id=(string)42e01f;"
            "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000"
          : "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
            "encoding-params=(string)2";
  GstCaps* caps = gst_caps_from_string(caps_text);
  GObject* transceiver = nullptr;
  g_signal_emit_by_name(core_->webrtc, "add-transceiver", *dir, caps, &transceiver);
  gst_caps_unref(caps);
  if (!transceiver) return failure("the transceiver could not be added");
  g_object_unref(transceiver);
  return {};
}

Expected<int> Peer::create_channel(const ChannelOptions& options) {
  if (options.max_retransmits && options.max_packet_life_time)
    return failure("maxRetransmits and maxPacketLifeTime cannot both be set");
  GstStructure* opts = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN,
                                         options.ordered ? TRUE : FALSE, nullptr);
  if (options.max_retransmits)
    gst_structure_set(opts, "max-retransmits", G_TYPE_INT, *options.max_retransmits, nullptr);
  if (options.max_packet_life_time)
    gst_structure_set(opts, "max-packet-lifetime", G_TYPE_INT, *options.max_packet_life_time,
                      nullptr);
  if (core_->is_closed()) {
    gst_structure_free(opts);
    return failure("the peer connection is closed");
  }
  GObject* channel = nullptr;
  g_signal_emit_by_name(core_->webrtc, "create-data-channel", options.label.c_str(), opts,
                        &channel);
  gst_structure_free(opts);
  if (!channel) return failure("the data channel could not be created");
  Core::Channel* ch = core_->add_channel(channel);
  if (!ch) return failure("the peer connection is closed");
  return ch->id;
}

Expected<std::string> Peer::create_offer() {
  return core_->create("create-offer", "offer");
}

Expected<std::string> Peer::create_answer() {
  return core_->create("create-answer", "answer");
}

Expected<void> Peer::set_local_description(const std::string& type, const std::string& sdp) {
  return core_->set_description("set-local-description", type, sdp);
}

Expected<void> Peer::set_remote_description(const std::string& type, const std::string& sdp) {
  return core_->set_description("set-remote-description", type, sdp);
}

Expected<void> Peer::add_ice_candidate(const std::string& candidate,
                                       const std::optional<std::string>& mid,
                                       std::optional<unsigned> mline) {
  if (core_->is_closed()) return failure("the peer connection is closed");
  if (candidate.empty()) return {};  // the end of the candidates: nothing to add
  if (candidate.find_first_of("\r\n") != std::string::npos) return failure("invalid candidate");
  if (!mline && mid) mline = core_->mline_of(*mid);
  if (!mline) return failure("the candidate names no media section of the remote description");
  std::string text = candidate.rfind("a=", 0) == 0 ? candidate.substr(2) : candidate;
  g_signal_emit_by_name(core_->webrtc, "add-ice-candidate", *mline, text.c_str());
  return {};
}

// The next offer carries fresh ICE credentials (see finish_description); once the new
// descriptions are applied, the checks run on them. Until then the checks go on as they were,
// so a link that comes back heals either way.
void Peer::restart_ice() {
  std::lock_guard lock(core_->mu);
  core_->restart_ice = true;
}

Expected<Json> Peer::stats() {
  if (core_->is_closed()) return failure("the peer connection is closed");
  PromiseWait wait;
  g_signal_emit_by_name(core_->webrtc, "get-stats", nullptr, wait.promise());
  auto reply = wait.wait("get-stats");
  if (!reply) return failure(reply.error());
  StructurePtr hold(*reply);
  Json out = Json::array();
  if (!hold) return out;
  int n = gst_structure_n_fields(hold.get());
  for (int i = 0; i < n; ++i) {
    const GValue* v =
        gst_structure_get_value(hold.get(), gst_structure_nth_field_name(hold.get(), i));
    if (!v || G_VALUE_TYPE(v) != GST_TYPE_STRUCTURE) continue;
    Json record = structure_json(gst_value_get_structure(v));
    if (record.contains("id") && record.contains("type")) out.push_back(std::move(record));
  }
  core_->add_link_stats(out);
  return out;
}

Expected<uint64_t> Peer::send(int channel, bool text, std::span<const uint8_t> data) {
  auto ch = core_->channel(channel);
  if (!ch) return failure(ch.error());
  GObject* object = (*ch)->object;
  if (property_nick(object, "ready-state") != "open")
    return failure("the data channel is not open");
  guint64 before = Core::buffered(object);
  {
    std::lock_guard lock(core_->mu);
    if (data.size() > core_->remote_max_message) return failure(kTooLarge);
  }
  if (before + data.size() > core_->options.send_limit)
    return failure("the data channel's send buffer is full");
  {
    std::lock_guard lock(core_->mu);
    (*ch)->messages_sent++;
    (*ch)->bytes_sent += data.size();
  }
  if (!own_sctp_elements()) {
    // GStreamer's own elements: a text goes as a C string, as far as its first zero byte.
    if (text) {
      std::string s(reinterpret_cast<const char*>(data.data()), data.size());
      g_signal_emit_by_name(object, "send-string", s.c_str());
    } else {
      GBytes* bytes = g_bytes_new(data.data(), data.size());
      g_signal_emit_by_name(object, "send-data", bytes);
      g_bytes_unref(bytes);
    }
    return Core::buffered(object);
  }
  // The program's elements: a text goes whole through the data signal, marked as text; an empty
  // message as an empty buffer, which the encoder sends in the empty-message form.
  if (text && data.empty()) {
    g_signal_emit_by_name(object, "send-string", "");
  } else {
    GBytes* bytes = text           ? sctp::text_bytes(data)
                    : data.empty() ? g_bytes_new_static("", 0)
                                   : g_bytes_new(data.data(), data.size());
    g_signal_emit_by_name(object, "send-data", bytes);
    g_bytes_unref(bytes);
  }
  return Core::buffered(object);
}

Expected<void> Peer::close_channel(int channel) {
  auto ch = core_->channel(channel);
  if (!ch) return failure(ch.error());
  g_signal_emit_by_name((*ch)->object, "close");
  return {};
}

uint64_t Peer::buffered_amount(int channel) {
  auto ch = core_->channel(channel);
  return ch ? Core::buffered((*ch)->object) : 0;
}

std::vector<Message> Peer::take(size_t max_bytes, bool& more) {
  std::lock_guard lock(core_->mu);
  std::vector<Message> out;
  size_t bytes = 0;
  while (!core_->queue.empty() && (out.empty() || bytes < max_bytes)) {
    auto& q = core_->queue.front();
    bytes += q.message.data.size();
    core_->queued_bytes -= Core::cost(q.message.data.size());
    out.push_back(std::move(q.message));
    core_->queue.pop_front();
  }
  more = !core_->queue.empty();
  if (!more) core_->data_reported = false;
  return out;
}

}  // namespace velmaro::webrtc
