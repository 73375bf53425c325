#include <unistd.h>

#include "framework/gtk/internal.h"

namespace {
// Taken before Xlib's headers turn `None` into a macro.
constexpr auto kNoForeground = velmaro::framework::Foreground::None;
}  // namespace

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace velmaro::framework::gtk {
namespace {

// One 32-bit property of a window; nullopt when it is missing or the window has gone.
std::optional<unsigned long> cardinal(Display* d, ::Window w, const char* name, Atom type) {
  Atom prop = XInternAtom(d, name, False);
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status =
      XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &count, &after, &data);
  std::optional<unsigned long> out;
  if (status == Success && data && actual == type && format == 32 && count == 1)
    out = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return out;
}

}  // namespace

// The desktop's active window from the window manager (_NET_ACTIVE_WINDOW on the root window):
// ours when it is one of our top-level windows or carries our process id (_NET_WM_PID); a
// window without that property counts as another program's.
Foreground x11_foreground(GtkWidget* window, const std::vector<unsigned long>& ours) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return Foreground::Unknown;
  GdkDisplay* display = gdk_window_get_display(gw);
  Display* d = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  auto active = cardinal(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  Foreground out;
  if (!active || *active == 0) {
    out = kNoForeground;
  } else if (*active == GDK_WINDOW_XID(gw)) {
    out = Foreground::This;
  } else if (std::find(ours.begin(), ours.end(), *active) != ours.end()) {
    out = Foreground::OurProcess;
  } else {
    auto pid = cardinal(d, *active, "_NET_WM_PID", XA_CARDINAL);
    out = pid && *pid == static_cast<unsigned long>(getpid()) ? Foreground::OurProcess
                                                              : Foreground::OtherProcess;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return out;
}

}  // namespace velmaro::framework::gtk
