// One SCTP association of the data channels, on the SCTP user-space stack, shared by the
// encoder and decoder elements of one webrtcbin. The encoder hands it messages and takes the
// packets it makes; the decoder hands it the remote's packets and takes whole messages.
//
// The stack runs without its network and timer threads (so it opens no sockets of any kind):
// one timer thread of the program serves every association, and each association hands the remote's
// packets to the stack and reads what arrived on a thread of its own, where it gathers the pieces
// of large messages and reports notifications.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "webrtc/sctp_gather.h"

struct socket;

namespace velmaro::webrtc::sctp {

struct Outgoing {
  uint16_t stream = 0;
  uint32_t ppid = kPpidBinary;
  bool ordered = true;
  int reliability = 0;  // VelmaroSctpReliability
  uint32_t reliability_value = 0;
};

// The decoder's side: called on the association's reading thread, one call at a time.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual void on_message(Received message) = 0;
  // The remote closed its side of the stream.
  virtual void on_stream_reset(uint16_t stream) = 0;
};

// The encoder's side. Packets come from any thread, one at a time; the association's state
// from its reading thread.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void on_packet(std::span<const uint8_t> packet) = 0;
  virtual void on_established(bool up) = 0;
};

class Association {
 public:
  // The association `id` of the elements inside `owner` (their webrtcbin), made on first use.
  static std::shared_ptr<Association> get(const void* owner, unsigned id);
  // Associations alive in the process.
  static int live();

  ~Association();
  Association(const Association&) = delete;
  Association& operator=(const Association&) = delete;

  // Reader and writer stay attached until detached; detaching waits out a call in progress.
  void attach(Reader* reader);
  void detach(Reader* reader);
  void attach(Writer* writer);
  void detach(Writer* writer);
  // The writer's packets can leave now.
  void writer_ready();
  // The association starts once both ports are known, the reader is attached and the writer
  // ready.
  void set_local_port(uint16_t port);
  void set_remote_port(uint16_t port);

  // A packet from the remote (the decoder's input), read on the association's thread.
  void input(std::span<const uint8_t> packet);

  enum class Sent { kDone, kFull, kRefused };
  // One whole message; kFull when the send buffer has no room for it now.
  Sent send(const Outgoing& how, std::span<const uint8_t> data);
  // Waits at most `ms` for room in the send buffer, or until wake_writers.
  void wait_for_room(int ms);
  void wake_writers();
  // Closes our side of the stream (a channel's end), now or once the stack can.
  void reset_stream(uint16_t stream);

  bool established() const { return established_; }
  // The smoothed round-trip time the association measured, once it is up.
  std::optional<double> round_trip_ms();
  uint64_t bytes_sent(uint16_t stream);

 private:
  Association();
  static int output(void* address, void* buffer, size_t length, uint8_t tos, uint8_t set_df);
  static void upcall(struct socket* sock, void* arg, int flags);
  // The association the stack calls by `address`, held until leave(); null when it is going.
  static Association* enter(void* address);
  static void leave(Association* association);
  void wake();
  void start_if_ready();  // under mu_
  bool started();
  void read_loop();
  void drain();
  void handle_notification(std::span<const uint8_t> bytes);
  void try_resets();
  void set_established(bool up);

  uintptr_t token_ = 0;  // the address the stack knows this association by
  struct socket* sock_ = nullptr;

  std::mutex mu_;  // ports, start, resets, counts
  uint16_t local_port_ = 0, remote_port_ = 0;
  bool started_ = false;
  std::set<uint16_t> pending_resets_;
  std::set<uint16_t> reset_out_;  // our side closed (until the stream carries a message again)
  std::map<uint16_t, uint64_t> bytes_sent_;

  std::mutex events_mu_;  // the reader and the writer for everything but packets
  Reader* reader_ = nullptr;
  Writer* writer_events_ = nullptr;
  std::mutex out_mu_;  // the writer for packets
  Writer* writer_ = nullptr;

  std::mutex wake_mu_;
  std::condition_variable wake_cv_;  // the reading thread
  std::condition_variable room_cv_;  // senders waiting for room
  bool readable_ = false;
  std::deque<std::vector<uint8_t>> incoming_;  // packets from the remote for the stack
  size_t incoming_bytes_ = 0;
  uint64_t incoming_dropped_ = 0;
  bool closing_ = false;
  uint64_t room_epoch_ = 0;
  int calls_ = 0;  // calls from the stack in progress (under the registry's lock)

  std::atomic<bool> have_reader_{false}, have_writer_{false};  // both attached once
  std::atomic<bool> established_{false};
  Gatherer gatherer_;                 // reading thread only
  std::vector<uint8_t> read_buffer_;  // reading thread only
  std::thread reader_thread_;
};

}  // namespace velmaro::webrtc::sctp
