/*
 * Turns a script template into the JavaScript bridge of one window. In the page, `invoke` sends
 * one string through the `velmaro` message channel, in the form parse_bridge_call takes apart, and
 * settles its promise by the first letter of the answer. The API groups around it are thin
 * wrappers that call `invoke` with names like "plugin:window|close", which run_builtin splits
 * again. Events travel the other way: `dispatch` on `__VELMARO_IPC__` hands a payload to handlers
 * that `listen` keeps in a map inside the page, so listening sends nothing to the program.
 */
#include "framework/gtk/internal.h"

namespace velmaro::framework::gtk {
namespace {

// Injected at document start into top frames of the app origin only. It captures what it needs
// before any page script runs, keeps the per-run secret inside its closure (no page object ever
// holds it) and installs nothing at all when it finds itself in another origin or in a frame.
// The web process extension's function for raw-bytes answers is taken off the window first of
// all, so no page script ever sees it.
constexpr const char* kBridge = R"JS((() => {
  'use strict';
  const takeHeld = window.__velmaroTakeBytes;
  delete window.__velmaroTakeBytes;
  const SECRET = @SECRET@, LABEL = @LABEL@, ORIGIN = @ORIGIN@, BYTES = @BYTES@;
  const NATIVE_PEER = @NATIVE_PEER@;
  if (window.top !== window || window.location.origin !== ORIGIN) return;
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.velmaro;
  if (!channel || window.__VELMARO__) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify, parse = JSON.parse, isView = ArrayBuffer.isView;
  const plain = (key, v) => {
    if (v instanceof ArrayBuffer) return Array.from(new Uint8Array(v));
    if (isView(v)) return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    return v;
  };

  const fetchBytes = window.fetch.bind(window);
  function bytesOf(r) {
    const held = typeof takeHeld === 'function' ? takeHeld(r.slice(1)) : null;
    if (held) return held;
    return fetchBytes(BYTES + r.slice(1), { cache: 'no-store' }).then((res) => {
      if (!res.ok) throw 'the answer of the command was lost';
      return res.arrayBuffer();
    });
  }

  function invoke(cmd, args) {
    let text;
    try {
      text = stringify(args === undefined ? {} : args, plain);
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    // One string (secret, the command's length and name, the arguments): the desktop reads a
    // string without building an object of the page's in its own script engine.
    const name = String(cmd);
    return post(SECRET + name.length + ':' + name + (text === undefined ? '{}' : text)).then((r) => {
      if (typeof r === 'string' && r.length > 0) {
        const kind = r.charCodeAt(0);
        if (kind === 74) return parse(r.slice(1));  // 'J': a JSON answer
        if (kind === 66) return bytesOf(r);         // 'B': raw bytes waiting under a name
        throw r.slice(1);                           // 'E': the bare error text
      }
      throw 'invalid answer from the command bridge: ' + Object.prototype.toString.call(r);
    });
  }

  const listeners = new Map();
  let nextId = 1;
  function unlisten(event, id) {
    const m = listeners.get(event);
    if (m) m.delete(id);
  }
  function listen(event, handler) {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => unlisten(event, id));
  }
  function once(event, handler) {
    let off = null;
    return listen(event, (e) => {
      if (off) off();
      handler(e);
    }).then((u) => (off = u));
  }
  function dispatch(event, payload) {
    const m = listeners.get(event);
    if (!m) return;
    for (const [id, handler] of Array.from(m)) {
      try {
        handler({ event, id, payload, windowLabel: LABEL });
      } catch (e) {
        console.error(e);
      }
    }
  }
  Object.defineProperty(window, '__VELMARO_IPC__', {
    value: Object.freeze({ dispatch }), writable: false, configurable: false, enumerable: false,
  });

  const windowOps = ['minimize', 'maximize', 'unmaximize', 'toggle_maximize', 'close', 'hide',
    'show', 'set_focus', 'start_dragging', 'is_visible', 'is_focused', 'is_maximized',
    'is_minimized', 'is_fullscreen', 'is_decorated', 'is_always_on_top', 'is_resizable',
    'is_closable', 'inner_size', 'outer_size', 'inner_position', 'outer_position',
    'scale_factor', 'title', 'theme', 'current_monitor'];
  const camel = (s) => s.replace(/_([a-z])/g, (_, c) => c.toUpperCase());
  function windowHandle(label) {
    const call = (op, extra) => invoke('plugin:window|' + op, Object.assign({ label }, extra));
    const h = { label };
    for (const op of windowOps) h[camel(op)] = () => call(op);
    h.setAlwaysOnTop = (value) => call('set_always_on_top', { value: !!value });
    h.setFullscreen = (value) => call('set_fullscreen', { value: !!value });
    h.setPosition = (p) => call('set_position', { x: p.x, y: p.y });
    h.setSize = (s) => call('set_size', { width: s.width, height: s.height });
    h.setTitle = (title) => call('set_title', { title });
    h.setDecorations = (value) => call('set_decorations', { value: !!value });
    h.setSkipTaskbar = (value) => call('set_skip_taskbar', { value: !!value });
    h.listen = (event, handler) => listen(event, handler);
    h.emit = (event, payload) => emit(event, payload);
    return Object.freeze(h);
  }
  const emit = (event, payload) => invoke('plugin:event|emit', { event, payload });
  const emitTo = (target, event, payload) =>
    invoke('plugin:event|emit_to', { target, event, payload });

