// Keyboard shortcuts as the settings store them: held modifiers in a fixed order, then the key.

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

/**
 * "Ctrl+Alt+Shift+Meta+Key" for a key press, with only the modifiers held; "Space" for the space
 * bar and upper case for one-character keys. A modifier pressed alone writes nothing ("").
 */
export function formatShortcut(event: {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}): string {
  if (MODIFIER_KEYS.has(event.key)) return '';
  const parts: string[] = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (event.metaKey) parts.push('Meta');
  let key = event.key;
  if (key === ' ') key = 'Space';
  else if (key.length === 1) key = key.toUpperCase();
  parts.push(key);
  return parts.join('+');
}

export const DEFAULT_SESSION_SWITCH_SHORTCUT = 'Ctrl+Q';

// Keys the chat's own text box, its lists and the switcher overlays select with: no shortcut may
// end with one, and older stored session shortcuts that do move to the default.
export const NAVIGATION_KEYS: ReadonlySet<string> = new Set([
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);

/** The session-switch shortcut as this version uses it (undefined stays unset). */
export function migrateSessionSwitchShortcut(value: string | undefined | null): string | undefined {
  if (!value) return undefined;
  const lastKey = value.split('+').pop() ?? '';
  if (value === 'Ctrl+W' || NAVIGATION_KEYS.has(lastKey)) return DEFAULT_SESSION_SWITCH_SHORTCUT;
  return value;
}
