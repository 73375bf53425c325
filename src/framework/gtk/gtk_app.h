// The desktop backend: windows and webviews on GTK 3 and WebKitGTK 4.1.
//
//   framework::gtk::prepare_environment();
//   framework::gtk::Builder builder;
//   builder.plugin(Plugin::Shell).invoke_handler(...).setup(...);
//   auto app = builder.build(config);   // opens the display and the shared web context
//   return app ? (*app)->run() : 101;   // the loop's exit code
#pragma once

#include <map>
#include <memory>
#include <set>
#include <typeindex>

#include "framework/app_config.h"

namespace velmaro::framework::gtk {

// Before anything touches GTK: forces the X11 backend (window placement and the foreground test
// need it) and turns off WebKit's DMA-BUF renderer (it leaves windows blank on many drivers), in
// both cases only when the user has not chosen otherwise; sets the program name.
void prepare_environment(const std::string& program_name, const std::string& application_name);

// True when the automation switch (VELMARO_AUTOMATION=1) is on, so WebKitWebDriver can drive
// the program's own windows.
bool automation_requested();

class Application {
 public:
  virtual ~Application() = default;
  virtual AppHandle& handle() = 0;
  // Runs the event loop on the calling thread (the main thread) until exit; the exit code.
  virtual int run() = 0;
};

class Builder {
 public:
  Builder& plugin(Plugin p);
  Builder& register_uri_scheme(std::string scheme, SchemeHandler handler);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // One object per type; a second one of the same type makes build() fail.
  template <class T>
  Builder& manage(std::shared_ptr<T> object) {
    auto key = std::type_index(typeid(T));
    if (!managed_types_.insert(key).second) duplicate_state_ = typeid(T).name();
    managed_.push_back([object](AppHandle& app) { app.manage<T>(object); });
    return *this;
  }

  // Opens the display and creates the shared web context; the windows come at the first turn
  // of the loop. Fails without a display, or when the builder was given bad settings.
  Expected<std::unique_ptr<Application>> build(AppConfig config);

 private:
  std::vector<Plugin> plugins_;
  std::map<std::string, SchemeHandler> schemes_;
  WindowEventHandler window_event_;
  CommandHandler command_;
  SetupHook setup_;
  std::vector<std::function<void(AppHandle&)>> managed_;
  std::set<std::type_index> managed_types_;
  std::string duplicate_state_;
};

}  // namespace velmaro::framework::gtk
