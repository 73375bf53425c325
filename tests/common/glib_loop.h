// Ending a GLib main loop that a test's helper thread runs.
#pragma once

#include <glib.h>

namespace velmaro::test_util {

// Quits `loop` through a source on its context. A plain g_main_loop_quit that comes before the
// thread has entered g_main_loop_run is forgotten (a test that never called the helper ends that
// soon), and joining the thread would then wait for ever.
inline void quit_loop(GMainLoop* loop) {
  g_main_context_invoke(
      g_main_loop_get_context(loop),
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
}

}  // namespace velmaro::test_util
