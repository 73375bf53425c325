// Loaded into every web process of the program. Raw-bytes answers arrive here from the UI process
// as a sealed memory file before the page learns their name; the app origin's top frames get one
// function that turns a name into an ArrayBuffer, read straight from that file. The bridge takes
// the function away from the page before any page script runs.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/gtk/origin.h"

namespace {

using velmaro::framework::gtk::origin_of;

constexpr const char* kTakeFunction = "__velmaroTakeBytes";
constexpr const char* kBytesMessage = "velmaro-bytes";
constexpr const char* kTakenMessage = "velmaro-bytes-taken";
// Bytes nobody takes go away as the UI process's copy does.
constexpr unsigned kExpirySeconds = 120;
constexpr size_t kParallelReadBytes = 8u << 20;

std::string g_origin;

struct Held {
  int fd = -1;
  size_t size = 0;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held(int f, size_t s) : fd(f), size(s) {}
  ~Held() {
    if (fd >= 0) close(fd);
  }
};

// Per page, so one page can never take what was meant for another.
using Key = std::pair<guint64, std::string>;
std::map<Key, std::unique_ptr<Held>> g_held;

// Only a sealed file: its size and contents cannot change between now and the read.
std::unique_ptr<Held> hold_sealed(int fd) {
  auto held = std::make_unique<Held>(fd, 0);
  struct stat st {};
  int seals = fcntl(fd, F_GET_SEALS);
  constexpr int kNeeded = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || seals < 0 || (seals & kNeeded) != kNeeded)
    return nullptr;
  held->size = static_cast<size_t>(st.st_size);
  return held;
}

// A new buffer's pages arrive one fault at a time as the read fills them; asked for all at once
// they cost a fraction of that. Only a hint: without it the read faults them in as usual.
void prefault(uint8_t* data, size_t size) {
  auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Bytes [from, to) of the file into the same place of `out`, its pages faulted in first.
bool read_range(int fd, uint8_t* out, size_t from, size_t to) {
  prefault(out + from, to - from);
  while (from < to) {
    ssize_t n = pread(fd, out + from, to - from, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += static_cast<size_t>(n);
  }
  return true;
}

// A large answer is read in two halves at once: one thread alone cannot use the memory
// bandwidth a copy of many megabytes needs, and the page waits for this call.
bool read_all(int fd, uint8_t* out, size_t size) {
  if (size < kParallelReadBytes) return read_range(fd, out, 0, size);
  size_t half = size / 2;
  bool second_ok = false;
  std::thread second;
  try {
    second = std::thread([&] { second_ok = read_range(fd, out, half, size); });
  } catch (const std::system_error&) {  // no thread to be had: one reads it all
    return read_range(fd, out, 0, size);
  }
  bool first_ok = read_range(fd, out, 0, half);
  second.join();
  return first_ok && second_ok;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kBytesMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1)
    return TRUE;
  const char* name = nullptr;
  g_variant_get(params, "(&s)", &name);
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return TRUE;
  auto held = hold_sealed(fd);
  if (!held) return TRUE;
  Key key{webkit_web_page_get_id(page), name};
  g_held[key] = std::move(held);
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kExpirySeconds,
      [](gpointer p) {
        g_held.erase(*static_cast<Key*>(p));
        return G_SOURCE_REMOVE;
      },
      new Key(key), [](gpointer p) { delete static_cast<Key*>(p); });
  return TRUE;
}

struct PageRef {
  guint64 id;
  WebKitWebPage* page;  // weak: cleared when the page goes
};

void forget_page(gpointer data, GObject*) {
  static_cast<PageRef*>(data)->page = nullptr;
}

// The ArrayBuffer held under `name` for this page, once; null when there is none (the bridge
// then fetches the bytes instead). The buffer is JavaScriptCore's own: one wrapping outside
// memory is refused in a web process.
JSCValue* take_bytes(const char* name, gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  JSCContext* context = jsc_context_get_current();
  auto it = name ? g_held.find(Key{ref->id, name}) : g_held.end();
  if (it == g_held.end()) return jsc_value_new_null(context);
  std::unique_ptr<Held> held = std::move(it->second);
  g_held.erase(it);
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, held->size);
  gsize length = 0;
  auto* out = static_cast<uint8_t*>(jsc_value_typed_array_get_data(array, &length));
  if (!out || length != held->size || !read_all(held->fd, out, held->size)) {
    g_object_unref(array);
    return jsc_value_new_null(context);
  }
  JSCValue* buffer = jsc_value_typed_array_get_buffer(array);
  g_object_unref(array);
  // The UI process keeps its own copy for the fetch until told it is no longer needed.
  if (ref->page) {
    WebKitUserMessage* taken = webkit_user_message_new(kTakenMessage, g_variant_new("(s)", name));
    webkit_web_page_send_message_to_view(ref->page, taken, nullptr, nullptr, nullptr);
  }
  return buffer;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame) ||
      g_origin.empty() || origin_of(webkit_frame_get_uri(frame)) != g_origin)
    return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* ref = new PageRef{webkit_web_page_get_id(page), page};
  g_object_weak_ref(G_OBJECT(page), forget_page, ref);
  JSCValue* fn = jsc_value_new_function(
      context, kTakeFunction, G_CALLBACK(take_bytes), ref,
      [](gpointer p) {
        auto* r = static_cast<PageRef*>(p);
        if (r->page) g_object_weak_unref(G_OBJECT(r->page), forget_page, r);
        delete r;
      },
      JSC_TYPE_VALUE, 1, G_TYPE_STRING);
  JSCValue* global = jsc_context_get_global_object(context);
  // Configurable so the bridge can delete it; not enumerable, not writable.
  jsc_value_object_define_property_data(global, kTakeFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, fn);
  g_object_unref(global);
  g_object_unref(fn);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  auto* value = const_cast<GVariant*>(data);
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    g_origin = g_variant_get_string(value, nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
