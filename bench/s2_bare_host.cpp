// The bare WebKitGTK mechanism the desktop benchmarks compare against, as small webview hosts
// use it: one window, one webview, a page from a custom scheme, postMessage answered by
// evaluating a script, and raw bytes streamed as a custom-scheme response body from memory.
//
//   s2-bare-host <page.html>     prints the page's result line (posted as "done:<text>") and exits
//   s2-bare-host <page.html> <folder> [<width>x<height>]
//                                serves other paths from the folder's files (library files such as
//                                pdf.js or Monaco, fixtures; streamed from disk, never from outside
//                                the folder), in a window of that size, and prints the page's notes
//                                (posted as "note:<text>") as they come; the window takes the
//                                page's title; each line on standard input calls the
//                                page's `__go()`
//   s2-bare-host --url <address> [<width>x<height>]
//                                loads the address (a loopback http page) instead, with the notes
//                                and the result line as above
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string g_page;
std::string g_folder;
std::vector<uint8_t> g_blob(50u * 1024 * 1024);
WebKitWebView* g_view = nullptr;

const char* type_of(std::string_view name) {
  const std::pair<std::string_view, const char*> table[] = {
      {".html", "text/html"},      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},        {".json", "application/json"}, {".png", "image/png"},
      {".pdf", "application/pdf"}, {".wasm", "application/wasm"}, {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},        {".txt", "text/plain"},        {".glb", "model/gltf-binary"},
  };
  for (const auto& [ext, type] : table)
    if (name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext) return type;
  return "application/octet-stream";
}

// The file under the folder that the address path names, or "" when it could leave the folder:
// an empty, "." or ".." segment, or a NUL after unescaping.
std::string folder_file(const std::string& path) {
  char* raw = g_uri_unescape_string(path.c_str(), nullptr);
  if (!raw) return "";
  std::string decoded = raw;
  g_free(raw);
  if (decoded.size() < 2 || decoded[0] != '/' || decoded.find('\0') != std::string::npos) return "";
  size_t start = 1;
  for (;;) {
    size_t end = decoded.find('/', start);
    std::string_view seg(decoded.data() + start,
                         (end == std::string::npos ? decoded.size() : end) - start);
    if (seg.empty() || seg == "." || seg == "..") return "";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return g_folder + decoded;
}

void serve_file(WebKitURISchemeRequest* request, const std::string& path) {
  std::string file = folder_file(path);
  struct stat st {};
  GFileInputStream* stream = nullptr;
  if (!file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    GFile* f = g_file_new_for_path(file.c_str());
    stream = g_file_read(f, nullptr, nullptr);
    g_object_unref(f);
  }
  if (!stream) {
    std::fprintf(stderr, "bare host: no file for %s\n", path.c_str());
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), gint64(st.st_size),
                                   type_of(file));
  g_object_unref(stream);
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  GInputStream* stream;
  gssize size;
  const char* type;
  if (!g_folder.empty() && path != "/index.html") {
    serve_file(request, path);
    return;
  }
  if (path == "/blob") {
    stream = g_memory_input_stream_new_from_data(g_blob.data(), gssize(g_blob.size()), nullptr);
    size = gssize(g_blob.size());
    type = "application/octet-stream";
  } else {
    stream = g_memory_input_stream_new_from_data(g_page.data(), gssize(g_page.size()), nullptr);
    size = gssize(g_page.size());
    type = "text/html";
  }
  webkit_uri_scheme_request_finish(request, stream, size, type);
  g_object_unref(stream);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* v = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(v);
  std::string s = text;
  g_free(text);
  if (s.rfind("done:", 0) == 0) {
    std::printf("%s\n", s.c_str() + 5);
    std::fflush(stdout);
    gtk_main_quit();
    return;
  }
  if (s.rfind("note:", 0) == 0) {
    std::printf("%s\n", s.c_str() + 5);
    std::fflush(stdout);
    return;
  }
  // The answer: a script evaluated in the page with the request's id.
  std::string script = "window.__answer(" + s + ", \"ok\")";
  webkit_web_view_evaluate_javascript(g_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// The window takes the page's title, so that a driver on the X display can find it once the page
// says it is ready.
void on_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

// Each line on standard input calls the page's `__go`: a driver that takes turns between this
// page and another program says when the page's next turn begins.
gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  GIOStatus status = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
  g_free(line);
  if (status != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  webkit_web_view_evaluate_javascript(g_view, "window.__go?.()", -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return 2;
  int width = 1200, height = 800;
  const bool by_url = std::string_view(argv[1]) == "--url";
  std::string address = "bare://localhost/index.html";
  if (by_url) {
    if (argc < 3) return 2;
    address = argv[2];
  } else {
    if (argc >= 3) {
      char* real = realpath(argv[2], nullptr);
      if (!real) return 2;
      g_folder = real;
      free(real);
    }
    std::ifstream in(argv[1], std::ios::binary);
    g_page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (argc == 4 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) return 2;
  for (size_t i = 0; i < g_blob.size(); ++i) g_blob[i] = uint8_t(i * 7);
  gtk_init(nullptr, nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(ctx, "bare", on_scheme, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(ctx), "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(ctx), "bare");
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "bare");
  g_signal_connect(ucm, "script-message-received::bare", G_CALLBACK(on_message), nullptr);
  g_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), width, height);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(g_view));
  g_signal_connect(g_view, "notify::title", G_CALLBACK(on_title), win);
  gtk_widget_show_all(win);
  webkit_web_view_load_uri(g_view, address.c_str());
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
  g_io_channel_unref(input);
  gtk_main();
  return 0;
}
