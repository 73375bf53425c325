// The native peers of the program's pages: each belongs to one window, reports its events to
// that window only ("rtc://<event>", with the peer's id), and goes when the window's page loads
// anew or the window goes. A page may hold only a few peers at once.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.h"
#include "webrtc/peer.h"

namespace velmaro::webrtc {

// The switch that turns the native peer off (VELMARO_NATIVE_PEER=0), so pages meet a webview
// without one; also off when GStreamer's elements are missing.
bool native_peer_enabled();
// The switch alone, without starting GStreamer.
bool native_peer_switched_on();

class PeerHost {
 public:
  static constexpr size_t kMaxPeersPerWindow = 4;
  // Bytes one take answers at most (a message larger than this comes alone).
  static constexpr size_t kTakeBytes = 4u << 20;
  // How a peer is made (Peer::create; the tests may wait inside it).
  using Factory = std::function<Expected<std::unique_ptr<Peer>>(PeerOptions, EventSink)>;

  explicit PeerHost(std::shared_ptr<framework::Emitter> events, PeerOptions defaults = {},
                    Factory make = Peer::create);
  ~PeerHost();
  PeerHost(const PeerHost&) = delete;
  PeerHost& operator=(const PeerHost&) = delete;

  // A peer is counted against the window's limit from the start of its making; one whose page
  // went (close_window) meanwhile is closed at once, its events never reported.
  Expected<int> create(const std::string& window, std::vector<IceServer> ice_servers);
  // The window's peer with this id.
  Expected<std::shared_ptr<Peer>> find(const std::string& window, int id);
  void close(const std::string& window, int id);
  void close_window(const std::string& window);
  void close_all();
  size_t count();

 private:
  struct Window {
    size_t making = 0;  // peers being made
    // Goes up each time the window's page goes; a peer made for an older page is not kept.
    std::shared_ptr<std::atomic<uint64_t>> page = std::make_shared<std::atomic<uint64_t>>(0);
  };
  void page_gone(const std::string& window);  // under mu_

  std::shared_ptr<framework::Emitter> events_;
  PeerOptions defaults_;
  Factory make_;
  std::mutex mu_;
  int next_id_ = 1;
  std::map<std::pair<std::string, int>, std::shared_ptr<Peer>> peers_;
  std::map<std::string, Window> windows_;
};

// The messages of one take as the page reads them: one byte, 1 when more messages wait, then
// per message its channel (u32, little endian), its kind (u8: 0 binary, 1 text) and its length
// (u32, little endian) before its bytes.
std::vector<uint8_t> frame_messages(const std::vector<Message>& messages, bool more);

// The program's one host, made at first use.
PeerHost& peer_host(framework::AppHandle& app);

}  // namespace velmaro::webrtc
