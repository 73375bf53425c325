/*
 * Runs clipboard operations on the GTK main loop while the calling thread waits. Each operation
 * creates a Slot, posts a closure that shares it, and blocks in await until the closure, a GTK
 * callback or a timer settles it, or the wait runs out. The slot is held by shared_ptr because
 * late callbacks may still touch it after the caller has returned. Callers belong on a thread
 * other than the main loop's, since a blocked loop can't deliver the time-out.
 */
#include "fileviewer/clipboard_gtk.h"

#include <gtk/gtk.h>

#include <condition_variable>

namespace velmaro::fileviewer {
namespace {

// One operation's outcome, filled in once on the main loop and awaited by the caller.
template <class T>
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;

  void settle(T v) {
    std::lock_guard lock(mu);
    if (value) return;  // the first of answer and time-out wins
    value = std::move(v);
    cv.notify_all();
  }
  // Gives nullopt when the limit passes first. The predicate covers a value settled before the
  // wait began as well as spurious wake-ups.
  std::optional<T> await(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, limit, [&] { return value.has_value(); });
    return value;
  }
};

std::string no_display_text() {
  const char* name = g_getenv("DISPLAY");
  return std::string("Cannot open display: ") + (name ? name : "");
}

GtkClipboard* desktop_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

struct Offer {
  std::vector<ClipboardTarget> targets;
};

// `index` is the info number given to the target in offer(), which equals its position in the
// vector.
void provide(GtkClipboard*, GtkSelectionData* data, guint index, gpointer user) {
  auto* offer = static_cast<Offer*>(user);
  if (index >= offer->targets.size()) return;
  const std::string& bytes = offer->targets[index].bytes;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void release(GtkClipboard*, gpointer user) {
  delete static_cast<Offer*>(user);
}

class GtkClipboardBackend : public ClipboardBackend {
 public:
  GtkClipboardBackend(RunOnMain run, std::chrono::milliseconds owner_limit,
                      std::chrono::milliseconds main_limit)
      : run_(std::move(run)), owner_limit_(owner_limit), main_limit_(main_limit) {}

  Expected<void> offer(std::vector<ClipboardTarget> targets) override {
    auto slot = std::make_shared<Slot<Expected<void>>>();
    run_([slot, targets = std::move(targets)]() mutable {
      GtkClipboard* cb = desktop_clipboard();
      if (!cb) return slot->settle(failure(no_display_text()));
      // GTK keeps `offer` until the next owner takes over (then `release` deletes it).
      auto* offer = new Offer{std::move(targets)};
      std::vector<GtkTargetEntry> entries;
      for (guint i = 0; i < offer->targets.size(); ++i)
        entries.push_back({const_cast<gchar*>(offer->targets[i].mime.c_str()), 0, i});
      if (!gtk_clipboard_set_with_data(cb, entries.data(), static_cast<guint>(entries.size()),
                                       provide, release, offer)) {
        // GTK ignores both callbacks when the call fails, so `release` won't run and the object
        // has to be freed here.
        delete offer;
        return slot->settle(failure("the display refused the clipboard selection"));
      }
      // Storable: a clipboard manager may keep the list after the program ends.
      gtk_clipboard_set_can_store(cb, nullptr, 0);
      slot->settle({});
    });
    auto r = slot->await(main_limit_);
    // Giving up doesn't cancel the posted closure: it may still run later and take the clipboard.
    if (!r) return failure("the main loop did not answer");
    return *r;
  }

  Fetched fetch(const std::string& mime) override {
    auto slot = std::make_shared<Slot<Fetched>>();
    int limit_ms = static_cast<int>(owner_limit_.count());
    run_([slot, mime, limit_ms] {
      GtkClipboard* cb = desktop_clipboard();
      if (!cb) return slot->settle({Fetched::Kind::Failed, {}, no_display_text()});
      // Each callback owns one reference to the slot; a late answer finds it settled.
      gtk_clipboard_request_contents(
          cb, gdk_atom_intern(mime.c_str(), FALSE),
          [](GtkClipboard*, GtkSelectionData* data, gpointer user) {
            auto* s = static_cast<std::shared_ptr<Slot<Fetched>>*>(user);
            gint n = data ? gtk_selection_data_get_length(data) : -1;
            // GTK reports a failed conversion as a negative length, which settles as the default
            // Absent. Length 0 is still Data, with empty bytes.
            if (n < 0) {
              (*s)->settle({});
            } else {
              const guchar* bytes = gtk_selection_data_get_data(data);
              (*s)->settle({Fetched::Kind::Data,
                            std::string(reinterpret_cast<const char*>(bytes), size_t(n)),
                            {}});
            }
            delete s;
          },
          new std::shared_ptr<Slot<Fetched>>(slot));
      // The timer isn't removed when an answer comes first. It fires once, finds the slot settled,
      // and the destroy callback then frees its reference.
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(limit_ms),
          [](gpointer user) -> gboolean {
            (*static_cast<std::shared_ptr<Slot<Fetched>>*>(user))
                ->settle({Fetched::Kind::Busy, {}, {}});
            return G_SOURCE_REMOVE;
          },
          new std::shared_ptr<Slot<Fetched>>(slot),
          [](gpointer user) { delete static_cast<std::shared_ptr<Slot<Fetched>>*>(user); });
    });
    // The owner's limit only starts once the closure runs, so the wait allows for both: with the
    // defaults 10 s + 1 s = 11 s. Running out here also reads as Busy.
    auto r = slot->await(main_limit_ + owner_limit_);
    if (!r) return {Fetched::Kind::Busy, {}, {}};
    return *r;
  }

 private:
  RunOnMain run_;
  std::chrono::milliseconds owner_limit_, main_limit_;
};

}  // namespace

std::shared_ptr<ClipboardBackend> make_gtk_clipboard(RunOnMain run_on_main,
                                                     std::chrono::milliseconds owner_limit,
                                                     std::chrono::milliseconds main_limit) {
  return std::make_shared<GtkClipboardBackend>(std::move(run_on_main), owner_limit, main_limit);
}

}  // namespace velmaro::fileviewer
