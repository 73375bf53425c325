// velmaro-xtool: what the desktop tests ask of the X server beyond xwininfo and xprop.
//
//   velmaro-xtool find <pid> <title>     the XID of that process's window with the title (pid 0:
//                                        any process)
//   velmaro-xtool key <keysym> [alt]     a real key press and release (XTest) to the focus;
//                                        prints the wall-clock time it was sent, in ms since
//                                        the epoch
//   velmaro-xtool keydown|keyup <keysym> holds or lets go of one key (XTest), e.g. a modifier
//   velmaro-xtool close <xid>            asks the window to close, as its title-bar button does
//   velmaro-xtool activate <xid>         asks the window manager to make the window active
//   velmaro-xtool active                 the XID of the active window (0 for none)
//   velmaro-xtool iconify <xid>          asks the window manager to minimise the window
//   velmaro-xtool drag <x1> <y1> <x2> <y2>
//                                        a real drag with the first button (XTest), from one
//                                        screen point to another
//   velmaro-xtool backdrop <rrggbb>      fills the desktop with one colour, published where a
//                                        compositor looks for the wallpaper (_XROOTPMAP_ID)
//   velmaro-xtool pixel <x> <y>          the colour on screen at that point, as rrggbb: what a
//                                        user sees, a compositor's blend included
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Every command ends in XSync, not XFlush: a client that only flushes and exits can be dropped by
// a busy server before its last requests are read, and the next command's input (a separate
// process) can be handled first. A round trip makes each command's input land, in order.
Display* d = nullptr;

long cardinal(::Window w, const char* name, Atom type) {
  Atom prop = XInternAtom(d, name, False), actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long out = -1;
  if (XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data && count == 1)
    out = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return out;
}

std::string title(::Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom prop = XInternAtom(d, "_NET_WM_NAME", False), actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, utf8, &actual, &format, &count, &after,
                         &data) == Success &&
      data)
    out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (out.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) out = name;
    if (name) XFree(name);
  }
  return out;
}

// The largest matching window: toolkits also keep a tiny unmapped "leader" window that carries
// the application's name.
void find(::Window w, long pid, const std::string& want, ::Window* best, long* best_area) {
  bool pid_ok = pid == 0 || cardinal(w, "_NET_WM_PID", XA_CARDINAL) == pid;
  if (pid_ok && title(w) == want) {
    XWindowAttributes a;
    long area = XGetWindowAttributes(d, w, &a) ? long(a.width) * a.height : 0;
    if (area > *best_area) *best = w, *best_area = area;
  }
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) find(children[i], pid, want, best, best_area);
  if (children) XFree(children);
}

void client_message(::Window target, ::Window about, const char* type, long l0, long l1) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = about;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  long mask = target == DefaultRootWindow(d) ? SubstructureRedirectMask | SubstructureNotifyMask
                                             : NoEventMask;
  XSendEvent(d, target, False, mask, &e);
  XSync(d, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !(d = XOpenDisplay(nullptr))) return 2;
  std::string cmd = argv[1];
  if (cmd == "find" && argc == 4) {
    ::Window w = 0;
    long area = -1;
    find(DefaultRootWindow(d), std::atol(argv[2]), argv[3], &w, &area);
    std::printf("0x%lx\n", w);
    return w ? 0 : 1;
  }
  if (cmd == "close" && argc == 3) {
    ::Window w = std::strtoul(argv[2], nullptr, 0);
    client_message(w, w, "WM_PROTOCOLS", XInternAtom(d, "WM_DELETE_WINDOW", False), CurrentTime);
    return 0;
  }
  if (cmd == "nudge" && argc == 3) {
    // A message the toolkit ignores: new input that wakes a client whose last event sits read
    // but unhandled.
    ::Window w = std::strtoul(argv[2], nullptr, 0);
    client_message(w, w, "VELMARO_NUDGE", 0, CurrentTime);
    return 0;
  }
  if (cmd == "activate" && argc == 3) {
    ::Window w = std::strtoul(argv[2], nullptr, 0);
    client_message(DefaultRootWindow(d), w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    return 0;
  }
  if (cmd == "key" && (argc == 3 || argc == 4)) {
    // Real input through XTest, to whatever window has the focus.
    KeySym sym = XStringToKeysym(argv[2]);
    if (sym == NoSymbol) return 2;
    bool alt = argc == 4 && std::string(argv[3]) == "alt";
    KeyCode alt_code = XKeysymToKeycode(d, XK_Alt_L), code = XKeysymToKeycode(d, sym);
    if (alt) XTestFakeKeyEvent(d, alt_code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (alt) XTestFakeKeyEvent(d, alt_code, False, CurrentTime);
    // A latency measured in the page from the event's own time stamp is only as good as the
    // toolkit's reading of the server's clock; this one is the machine's wall clock, which the
    // page can read too.
    double sent = std::chrono::duration<double, std::milli>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    XSync(d, False);
    std::printf("%.3f\n", sent);
    return 0;
  }
  if ((cmd == "keydown" || cmd == "keyup") && argc == 3) {
    KeySym sym = XStringToKeysym(argv[2]);
    if (sym == NoSymbol) return 2;
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), cmd == "keydown", CurrentTime);
    XSync(d, False);
    return 0;
  }
  if (cmd == "drag" && argc == 6) {
    int x1 = std::atoi(argv[2]), y1 = std::atoi(argv[3]);
    int x2 = std::atoi(argv[4]), y2 = std::atoi(argv[5]);
    // Paced like a hand: the source sees the press and the move past its threshold, the target
    // gets motion to ask for the data before the button goes up.
    auto move = [](int x, int y) {
      XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
      XSync(d, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    move(x1, y1);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    constexpr int kSteps = 25;
    for (int i = 1; i <= kSteps; ++i)
      move(x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps);
    for (int i = 0; i < 10; ++i) move(x2 + (i % 2), y2);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return 0;
  }
  if (cmd == "iconify" && argc == 3) {
    ::Window w = std::strtoul(argv[2], nullptr, 0);
    XIconifyWindow(d, w, DefaultScreen(d));
    XSync(d, False);
    return 0;
  }
  if (cmd == "backdrop" && argc == 3) {
    int screen = DefaultScreen(d);
    ::Window root = RootWindow(d, screen);
    unsigned width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    Pixmap tile = XCreatePixmap(d, root, width, height, DefaultDepth(d, screen));
    GC gc = XCreateGC(d, tile, 0, nullptr);
    XSetForeground(d, gc, std::strtoul(argv[2], nullptr, 16));
    XFillRectangle(d, tile, gc, 0, 0, width, height);
    XFreeGC(d, gc);
    XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&tile), 1);
    XSetWindowBackgroundPixmap(d, root, tile);
    XClearWindow(d, root);
    // The pixmap must outlive this process: it is the desktop's picture from now on.
    XSetCloseDownMode(d, RetainPermanent);
    XSync(d, False);
    return 0;
  }
  if (cmd == "pixel" && argc == 4) {
    // Read from the root itself: a capture that pastes each window's own contents (as xwd does
    // for windows of another visual) shows a transparent window as black.
    XImage* image = XGetImage(d, DefaultRootWindow(d), std::atoi(argv[2]), std::atoi(argv[3]), 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return 1;
    std::printf("%06lx\n", XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    return 0;
  }
  if (cmd == "active") {
    std::printf("0x%lx\n", cardinal(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW));
    return 0;
  }
  return 2;
}
