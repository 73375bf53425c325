// The current window: its label and the buttons of the custom title bar.
import { bridge, type BridgeWindow } from './bridge';
import { invokeQuietly } from './invoke';
import { isDesktop } from './env';

/** True in the main window, in the web form, and whenever the label cannot be read. */
export function isMainWindow(): boolean {
  if (!isDesktop) return true;
  try {
    const label = bridge()?.window.label;
    return label === undefined || label === null || label === '' || label === 'main';
  } catch {
    return true;
  }
}

function current(): BridgeWindow | null {
  if (!isDesktop) return null;
  return bridge()?.window.getCurrent() ?? null;
}

export interface WindowShell {
  minimize(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  /** Maximised → restore and answer false; otherwise maximise and answer true. */
  toggleMaximize(): Promise<boolean>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  /** Calls the handler whenever the window's size changes. */
  onResized(handler: () => void): () => void;
  setDecorations(decorations: boolean): Promise<void>;
  /** Hands a press on a custom title bar to the system, which moves the window. */
  startDragging(): Promise<void>;
  /** Native full screen of the window (the web form uses the document's full-screen mode). */
  setFullscreen(on: boolean): Promise<void>;
  /** Physical pixels per logical pixel (1 in the web form). */
  scaleFactor(): Promise<number>;
  /** The window's outer top-left corner in physical pixels ({0, 0} in the web form). */
  outerPosition(): Promise<{ x: number; y: number }>;
  /** Whether the window stays above others (the web form answers true). */
  isAlwaysOnTop(): Promise<boolean>;
  setAlwaysOnTop(on: boolean): Promise<void>;
}

export const windowShell: WindowShell = {
  async minimize() {
    await current()?.minimize();
  },
  async close() {
    await current()?.close();
  },
  async isMaximized() {
    const w = current();
    return w ? Boolean(await w.isMaximized()) : false;
  },
  async toggleMaximize() {
    const w = current();
    if (!w) return false;
    if (await w.isMaximized()) {
      await w.unmaximize();
      return false;
    }
    await w.maximize();
    return true;
  },
  async maximize() {
    await current()?.maximize();
  },
  async unmaximize() {
    await current()?.unmaximize();
  },
  onResized(handler) {
    // The webview always fills its window, so the page's own resize event is the window's.
    if (!isDesktop || typeof window === 'undefined') return () => {};
    const listener = () => handler();
    window.addEventListener('resize', listener);
    return () => window.removeEventListener('resize', listener);
  },
  async setDecorations(decorations) {
    if (!isDesktop) return;
    await invokeQuietly('set_window_decorations', { decorations });
  },
  async startDragging() {
    await current()?.startDragging();
  },
  async setFullscreen(on) {
    const w = current();
    if (w) {
      await w.setFullscreen(on);
      return;
    }
    if (typeof document === 'undefined') return;
    if (on && !document.fullscreenElement) await document.documentElement.requestFullscreen?.();
    if (!on && document.fullscreenElement) await document.exitFullscreen?.();
  },
  async scaleFactor() {
    const w = current();
    const factor = w ? Number(await w.scaleFactor()) : 1;
    return Number.isFinite(factor) && factor > 0 ? factor : 1;
  },
  async outerPosition() {
    const w = current();
    if (!w) return { x: 0, y: 0 };
    const p = await w.outerPosition();
    return { x: Number(p?.x) || 0, y: Number(p?.y) || 0 };
  },
  async isAlwaysOnTop() {
    const w = current();
    return w ? Boolean(await w.isAlwaysOnTop()) : true;
  },
  async setAlwaysOnTop(on) {
    await current()?.setAlwaysOnTop(on);
  },
};
