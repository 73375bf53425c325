#include "webrtc/host.h"

#include <cstdlib>
#include <cstring>

namespace velmaro::webrtc {

bool native_peer_switched_on() {
  const char* v = std::getenv("VELMARO_NATIVE_PEER");
  return !(v && std::strcmp(v, "0") == 0);
}

bool native_peer_enabled() {
  return native_peer_switched_on() && peer_supported();
}

PeerHost::PeerHost(std::shared_ptr<framework::Emitter> events, PeerOptions defaults, Factory make)
    : events_(std::move(events)), defaults_(std::move(defaults)), make_(std::move(make)) {}

PeerHost::~PeerHost() {
  close_all();
}

Expected<int> PeerHost::create(const std::string& window, std::vector<IceServer> ice_servers) {
  int id = 0;
  std::shared_ptr<std::atomic<uint64_t>> page;
  uint64_t born = 0;
  {
    std::lock_guard lock(mu_);
    Window& w = windows_[window];
    size_t held = w.making;
    for (auto& [key, peer] : peers_) held += key.first == window ? 1 : 0;
    if (held >= kMaxPeersPerWindow)
      return failure("too many peer connections: close one before opening another");
    w.making++;
    page = w.page;
    born = page->load();
    id = next_id_++;
  }
  PeerOptions options = defaults_;
  options.ice_servers = std::move(ice_servers);
  // The peer holds the emitter weakly: events of a peer that outlives the host go nowhere, and
  // those of a peer whose page went go nowhere either.
  std::weak_ptr<framework::Emitter> weak = events_;
  auto peer = make_(std::move(options),
                    [weak, window, id, page, born](std::string_view event, Json payload) {
                      if (page->load() != born) return;
                      if (auto events = weak.lock()) {
                        payload["peer"] = id;
                        (void)events->emit_to(window, "rtc://" + std::string(event), payload);
                      }
                    });
  std::unique_ptr<Peer> late;
  {
    std::lock_guard lock(mu_);
    windows_[window].making--;
    if (!peer) return failure(peer.error());
    if (page->load() == born)
      peers_.emplace(std::make_pair(window, id), std::shared_ptr<Peer>(std::move(*peer)));
    else
      late = std::move(*peer);
  }
  if (late) {
    late->close();
    return failure("the page that opened the peer connection is gone");
  }
  return id;
}

Expected<std::shared_ptr<Peer>> PeerHost::find(const std::string& window, int id) {
  std::lock_guard lock(mu_);
  auto it = peers_.find({window, id});
  if (it == peers_.end()) return failure("no such peer connection");
  return it->second;
}

void PeerHost::close(const std::string& window, int id) {
  std::shared_ptr<Peer> peer;
  {
    std::lock_guard lock(mu_);
    auto it = peers_.find({window, id});
    if (it == peers_.end()) return;
    peer = std::move(it->second);
    peers_.erase(it);
  }
  peer->close();
}

void PeerHost::page_gone(const std::string& window) {
  if (auto it = windows_.find(window); it != windows_.end()) it->second.page->fetch_add(1);
}

void PeerHost::close_window(const std::string& window) {
  std::vector<std::shared_ptr<Peer>> gone;
  {
    std::lock_guard lock(mu_);
    page_gone(window);
    for (auto it = peers_.begin(); it != peers_.end();) {
      if (it->first.first != window) {
        ++it;
        continue;
      }
      gone.push_back(std::move(it->second));
      it = peers_.erase(it);
    }
  }
  for (auto& p : gone) p->close();
}

void PeerHost::close_all() {
  std::map<std::pair<std::string, int>, std::shared_ptr<Peer>> gone;
  {
    std::lock_guard lock(mu_);
    for (auto& [window, w] : windows_) page_gone(window);
    gone.swap(peers_);
  }
  for (auto& [key, p] : gone) p->close();
}

size_t PeerHost::count() {
  std::lock_guard lock(mu_);
  return peers_.size();
}

std::vector<uint8_t> frame_messages(const std::vector<Message>& messages, bool more) {
  size_t size = 1;
  for (const auto& m : messages) size += 9 + m.data.size();
  std::vector<uint8_t> out;
  out.reserve(size);
  out.push_back(more ? 1 : 0);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const auto& m : messages) {
    u32(static_cast<uint32_t>(m.channel));
    out.push_back(m.text ? 1 : 0);
    u32(static_cast<uint32_t>(m.data.size()));
    out.insert(out.end(), m.data.begin(), m.data.end());
  }
  return out;
}

PeerHost& peer_host(framework::AppHandle& app) {
  // Lives as long as the process; the link lets no event through once the application is gone.
  static PeerHost* host = new PeerHost(app.link());
  return *host;
}

}  // namespace velmaro::webrtc
