// The process-wide output pump: merges what the sessions' readers read into few events. It waits
// 4 ms after the first chunk of a batch, then emits each session's bytes as "fv-pty-output"
// {id, data} events of at most 64 KiB (base64). A session's end travels through the same queue,
// so its "fv-pty-exit" {id, code} always follows its last output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/app.h"
#include "pty/flow.h"

namespace velmaro::pty {

inline constexpr auto kBatchWindow = std::chrono::milliseconds(4);
inline constexpr size_t kMaxEventBytes = 65536;
// A reader waits for room for one chunk before it reads, and then takes up to a burst of what
// the terminal holds, as far as the room goes, before handing it over in one piece.
inline constexpr size_t kReadChunk = 8192;
inline constexpr size_t kReadBurst = 65536;

// What a reader hands to the pump: output bytes, or the session's end.
struct PtyItem {
  std::string id;
  std::string bytes;
  std::shared_ptr<Flow> flow;  // counted down once the bytes have reached the page
  bool end = false;            // emit "fv-pty-exit" after the session's output
  std::optional<int64_t> code;
};

class OutputPump {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Events go out through `app->emit_paced`; the bytes of an event count as delivered once the
  // pages have run it: until then they wait in the webview's queue, which a flood would fill
  // without bound, and the page would stop answering.
  // Through the link, a pump that outlives the application sends nothing more.
  explicit OutputPump(std::shared_ptr<framework::AppLink> app,
                      Clock clock = std::chrono::steady_clock::now);

  // Queues an item; false once the pump has been closed.
  bool send(PtyItem item);
  // Ends `run` after the queued items have gone out.
  void close();

  // The pump thread's body: batches until closed.
  void run();
  // Collects and emits one batch; false when the pump is closed and nothing is queued.
  bool run_batch();

 private:
  // A session's part of the batch: its chunks as the reader handed them over, cut into events
  // and encoded straight from there rather than joined first.
  struct Pending {
    std::string id;
    std::vector<std::string> chunks;
    size_t size = 0;
    std::shared_ptr<Flow> flow;
    bool end = false;
    std::optional<int64_t> code;
  };
  void emit_output(const Pending& p);
  void collect(PtyItem item);  // under mu_
  void emit_batch();

  std::shared_ptr<framework::AppLink> app_;
  Clock clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<PtyItem> queue_;
  bool closed_ = false;
  // Set while a batch gathers: its end is fixed, so new chunks need not wake the pump thread.
  bool gathering_ = false;
  // The batch, owned by the thread in run_batch: sessions in the order their first chunk came.
  std::vector<Pending> batch_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace velmaro::pty
