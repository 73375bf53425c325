#include "shell/toasts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "common/text.h"
#include "platform/notifications.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/windows.h"

// The notification icon (icons/notification-icon.ico), linked in by toast_icon.cpp.
extern "C" const unsigned char velmaro_toast_icon[];
extern "C" const unsigned char velmaro_toast_icon_end[];

namespace velmaro::shell {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAppId = "com.quorvel.app";
constexpr const char* kAppName = "Velmaro";
constexpr auto kServiceTimeLimit = 3s;
// Interactive toasts we still answer for; the oldest is forgotten first. The service closes most
// of them long before, and says so.
constexpr size_t kMaxToasts = 256;

std::vector<uint8_t> icon_bytes() {
  return {velmaro_toast_icon, velmaro_toast_icon_end};
}

// The 256-pixel image of the icon, for services that cannot read ICO files.
std::vector<uint8_t> largest_icon_image(const std::vector<uint8_t>& ico) {
  auto u16 = [&](size_t at) { return ico[at] | ico[at + 1] << 8; };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  if (ico.size() < 6) return {};
  size_t count = u16(4);
  for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
    size_t entry = 6 + 16 * i;
    if (ico[entry] != 0) continue;  // width 0 means 256
    size_t size = u32(entry + 8), offset = u32(entry + 12);
    if (offset <= ico.size() && size <= ico.size() - offset)
      return {ico.begin() + offset, ico.begin() + offset + size};
  }
  return {};
}

// Written beside the target and renamed over it, so a reader never sees half a file.
Expected<void> write_file(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failure(os_error_text(errno));
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return failure(os_error_text(err));
  }
  return {};
}