  const api = {
    // What the program adds to the web platform: the page installs it where the webview lacks it.
    features: Object.freeze({ nativePeer: NATIVE_PEER }),
    core: { invoke },
    event: { listen, once, emit, emitTo },
    window: {
      label: LABEL,
      getCurrent: () => windowHandle(LABEL),
      getByLabel: (label) => windowHandle(label),
      getAll: () => invoke('plugin:window|get_all_windows').then((ls) => ls.map(windowHandle)),
      primaryMonitor: () => invoke('plugin:window|primary_monitor'),
      availableMonitors: () => invoke('plugin:window|available_monitors'),
    },
    app: {
      getName: () => invoke('plugin:app|name'),
      getVersion: () => invoke('plugin:app|version'),
      getIdentifier: () => invoke('plugin:app|identifier'),
      getFrameworkVersion: () => invoke('plugin:app|framework_version'),
    },
    dialog: {
      message: (message, options) =>
        invoke('plugin:dialog|message', Object.assign({ message: String(message) }, options || {})),
      open: (options) => invoke('plugin:dialog|open', options || {}),
      save: (options) => invoke('plugin:dialog|save', options || {}),
    },
    shell: {
      open: (path) => invoke('plugin:shell|open', { path }),
      execute: (program, args) => invoke('plugin:shell|execute', { program, args }),
      spawn: (program, args) => invoke('plugin:shell|spawn', { program, args }),
    },
    fs: {
      exists: (path) => invoke('plugin:fs|exists', { path }),
      readFile: (path) => invoke('plugin:fs|read_file', { path }),
      readTextFile: (path) => invoke('plugin:fs|read_text_file', { path }),
      writeFile: (path, data) => invoke('plugin:fs|write_file', { path, data }),
    },
    notification: {
      isPermissionGranted: () => invoke('plugin:notification|is_permission_granted'),
      requestPermission: () => invoke('plugin:notification|request_permission'),
      sendNotification: (options) =>
        invoke('plugin:notification|notify',
               typeof options === 'string' ? { title: options } : options || {}),
    },
    path: {
      basename: (path, ext) => invoke('plugin:path|basename', { path, ext }),
      dirname: (path) => invoke('plugin:path|dirname', { path }),
      extname: (path) => invoke('plugin:path|extname', { path }),
      isAbsolute: (path) => invoke('plugin:path|is_absolute', { path }),
      join: (...paths) => invoke('plugin:path|join', { paths }),
      normalize: (path) => invoke('plugin:path|normalize', { path }),
      resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
      resolveDirectory: (directory, path) =>
        invoke('plugin:path|resolve_directory', { directory, path }),
    },
  };
  Object.defineProperty(window, '__VELMARO__', {
    value: Object.freeze(api), writable: false, configurable: false, enumerable: true,
  });
})();
)JS";

// Works in place and from left to right. `from` must not be empty: an empty text is found at every
// position, so the loop would not end. The markers passed below are fixed, non-empty texts.
void replace_all(std::string& s, std::string_view from, const std::string& to) {
  // The next search starts behind the text just put in, so a replacement that contains `from` is
  // not replaced again. With a marker of 3 characters found at 1 and a replacement of 5, the
  // search goes on at 6.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

// Gives the finished script for the window called `label`; another window needs a call of its own.
// The markers stand in the template without quotes, so each value must arrive as a complete
// JavaScript literal: dump_json supplies the quotes and the escapes, and the label main becomes
// "main" with its quotes. A value pasted in raw would end up as script code.
std::string bridge_script(const std::string& secret, const std::string& label,
                          const std::string& origin, const std::string& bytes_url,
                          bool native_peer) {
  // A copy, because the replacing changes the text and the template must keep its markers for the
  // next window.
  std::string s = kBridge;
  // Written bare, as a JavaScript boolean. As a quoted string even "false" would count as true in
  // the page.
  replace_all(s, "@NATIVE_PEER@", native_peer ? "true" : "false");
  // The script puts the name of a waiting answer directly behind this address, with no separator
  // of its own, so `bytes_url` has to end exactly where the name begins.
  replace_all(s, "@BYTES@", dump_json(bytes_url));
  // Must be the same text that parse_bridge_call is given as its secret: it compares the start of
  // every call with it and yields nothing on a mismatch. The replacements run one after another
  // over the whole text, so a value put in here is also searched for the markers that follow and
  // must not contain them.
  replace_all(s, "@SECRET@", dump_json(secret));
  // The page's own label: it goes into each event as `windowLabel`, and `getCurrent` builds its
  // handle from it. That handle sends the label back with its window commands, where it is used to
  // look the window up.
  replace_all(s, "@LABEL@", dump_json(label));
  replace_all(s, "@ORIGIN@", dump_json(origin));
  return s;
}

}  // namespace velmaro::framework::gtk
