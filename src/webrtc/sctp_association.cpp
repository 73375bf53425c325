#include "webrtc/sctp_association.h"

#include <arpa/inet.h>
#include <usrsctp.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/log.h"

namespace velmaro::webrtc::sctp {
namespace {

constexpr const char* kTarget = "quorvel_lib::webrtc";
// Room for several of the largest messages both ways: the receive window the remote sees, and
// what a sender may queue before it waits.
constexpr int kSocketBuffer = 1 << 20;
// Packets leave wrapped in DTLS, UDP and IP: this keeps them under the 1280 bytes every IPv6
// path carries.
constexpr uint32_t kPathMtu = 1200;
constexpr uint16_t kStreams = 1024;
constexpr auto kTick = std::chrono::milliseconds(10);
// How often the reading thread looks again without being woken (stream resets to retry).
constexpr auto kReadIdle = std::chrono::milliseconds(200);
constexpr size_t kReadPiece = 64 * 1024;
// Packets from the remote not yet read by the stack (see input()), and how many of them are
// kept before this side started.
constexpr size_t kIncomingLimit = 8u << 20;
constexpr size_t kEarlyPackets = 16;

// Everything process-wide: the stack's one-time start, the associations it may call back by
// address, the associations by their elements, and the timer thread while any association
// lives.
struct Registry {
  std::mutex mu;
  std::condition_variable calls_done;
  std::map<uintptr_t, Association*> by_token;
  std::map<std::pair<const void*, unsigned>, std::weak_ptr<Association>> by_key;
  uintptr_t next_token = 1;
  int live = 0;
  std::thread timer;
  bool timer_stop = false;
  std::condition_variable timer_cv;
};

Registry& registry() {
  static Registry* r = new Registry();  // outlives every association, never destroyed
  return *r;
}

void run_timers() {
  Registry& r = registry();
  auto last = std::chrono::steady_clock::now();
  std::unique_lock lock(r.mu);
  while (!r.timer_stop) {
    r.timer_cv.wait_for(lock, kTick, [&] { return r.timer_stop; });
    lock.unlock();
    auto now = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
    if (elapsed > 0) {
      usrsctp_handle_timers(static_cast<uint32_t>(elapsed));
      last += std::chrono::milliseconds(elapsed);
    }
    lock.lock();
  }
}

template <typename T>
bool set_option(struct socket* sock, int level, int name, const T& value, const char* what) {
  if (usrsctp_setsockopt(sock, level, name, &value, sizeof(value)) == 0) return true;
  VLOG_WARN(kTarget, "SCTP option {} was refused: {}", what, std::strerror(errno));
  return false;
}

sockaddr_conn address_of(uintptr_t token, uint16_t port) {
  sockaddr_conn a{};
  a.sconn_family = AF_CONN;
  a.sconn_port = htons(port);
  a.sconn_addr = reinterpret_cast<void*>(token);
  return a;
}

}  // namespace

int Association::live() {
  std::lock_guard lock(registry().mu);
  return registry().live;
}

std::shared_ptr<Association> Association::get(const void* owner, unsigned id) {
  Registry& r = registry();
  auto key = std::make_pair(owner, id);
  {
    std::lock_guard lock(r.mu);
    if (auto it = r.by_key.find(key); it != r.by_key.end())
      if (auto found = it->second.lock()) return found;
  }
  std::shared_ptr<Association> made(new Association());
  std::lock_guard lock(r.mu);
  if (auto it = r.by_key.find(key); it != r.by_key.end())
    if (auto found = it->second.lock()) return found;  // made meanwhile: this one goes unused
  r.by_key[key] = made;
  return made;
}

Association::Association() : read_buffer_(kReadPiece) {
  static const bool started = [] {
    usrsctp_init_nothreads(0, &Association::output, nullptr);
    // As browsers do: no explicit congestion notification, partial reliability on.
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    usrsctp_sysctl_set_sctp_pr_enable(1);
    return true;
  }();
  (void)started;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mu);
    token_ = r.next_token++;
    r.by_token[token_] = this;
    if (r.live++ == 0) {
      r.timer_stop = false;
      r.timer = std::thread(run_timers);
    }
  }
  usrsctp_register_address(reinterpret_cast<void*>(token_));
  sock_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, nullptr, nullptr, 0, nullptr);
  if (!sock_) {
    VLOG_WARN(kTarget, "the SCTP socket could not be made: {}", std::strerror(errno));
  } else {
    usrsctp_set_upcall(sock_, &Association::upcall, reinterpret_cast<void*>(token_));
    usrsctp_set_non_blocking(sock_, 1);
    // Closing aborts at once: nothing waits for unsent data of a peer that is going.
    set_option(sock_, SOL_SOCKET, SO_LINGER, linger{1, 0}, "SO_LINGER");
    set_option(sock_, SOL_SOCKET, SO_RCVBUF, kSocketBuffer, "SO_RCVBUF");
    set_option(sock_, SOL_SOCKET, SO_SNDBUF, kSocketBuffer, "SO_SNDBUF");
    set_option(sock_, IPPROTO_SCTP, SCTP_NODELAY, 1, "SCTP_NODELAY");
    set_option(sock_, IPPROTO_SCTP, SCTP_RECVRCVINFO, 1, "SCTP_RECVRCVINFO");
    // Every message this side takes comes out whole; only a larger one comes out in pieces (and
    // is dropped, see Gatherer). A message handed over in pieces holds up every later one of the
    // association until it ends, and when the remote abandons it (an unordered message of a
    // channel without retransmissions, a piece lost) the stack may never end it: the channel,
    // and every other one, would go silent for good.
    set_option(sock_, IPPROTO_SCTP, SCTP_PARTIAL_DELIVERY_POINT,
               static_cast<uint32_t>(kMaxMessageSize), "SCTP_PARTIAL_DELIVERY_POINT");
    set_option(sock_, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET,
               sctp_assoc_value{SCTP_ALL_ASSOC, SCTP_ENABLE_RESET_STREAM_REQ},
               "SCTP_ENABLE_STREAM_RESET");
    set_option(sock_, IPPROTO_SCTP, SCTP_INITMSG, sctp_initmsg{kStreams, kStreams, 0, 0},
               "SCTP_INITMSG");
    for (uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_PARTIAL_DELIVERY_EVENT, SCTP_STREAM_RESET_EVENT})
      set_option(sock_, IPPROTO_SCTP, SCTP_EVENT, sctp_event{SCTP_ALL_ASSOC, type, 1},
                 "SCTP_EVENT");
  }
  reader_thread_ = std::thread([this] { read_loop(); });
}

