#include "shell/dispatcher.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "common/pool.h"

namespace velmaro::shell {
namespace {

const std::unordered_map<std::string_view, const Command*>& index() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<std::string_view, const Command*>();
    for (auto part :
         {shell_commands(), fileviewer_commands(), git_commands(), ts_commands(), pty_commands(),
          gateway_commands(), engine_commands(), kline_commands(), webrtc_commands()})
      for (const Command& c : part) m->emplace(c.name, &c);
    return m;
  }();
  return *table;
}

Answer run_command(const Command& cmd, framework::AppHandle& app, const Payload& payload,
                   std::shared_ptr<framework::Window> window) {
  Args args(cmd.name, payload);
  Call call{cmd.name, args, app, std::move(window)};
  return cmd.run(call);
}

// Like the main thread's: deep recursion (parsers, tree walks) must fit.
constexpr size_t kCommandThreadStack = size_t{8} << 20;

// `link` tells whether `app` is still there: the program does not stop the commands when it
// exits, so a command's turn can come after the application has gone. Such a command is dropped
// unanswered (no page is left to answer) and never sees the application.
struct Job {
  const Command* cmd;
  framework::AppHandle* app;
  std::shared_ptr<framework::AppLink> link;
  Request request;
};

void run_job(Job& job) {
  job.request.respond(
      run_command(*job.cmd, *job.app, job.request.payload, std::move(job.request.window)));
}

// The synchronous commands' one queue and the one thread that drains it. `busy_` is true while
// a synchronous command runs anywhere (the command thread, or the main thread in dispatch()), so
// that no two ever overlap and none overtakes another.
class CommandQueue {
 public:
  CommandQueue() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kCommandThreadStack);
    pthread_t thread;
    int err = pthread_create(
        &thread, &attr, [](void* self) -> void* { static_cast<CommandQueue*>(self)->loop(); },
        this);
    pthread_attr_destroy(&attr);
    if (err != 0) {
      std::fprintf(stderr, "velmaro: cannot start the command thread (error %d)\n", err);
      std::abort();
    }
    pthread_detach(thread);
  }

  // A MainThread command when nothing is queued or running: runs it here, at once.
  bool try_run_now(Job& job) {
    {
      std::lock_guard lock(mu_);
      if (busy_ || !queue_.empty()) return false;
      busy_ = true;
    }
    run_job(job);
    bool waiting;
    {
      std::lock_guard lock(mu_);
      busy_ = false;
      waiting = !queue_.empty();
    }
    // The command thread sleeps on an empty queue; waking it for nothing would cost every call
    // a trip through the scheduler.
    if (waiting) cv_.notify_one();
    return true;
  }

  void push(Job job) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  [[noreturn]] void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return !busy_ && !queue_.empty(); });
      {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        run_in_turn(job);
      }
      lock.lock();
      busy_ = false;
    }
  }

  static void run_in_turn(Job& job) {
    if (job.link->ended()) return;  // see Job
    if (job.cmd->mode == Mode::MainThread)
      run_on_main_and_wait(job);
    else
      run_job(job);
  }

  // Once the loop has ended nothing runs this; the thread then waits until the process ends,
  // which is what it would do anyway. Once the application has gone it is not even handed over.
  static void run_on_main_and_wait(Job& job) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    bool handed = job.link->run_on_main([&job, done] {
      run_job(job);
      done->set_value();
    });
    if (handed) finished.wait();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  bool busy_ = false;
};

// Never destroyed: a command still waiting on a child process at exit must not hold the exit up.
CommandQueue& command_queue() {
  static CommandQueue* queue = new CommandQueue();
  return *queue;
}

// Tasks that share a key run one at a time, in the order they came, as tasks of the worker pool;
// tasks of other keys run beside them, so one that waits holds up its own key only.
class Lanes {
 public:
  void post(std::string key, std::function<void()> task) {
    {
      std::lock_guard lock(mu_);
      auto& lane = lanes_[key];
      lane.push_back(std::move(task));
      if (lane.size() > 1) return;  // the lane's runner takes it in turn
    }
    worker_pool().post([this, key = std::move(key)] { run(key); });
  }

 private:
  // A task stays at the front of its lane while it runs; the lane goes once it is empty.
  void run(const std::string& key) {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mu_);
        task = std::move(lanes_.at(key).front());
      }
      task();
      std::lock_guard lock(mu_);
      auto lane = lanes_.find(key);
      lane->second.pop_front();
      if (lane->second.empty()) {
        lanes_.erase(lane);
        return;
      }
    }
  }

  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::function<void()>>> lanes_;
};

Lanes& lanes() {
  static Lanes* lanes = new Lanes();
  return *lanes;
}

// The lane of a call ordered by an argument: the command and the argument's text value. None
// when the argument is not a text (its call is refused for that anyway).
std::optional<std::string> lane_of(const Command& cmd, const Payload& payload) {
  if (cmd.in_order_by.empty() || !payload.value.is_object()) return std::nullopt;
  auto it = payload.value.find(cmd.in_order_by);
  if (it == payload.value.end() || !it->is_string()) return std::nullopt;
  return std::string(cmd.name) + '\n' + it->get<std::string>();
}

}  // namespace

const Command* find_command(std::string_view name) {
  auto& m = index();
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

size_t command_count() {
  return index().size();
}

Answer unavailable(Call& c) {
  VELMARO_TRY_ARGS(c.args);
  return Answer::fail(std::string(c.name) + " is not available in this build");
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool invoke_handler(framework::AppHandle& app, Request request) {
  const Command* cmd = find_command(request.name);
  if (!cmd) return false;
  dispatch(*cmd, app, std::move(request));
  return true;
}

void dispatch(const Command& cmd, framework::AppHandle& app, Request request) {
  if (is_synchronous(cmd.mode)) {
    Job job{&cmd, &app, app.link(), std::move(request)};
    if (cmd.mode == Mode::MainThread && command_queue().try_run_now(job)) return;
    command_queue().push(std::move(job));
    return;
  }
  auto lane = lane_of(cmd, request.payload);
  auto task = [&cmd, &app, link = app.link(), req = std::move(request)]() mutable {
    if (link->ended()) return;  // as for the synchronous ones (Job)
    req.respond(run_command(cmd, app, req.payload, std::move(req.window)));
  };
  if (lane)
    lanes().post(std::move(*lane), std::move(task));
  else
    (cmd.mode == Mode::Blocking ? blocking_pool() : worker_pool()).post(std::move(task));
}

}  // namespace velmaro::shell
