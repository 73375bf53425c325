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

PeerHost::PeerHost(std::shared_ptr<framework::Emitter> events, PeerOptions defaults)
    : events_(std::move(events)), defaults_(std::move(defaults)) {}

PeerHost::~PeerHost() {
  close_all();
}

Expected<int> PeerHost::create(const std::string& window, std::vector<IceServer> ice_servers) {
  int id = 0;
  {
    std::lock_guard lock(mu_);
    size_t held = 0;
    for (auto& [key, peer] : peers_) held += key.first == window ? 1 : 0;
    if (held >= kMaxPeersPerWindow)
      return failure("too many peer connections: close one before opening another");
    id = next_id_++;
  }
  PeerOptions options = defaults_;
  options.ice_servers = std::move(ice_servers);
  // The peer holds the emitter weakly: events of a peer that outlives the host go nowhere.
  std::weak_ptr<framework::Emitter> weak = events_;
  auto peer =
      Peer::create(std::move(options), [weak, window, id](std::string_view event, Json payload) {
        if (auto events = weak.lock()) {
          payload["peer"] = id;
          (void)events->emit_to(window, "rtc://" + std::string(event), payload);
        }
      });
  if (!peer) return failure(peer.error());
  std::lock_guard lock(mu_);
  peers_.emplace(std::make_pair(window, id), std::shared_ptr<Peer>(std::move(*peer)));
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

void PeerHost::close_window(const std::string& window) {
  std::vector<std::shared_ptr<Peer>> gone;
  {
    std::lock_guard lock(mu_);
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