Association::~Association() {
  Registry& r = registry();
  {
    std::unique_lock lock(r.mu);
    r.by_token.erase(token_);
    r.calls_done.wait(lock, [&] { return calls_ == 0; });
  }
  {
    std::lock_guard lock(wake_mu_);
    closing_ = true;
  }
  wake_cv_.notify_all();
  room_cv_.notify_all();
  if (reader_thread_.joinable()) reader_thread_.join();
  if (sock_) {
    usrsctp_set_upcall(sock_, nullptr, nullptr);
    usrsctp_close(sock_);
  }
  usrsctp_deregister_address(reinterpret_cast<void*>(token_));
  std::thread timer;
  {
    std::lock_guard lock(r.mu);
    for (auto it = r.by_key.begin(); it != r.by_key.end();)
      it = it->second.expired() ? r.by_key.erase(it) : std::next(it);
    if (--r.live == 0) {
      r.timer_stop = true;
      timer = std::move(r.timer);
    }
  }
  r.timer_cv.notify_all();
  if (timer.joinable()) timer.join();
}

Association* Association::enter(void* address) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.by_token.find(reinterpret_cast<uintptr_t>(address));
  if (it == r.by_token.end()) return nullptr;
  it->second->calls_++;
  return it->second;
}

void Association::leave(Association* a) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (--a->calls_ == 0) r.calls_done.notify_all();
}

int Association::output(void* address, void* buffer, size_t length, uint8_t, uint8_t) {
  Association* a = enter(address);
  if (!a) return 0;
  {
    std::lock_guard lock(a->out_mu_);
    if (a->writer_) a->writer_->on_packet({static_cast<const uint8_t*>(buffer), length});
  }
  leave(a);
  return 0;
}

void Association::upcall(struct socket*, void* arg, int) {
  Association* a = enter(arg);
  if (!a) return;
  a->wake();
  leave(a);
}

void Association::wake() {
  {
    std::lock_guard lock(wake_mu_);
    readable_ = true;
    ++room_epoch_;
  }
  wake_cv_.notify_one();
  room_cv_.notify_all();
}

// Locks are taken in one order only: events_mu_ (a reader's call may close a stream), then
// mu_, then out_mu_ (the stack sends packets from inside most calls).
void Association::attach(Reader* reader) {
  {
    std::lock_guard events(events_mu_);
    reader_ = reader;
  }
  have_reader_ = true;
  std::lock_guard lock(mu_);
  start_if_ready();
}

void Association::detach(Reader* reader) {
  std::lock_guard events(events_mu_);
  if (reader_ == reader) reader_ = nullptr;
}

void Association::attach(Writer* writer) {
  {
    std::lock_guard events(events_mu_);
    writer_events_ = writer;
  }
  std::lock_guard out(out_mu_);
  writer_ = writer;
}

void Association::writer_ready() {
  have_writer_ = true;
  std::lock_guard lock(mu_);
  start_if_ready();
}