Expected<void> write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write_file(path,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The escapes every string value of a desktop entry takes.
std::string desktop_string(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> running_executable() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

bool offers(const std::vector<std::string>& capabilities, std::string_view name) {
  return std::find(capabilities.begin(), capabilities.end(), name) != capabilities.end();
}

struct ToastEntry {
  std::optional<std::string> token;
  std::optional<std::string> session_id;
};

// The toasts of one application (the program has one): the identity registered once, the
// connection to the notification service, and the interactive toasts it may still answer for.
class ToastCenter {
 public:
  explicit ToastCenter(framework::AppHandle& app)
      : app_(&app),
        link_(app.link()),
        client_({
            [this](uint32_t id, const std::string& key) { on_action(id, key); },
            [this](uint32_t id, const std::string& text) { on_reply(id, text); },
            [this](uint32_t id) { forget(id); },
        }) {}

  Answer notify(const ToastRequest& r) {
    auto deadline = std::chrono::steady_clock::now() + kServiceTimeLimit;
    if (auto main = app_->get_window("main"); main && is_main_window_shown(*main))
      return Answer::value(false);
    std::call_once(registered_, [this] { register_identity(); });

    auto capabilities = client_.capabilities(deadline);
    bool interactive = r.session_id || r.approval_token;
    auto shown = interactive ? show_interactive(r, capabilities, deadline)
                             : show_plain(r, capabilities, deadline, true);
    if (shown) return Answer::value(true);
    if (interactive)
      std::fprintf(stderr, "[notify] interactive toast failed: %s\n", shown.error().c_str());
    auto fallback = show_plain(r, capabilities, deadline, false);
    if (fallback) return Answer::value(true);
    return Answer::fail("发送桌面通知失败: " + fallback.error());
  }

 private:
  using Capabilities = Expected<std::vector<std::string>>;

  // The icon files, the display name and the desktop entry that tie the toasts to this
  // program. A failure ends the registration, never the toast.
  void register_identity() {
    auto base = platform::local_app_data();
    if (!base) return;
    std::string dir = *base + "/quorvel";
    if (platform::create_dirs(dir, 0755) != 0) return;
    auto ico = icon_bytes();
    std::string ico_path = dir + "/notification-icon.ico";
    std::string png_path = dir + "/notification-icon.png";
    if (!write_file(ico_path, ico)) return;
    if (!write_file(png_path, largest_icon_image(ico))) return;
    icon_ = png_path;

    std::string key = std::string("Software\\Classes\\AppUserModelId\\") + kAppId;
    if (!platform::registry_set(key, "DisplayName", kAppName)) return;
    (void)platform::registry_set(key, "IconUri", ico_path);

    auto program = running_executable();
    auto data = platform::data_home();
    if (!program || !data) return;
    std::string apps = *data + "/applications";
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(kAppName) +
                        "\nExec=" + desktop_exec_value(*program) +
                        "\nIcon=" + desktop_string(png_path) + "\nStartupWMClass=" + kAppId + "\n";
    int err = platform::create_dirs(apps, 0755);
    auto saved = err == 0 ? write_file(apps + "/" + kAppId + ".desktop", entry)
                          : Expected<void>(failure(os_error_text(err)));
    if (!saved) std::fprintf(stderr, "[notify] 保存快捷方式失败: %s\n", saved.error().c_str());
  }

  platform::NotifyCall base_call(const ToastRequest& r, const Capabilities& capabilities,
                                 bool identity) const {
    platform::NotifyCall call;
    call.app_name = kAppName;
    call.summary = r.title;
    bool markup = capabilities && offers(*capabilities, "body-markup");
    call.body = markup ? escape_toast_xml(r.body) : r.body;
    if (identity) {
      call.app_icon = icon_;
      call.hints.emplace_back("desktop-entry", kAppId);
    }
    return call;
  }

  // Title and body only; `identity` false is the last resort, without icon and hints.
  Expected<void> show_plain(const ToastRequest& r, const Capabilities& capabilities,
                            platform::Deadline deadline, bool identity) {
    if (identity && !capabilities) return failure(capabilities.error());
    auto shown = client_.notify(base_call(r, capabilities, identity), deadline);
    if (!shown) return failure(shown.error());
    return {};
  }

  Expected<void> show_interactive(const ToastRequest& r, const Capabilities& capabilities,
                                  platform::Deadline deadline) {
    if (!capabilities) return failure(capabilities.error());
    if (!offers(*capabilities, "actions"))
      return failure("the notification service shows no buttons (no \"actions\" capability)");
    auto call = base_call(r, capabilities, true);
    if (r.approval_token) {
      call.actions = {"approval=allow", r.allow_text.value_or("允许"),
                      "approval=deny",  r.deny_text.value_or("拒绝"),
                      "default",        ""};
    } else if (offers(*capabilities, "inline-reply")) {
      call.actions = {"inline-reply", r.reply_text.value_or("回复"),
                      "action=open",  r.view_text.value_or("查看"),
                      "default",      ""};
      call.hints.emplace_back("x-kde-reply-placeholder-text",
                              r.reply_placeholder.value_or("输入回复…"));
    } else {
      call.actions = {"action=reply", r.reply_text.value_or("回复"),
                      "action=open",  r.view_text.value_or("查看"),
                      "default",      ""};
    }
    auto shown = client_.notify(call, deadline);
    if (!shown) return failure(shown.error());
    remember(*shown, {r.approval_token, r.session_id});
    return {};
  }

  void remember(const platform::Shown& shown, ToastEntry entry) {
    std::lock_guard lock(mu_);
    if (shown.owner != owner_) {  // a new service: the old one's ids mean nothing any more
      entries_.clear();
      order_.clear();
      owner_ = shown.owner;
    }
    if (entries_.count(shown.id)) order_.erase(std::find(order_.begin(), order_.end(), shown.id));
    entries_[shown.id] = std::move(entry);
    order_.push_back(shown.id);
    if (order_.size() > kMaxToasts) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
  }

  void forget(uint32_t id) {
    std::lock_guard lock(mu_);
    if (entries_.erase(id)) order_.erase(std::find(order_.begin(), order_.end(), id));
  }

  std::optional<ToastEntry> find(uint32_t id) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  // On the client's thread: a button or the toast itself was clicked.
  void on_action(uint32_t id, const std::string& key) {
    if (auto entry = find(id)) activate(*entry, key == "default" ? "action=open" : key, "");
  }

  // On the client's thread: the inline reply box was sent.
  void on_reply(uint32_t id, const std::string& text) {
    if (auto entry = find(id)) activate(*entry, "action=reply", text);
  }

  void activate(const ToastEntry& entry, const std::string& arguments, const std::string& reply) {
    if (arguments == "approval=allow" || arguments == "approval=deny") {
      // The answer goes to the page; the main window stays where it is.
      if (entry.token)
        (void)link_->emit(
            "notification-approval",
            Json{{"token", *entry.token}, {"approved", arguments == "approval=allow"}});
      return;
    }
    framework::AppHandle* app = app_;
    (void)link_->run_on_main([app] { (void)show_main_window(*app); });
    if (arguments != "action=reply") return;
    std::string text(unicode_trim(reply));
    if (!text.empty() && entry.session_id)
      (void)link_->emit("notification-reply",
                        Json{{"sessionId", *entry.session_id}, {"text", text}});
  }

  framework::AppHandle* app_;
  std::shared_ptr<framework::AppLink> link_;
  std::once_flag registered_;
  std::string icon_;  // the PNG, once written
  std::mutex mu_;
  std::string owner_;
  std::map<uint32_t, ToastEntry> entries_;
  std::deque<uint32_t> order_;
  // Last: it goes first, so no signal arrives while the fields above are being destroyed.
  platform::NotificationClient client_;
};

// Held by each toast while it waits on the service: the application may go meanwhile.
std::shared_ptr<ToastCenter> toast_center(framework::AppHandle& app) {
  if (auto center = app.state<ToastCenter>()) return center;
  app.manage(std::make_shared<ToastCenter>(app));
  return app.state<ToastCenter>();
}

}  // namespace

ToastRequest read_toast_request(Args& args) {
  ToastRequest r;
  r.title = args.text("title");
  r.body = args.text("body");
  r.session_id = args.opt_text("sessionId");
  r.reply_text = args.opt_text("replyText");
  r.view_text = args.opt_text("viewText");
  r.reply_placeholder = args.opt_text("replyPlaceholder");
  r.approval_token = args.opt_text("approvalToken");
  r.allow_text = args.opt_text("allowText");
  r.deny_text = args.opt_text("denyText");
  return r;
}

Answer notify_when_main_hidden(framework::AppHandle& app, const ToastRequest& request) {
  return toast_center(app)->notify(request);
}

std::string escape_toast_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string desktop_exec_value(std::string_view program) {
  // Quoted as one argument: inside double quotes only these four take a backslash.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%')
      quoted += "%%";  // a field code otherwise
    else
      quoted += c;
  }
  quoted += '"';
  // The quoting is read after the string escapes have been undone, so those are applied last.
  return desktop_string(quoted);
}

}  // namespace velmaro::shell
