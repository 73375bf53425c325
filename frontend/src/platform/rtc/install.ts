// Gives the page the web platform's peer connection where the webview has none: only in the
// desktop program (whose bridge offers the native peer), only in the top frame, and never over
// a peer connection the webview has of its own.
import { nativePeerClasses } from './nativePeer';

export function installNativePeer(win: Window = window): boolean {
  const bridge = win.__VELMARO__;
  if (!bridge?.features?.nativePeer) return false;
  if (win.top !== win) return false;
  const globals = win as unknown as Record<string, unknown>;
  if (typeof globals.RTCPeerConnection === 'function') return false;
  const classes = nativePeerClasses(bridge.core.invoke, bridge.event.listen);
  for (const [name, value] of Object.entries(classes)) {
    Object.defineProperty(win, name, { value, writable: false, configurable: false });
  }
  return true;
}