void Association::detach(Writer* writer) {
  {
    std::lock_guard events(events_mu_);
    if (writer_events_ == writer) writer_events_ = nullptr;
  }
  std::lock_guard out(out_mu_);
  if (writer_ == writer) writer_ = nullptr;
}

void Association::set_local_port(uint16_t port) {
  std::lock_guard lock(mu_);
  local_port_ = port;
  start_if_ready();
}

void Association::set_remote_port(uint16_t port) {
  std::lock_guard lock(mu_);
  remote_port_ = port;
  start_if_ready();
}

bool Association::started() {
  std::lock_guard lock(mu_);
  return started_;
}

void Association::start_if_ready() {
  if (started_ || !sock_ || local_port_ == 0 || remote_port_ == 0) return;
  if (!have_reader_ || !have_writer_) return;
  started_ = true;
  wake();  // packets that came before now go to the stack
  sockaddr_conn local = address_of(token_, local_port_);
  if (usrsctp_bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    VLOG_WARN(kTarget, "the SCTP port {} could not be bound: {}", local_port_,
              std::strerror(errno));
    return;
  }
  sockaddr_conn remote = address_of(token_, remote_port_);
  if (usrsctp_connect(sock_, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0 &&
      errno != EINPROGRESS) {
    VLOG_WARN(kTarget, "the SCTP association could not start: {}", std::strerror(errno));
    return;
  }
  sctp_paddrparams params{};
  std::memcpy(&params.spp_address, &remote, sizeof(remote));
  params.spp_flags = SPP_PMTUD_DISABLE;
  params.spp_pathmtu = kPathMtu;
  set_option(sock_, IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, params, "SCTP_PEER_ADDR_PARAMS");
}

// The packet waits for the reading thread: the thread that reads the network only decrypts and
// hands over, so it empties the socket as fast as a burst comes (a large message of an
// unreliable channel arrives as one burst, and a packet the socket has no room for loses the
// message).
void Association::input(std::span<const uint8_t> packet) {
  if (!sock_ || packet.empty()) return;
  {
    std::lock_guard lock(wake_mu_);
    if (closing_) return;
    if (incoming_bytes_ + packet.size() > kIncomingLimit) {
      if (++incoming_dropped_ <= 8 || incoming_dropped_ % 1000 == 0)
        VLOG_WARN(kTarget, "SCTP packets come faster than they are read: {} dropped so far",
                  incoming_dropped_);
      return;
    }
    incoming_bytes_ += packet.size();
    incoming_.emplace_back(packet.begin(), packet.end());
    readable_ = true;
  }
  wake_cv_.notify_one();
}

Association::Sent Association::send(const Outgoing& how, std::span<const uint8_t> data) {
  if (!sock_ || data.empty()) return Sent::kRefused;
  sctp_sendv_spa spa{};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = how.stream;
  spa.sendv_sndinfo.snd_ppid = htonl(how.ppid);
  spa.sendv_sndinfo.snd_flags = how.ordered ? 0 : SCTP_UNORDERED;
  if (how.reliability != SCTP_PR_SCTP_NONE) {
    spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
    spa.sendv_prinfo.pr_policy = static_cast<uint16_t>(how.reliability);
    spa.sendv_prinfo.pr_value = how.reliability_value;
  }
  ssize_t n = usrsctp_sendv(sock_, data.data(), data.size(), nullptr, 0, &spa, sizeof(spa),
                            SCTP_SENDV_SPA, 0);
  if (n < 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN) return Sent::kFull;
    VLOG_WARN(kTarget, "data channel stream {}: a message of {} bytes was not sent: {}", how.stream,
              data.size(), std::strerror(errno));
    return Sent::kRefused;
  }
  std::lock_guard lock(mu_);
  bytes_sent_[how.stream] += data.size();
  reset_out_.erase(how.stream);
  return Sent::kDone;
}

void Association::wait_for_room(int ms) {
  std::unique_lock lock(wake_mu_);
  uint64_t epoch = room_epoch_;
  room_cv_.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return closing_ || room_epoch_ != epoch; });
}

void Association::wake_writers() {
  {
    std::lock_guard lock(wake_mu_);
    ++room_epoch_;
  }
  room_cv_.notify_all();
}

void Association::reset_stream(uint16_t stream) {
  {
    std::lock_guard lock(mu_);
    if (reset_out_.count(stream)) return;
    pending_resets_.insert(stream);
  }
  try_resets();
}

void Association::try_resets() {
  std::lock_guard lock(mu_);
  if (pending_resets_.empty() || !established_ || !sock_) return;
  std::vector<uint8_t> raw(sizeof(sctp_reset_streams) + pending_resets_.size() * sizeof(uint16_t));
  auto* request = reinterpret_cast<sctp_reset_streams*>(raw.data());
  request->srs_assoc_id = SCTP_ALL_ASSOC;
  request->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  request->srs_number_streams = static_cast<uint16_t>(pending_resets_.size());
  size_t i = 0;
  for (uint16_t s : pending_resets_) request->srs_stream_list[i++] = s;
  // Refused while another reset is under way: tried again on the next notification or tick.
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, raw.data(),
                         static_cast<socklen_t>(raw.size())) != 0)
    return;
  reset_out_.insert(pending_resets_.begin(), pending_resets_.end());
  pending_resets_.clear();
}

