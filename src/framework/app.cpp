#include "framework/app.h"

#include <thread>

namespace velmaro::framework {

namespace {
constexpr const char* kEnded = "the application has ended";
}

AppHandle::AppHandle() : link_(std::make_shared<AppLink>(this)) {}

Expected<void> AppHandle::emit_paced(std::string_view event, const Json& payload,
                                     std::function<void()> delivered) {
  Expected<void> sent = emit(event, payload);
  if (sent) run_on_main(std::move(delivered));
  return sent;
}

void AppHandle::cut_link() {
  link_->cut();
}

// A caller announces itself before it looks at the cut, and the cut is made before the callers
// are counted: one of the two always sees the other.
AppHandle* AppLink::acquire() {
  in_use_.fetch_add(1);
  if (!cut_.load()) return app_;
  in_use_.fetch_sub(1);
  return nullptr;
}

void AppLink::cut() {
  cut_.store(true);
  while (in_use_.load() != 0) std::this_thread::yield();
}

namespace {
// Counts a call as in progress for as long as it runs, however it ends.
struct InUse {
  std::atomic<int>& count;
  ~InUse() { count.fetch_sub(1); }
};
}  // namespace

Expected<void> AppLink::emit(std::string_view event, const Json& payload) {
  AppHandle* app = acquire();
  if (!app) return failure(kEnded);
  InUse guard{in_use_};
  return app->emit(event, payload);
}

Expected<void> AppLink::emit_to(std::string_view label, std::string_view event,
                                const Json& payload) {
  AppHandle* app = acquire();
  if (!app) return failure(kEnded);
  InUse guard{in_use_};
  return app->emit_to(label, event, payload);
}

Expected<void> AppLink::emit_paced(std::string_view event, const Json& payload,
                                   std::function<void()> delivered) {
  AppHandle* app = acquire();
  if (!app) return failure(kEnded);
  InUse guard{in_use_};
  return app->emit_paced(event, payload, std::move(delivered));
}

bool AppLink::run_on_main(std::function<void()> task) {
  AppHandle* app = acquire();
  if (!app) return false;
  InUse guard{in_use_};
  app->run_on_main(std::move(task));
  return true;
}

}  // namespace velmaro::framework
