// The terminal emulator of one pane: xterm.js with its fit, search and link addons, behind the
// few operations the pane uses (so the pane's logic can be exercised without a real emulator).
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { Terminal, type ITheme } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';

export interface Disposable {
  dispose(): void;
}

export interface Emulator {
  readonly cols: number;
  readonly rows: number;
  /** Fits the emulator to its element; a failure (e.g. a hidden element) is left alone. */
  fit(): void;
  write(data: Uint8Array | string, done?: () => void): void;
  onData(callback: (data: string) => void): Disposable;
  onSelectionChange(callback: () => void): Disposable;
  /** Called with every key event first; answering false keeps it from the emulator. */
  onKey(handler: (event: KeyboardEvent) => boolean): void;
  getSelection(): string;
  /** Delivers text as a paste, bracketed when the program asked for that. */
  paste(text: string): void;
  selectAll(): void;
  clear(): void;
  focus(): void;
  find(text: string, backwards: boolean): boolean;
  clearFind(): void;
  setDark(dark: boolean): void;
  dispose(): void;
}

const ANSI = {
  black: '#000000',
  red: '#cd3131',
  green: '#0dbc79',
  yellow: '#e5e510',
  blue: '#2472c8',
  magenta: '#bc3fbc',
  cyan: '#11a8cd',
  white: '#e5e5e5',
  brightBlack: '#666666',
  brightRed: '#f14c4c',
  brightGreen: '#23d18b',
  brightYellow: '#f5f543',
  brightBlue: '#3b8eea',
  brightMagenta: '#d670d6',
  brightCyan: '#29b8db',
  brightWhite: '#e5e5e5',
};

export function terminalTheme(dark: boolean): ITheme {
  return dark
    ? {
        ...ANSI,
        background: '#1e1e1e',
        foreground: '#cccccc',
        cursor: '#aeafad',
        selectionBackground: 'rgba(255,255,255,0.25)',
      }
    : {
        ...ANSI,
        background: '#ffffff',
        foreground: '#333333',
        cursor: '#333333',
        selectionBackground: 'rgba(0,0,0,0.18)',
      };
}

// The list ends in the system's monospace font wherever the first three are missing.
export const TERMINAL_FONT = 'Consolas, "Cascadia Mono", "Courier New", monospace';

/** Element property under which the pane's terminal is reachable from developer tools. */
export const TERMINAL_PROPERTY = 'xterm';

export function createEmulator(
  element: HTMLElement,
  dark: boolean,
  openLink: (uri: string) => void,
): Emulator {
  const term = new Terminal({
    cursorBlink: true,
    fontSize: 13,
    fontFamily: TERMINAL_FONT,
    lineHeight: 1.2,
    scrollback: 5000,
    allowProposedApi: true,
    theme: terminalTheme(dark),
  });
  const fitAddon = new FitAddon();
  const search = new SearchAddon();
  term.loadAddon(fitAddon);
  term.loadAddon(search);
  term.loadAddon(new WebLinksAddon((_event, uri) => openLink(uri)));
  term.open(element);
  Object.defineProperty(element, TERMINAL_PROPERTY, { value: term, configurable: true });

  return {
    get cols() {
      return term.cols;
    },
    get rows() {
      return term.rows;
    },
    fit() {
      try {
        fitAddon.fit();
      } catch {
        // Not laid out yet; the size observer fits again once it is.
      }
    },
    write: (data, done) => term.write(data, done),
    onData: (callback) => term.onData(callback),
    onSelectionChange: (callback) => term.onSelectionChange(callback),
    onKey: (handler) => term.attachCustomKeyEventHandler(handler),
    getSelection: () => term.getSelection(),
    paste: (text) => term.paste(text),
    selectAll: () => term.selectAll(),
    clear: () => term.clear(),
    focus: () => term.focus(),
    find: (text, backwards) => (backwards ? search.findPrevious(text) : search.findNext(text)),
    clearFind: () => search.clearDecorations(),
    setDark: (d) => {
      term.options.theme = terminalTheme(d);
    },
    dispose: () => {
      delete (element as unknown as Record<string, unknown>)[TERMINAL_PROPERTY];
      term.dispose();
    },
  };
}