std::optional<double> Association::round_trip_ms() {
  if (!established_ || !sock_) return std::nullopt;
  sctp_status status{};
  socklen_t size = sizeof(status);
  if (usrsctp_getsockopt(sock_, IPPROTO_SCTP, SCTP_STATUS, &status, &size) != 0)
    return std::nullopt;
  return static_cast<double>(status.sstat_primary.spinfo_srtt);
}

uint64_t Association::bytes_sent(uint16_t stream) {
  std::lock_guard lock(mu_);
  auto it = bytes_sent_.find(stream);
  return it == bytes_sent_.end() ? 0 : it->second;
}

void Association::set_established(bool up) {
  if (established_.exchange(up) == up) return;
  {
    std::lock_guard events(events_mu_);
    if (writer_events_) writer_events_->on_established(up);
  }
  if (up) try_resets();
}

void Association::read_loop() {
  std::unique_lock lock(wake_mu_);
  while (!closing_) {
    wake_cv_.wait_for(lock, kReadIdle, [&] { return readable_ || closing_; });
    if (closing_) break;
    readable_ = false;
    std::deque<std::vector<uint8_t>> packets;
    packets.swap(incoming_);
    incoming_bytes_ = 0;
    lock.unlock();
    if (!started()) {
      // Before this side starts, the stack would answer the remote's first packets with an
      // abort: they wait for the start (a few; later ones are sent again anyway).
      lock.lock();
      while (packets.size() > kEarlyPackets) packets.pop_front();
      incoming_.insert(incoming_.begin(), packets.begin(), packets.end());
      for (const auto& p : packets) incoming_bytes_ += p.size();
      lock.unlock();
      packets.clear();
    }
    for (const auto& p : packets)
      usrsctp_conninput(reinterpret_cast<void*>(token_), p.data(), p.size(), 0);
    drain();
    try_resets();
    lock.lock();
  }
}

void Association::drain() {
  if (!sock_) return;
  for (;;) {
    sctp_rcvinfo info{};
    socklen_t info_size = sizeof(info);
    unsigned info_type = SCTP_RECVV_NOINFO;
    sockaddr_conn from{};
    socklen_t from_size = sizeof(from);
    int flags = 0;
    ssize_t n = usrsctp_recvv(sock_, read_buffer_.data(), read_buffer_.size(),
                              reinterpret_cast<sockaddr*>(&from), &from_size, &info, &info_size,
                              &info_type, &flags);
    if (n <= 0) return;  // nothing more now (or the association ended)
    std::span<const uint8_t> bytes(read_buffer_.data(), static_cast<size_t>(n));
    if (flags & MSG_NOTIFICATION) {
      // Every notification this association asks for fits in one read.
      if (flags & MSG_EOR) handle_notification(bytes);
      continue;
    }
    if (info_type != SCTP_RECVV_RCVINFO) continue;
    auto message =
        gatherer_.piece(info.rcv_sid, info.rcv_tsn, ntohl(info.rcv_ppid), bytes, flags & MSG_EOR);
    if (!message) continue;
    std::lock_guard events(events_mu_);
    if (reader_) reader_->on_message(std::move(*message));
  }
}

void Association::handle_notification(std::span<const uint8_t> bytes) {
  auto n = read_notification(bytes);
  if (!n) {
    VLOG_WARN(kTarget, "an SCTP notification of {} bytes did not hold up; ignored", bytes.size());
    return;
  }
  switch (n->kind) {
    case Notification::kAssociation:
      set_established(n->up);
      break;
    case Notification::kPartialDeliveryAborted:
      gatherer_.abort(n->stream);
      break;
    case Notification::kStreamReset: {
      if (!n->incoming) {
        // Our side of these streams: a refusal is tried again.
        if (n->failed) {
          std::lock_guard lock(mu_);
          for (uint16_t s : n->streams) {
            reset_out_.erase(s);
            pending_resets_.insert(s);
          }
        }
        break;
      }
      if (n->failed) break;
      gatherer_.reset(n->streams);
      {
        std::lock_guard events(events_mu_);
        if (reader_)
          for (uint16_t s : n->streams) reader_->on_stream_reset(s);
      }
      // The remote closed its side: ours follows, which ends the channel both ways.
      for (uint16_t s : n->streams) reset_stream(s);
      break;
    }
    case Notification::kOther:
      break;
  }
}

}  // namespace velmaro::webrtc::sctp
