// The shape of the page bridge that the desktop program injects into its own pages (top frames
// of the app origin only). Only what the front end uses is typed here.

export type UnlistenFn = () => void;

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
  windowLabel?: string;
}

export interface BridgeWindow {
  label: string;
  minimize(): Promise<unknown>;
  maximize(): Promise<unknown>;
  unmaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  isMaximized(): Promise<boolean>;
  startDragging(): Promise<unknown>;
  setFullscreen(value: boolean): Promise<unknown>;
  scaleFactor(): Promise<number>;
  outerPosition(): Promise<{ x: number; y: number }>;
  isAlwaysOnTop(): Promise<boolean>;
  setAlwaysOnTop(value: boolean): Promise<unknown>;
}

export interface VelmaroBridge {
  /** What the program adds to the web platform where the webview lacks it. */
  features?: { nativePeer?: boolean };
  core: { invoke(cmd: string, args?: unknown): Promise<unknown> };
  event: {
    listen<T = unknown>(event: string, handler: (e: BridgeEvent<T>) => void): Promise<UnlistenFn>;
    emit(event: string, payload?: unknown): Promise<unknown>;
    emitTo(target: string, event: string, payload?: unknown): Promise<unknown>;
  };
  window: {
    label?: string;
    getCurrent(): BridgeWindow;
    getByLabel(label: string): BridgeWindow;
  };
  app: { getIdentifier(): Promise<string> };
  shell: { open(path: string): Promise<unknown> };
  path: {
    join(...paths: string[]): Promise<string>;
    resolveDirectory(directory: string, path?: string): Promise<string>;
  };
}

declare global {
  interface Window {
    __VELMARO__?: VelmaroBridge;
    __VELMARO_IPC__?: unknown;
  }
}

/** The bridge object, or null outside the desktop program. */
export function bridge(): VelmaroBridge | null {
  if (typeof window === 'undefined') return null;
  return window.__VELMARO__ ?? null;
}

/** The bridge, for code that only runs once the desktop form has been established. */
export function requireBridge(): VelmaroBridge {
  const b = bridge();
  if (!b) throw new Error('[platform] the desktop page bridge is missing');
  return b;
}
