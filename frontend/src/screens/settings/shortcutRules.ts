// Which key presses the settings page's shortcut recorder accepts for a row.
import { formatShortcut, NAVIGATION_KEYS } from '../../app-context/shortcuts';

/** Combinations the embedded browser takes before the page sees them. */
export const RESERVED_SHORTCUTS: ReadonlySet<string> = new Set([
  'Ctrl+W',
  'Ctrl+Shift+W',
  'Ctrl+T',
  'Ctrl+Shift+T',
  'Ctrl+N',
  'Ctrl+Shift+N',
  'Ctrl+R',
  'Ctrl+Shift+R',
  'F5',
  'Ctrl+P',
  'Ctrl+F',
  'F3',
  'Ctrl+S',
  'Ctrl+U',
  'Ctrl+0',
  'Ctrl+Plus',
  'Ctrl+Minus',
  'F11',
  'F12',
  'Ctrl+Shift+I',
  'Ctrl+Shift+J',
  'Ctrl+Shift+C',
]);

export const SHORTCUT_ROWS = [
  { key: 'runningViewShortcut', fallback: 'F6' },
  { key: 'agentSwitchShortcut', fallback: 'Ctrl+Tab' },
  { key: 'sessionSwitchShortcut', fallback: 'Ctrl+Q' },
] as const;

export type ShortcutKey = (typeof SHORTCUT_ROWS)[number]['key'];

export type RecorderOutcome =
  | { kind: 'stop' }
  | { kind: 'ignore' }
  | { kind: 'save'; shortcut: string }
  | { kind: 'refuse'; reason: 'reserved' | 'navigation' | 'taken'; shortcut: string };

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/**
 * What a key press means while `row` is recording. `current` holds every row's shortcut as
 * shown; Backspace/Delete answer the row's default as a save.
 */
export function judgeKeyPress(
  press: KeyPress,
  row: ShortcutKey,
  current: Record<ShortcutKey, string>,
): RecorderOutcome {
  if (press.key === 'Escape') return { kind: 'stop' };
  if (press.key === 'Backspace' || press.key === 'Delete') {
    const fallback = SHORTCUT_ROWS.find((r) => r.key === row)!.fallback;
    return { kind: 'save', shortcut: fallback };
  }
  // The browser names these by their character, the table by word; "+" needs Shift on most
  // layouts, which the browser's zoom key ignores too.
  const named =
    press.key === '+' || press.key === '=' ? 'Plus' : press.key === '-' ? 'Minus' : null;
  const shortcut = formatShortcut(
    named && press.ctrlKey
      ? { ...press, key: named, shiftKey: press.key === '+' ? false : press.shiftKey }
      : press,
  );
  if (!shortcut) return { kind: 'ignore' };
  if (RESERVED_SHORTCUTS.has(shortcut)) return { kind: 'refuse', reason: 'reserved', shortcut };
  if (NAVIGATION_KEYS.has(press.key)) return { kind: 'refuse', reason: 'navigation', shortcut };
  const taken = SHORTCUT_ROWS.some((r) => r.key !== row && current[r.key] === shortcut);
  if (taken) return { kind: 'refuse', reason: 'taken', shortcut };
  return { kind: 'save', shortcut };
}
