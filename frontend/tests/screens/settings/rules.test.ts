import { describe, expect, it } from 'vitest';
import { checkNewPassword } from '../../../src/screens/settings/accountChecks';
import { relayState } from '../../../src/screens/settings/relayState';
import { judgeKeyPress, type ShortcutKey } from '../../../src/screens/settings/shortcutRules';
import type { RelayStatus } from '../../../src/gateway';

const press = (
  key: string,
  mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {},
) => ({
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

const CURRENT: Record<ShortcutKey, string> = {
  runningViewShortcut: 'F6',
  agentSwitchShortcut: 'Ctrl+Tab',
  sessionSwitchShortcut: 'Ctrl+Q',
};

describe('shortcut recorder', () => {
  it.each([
    [
      'Ctrl+R reserved',
      press('r', { ctrlKey: true }),
      'runningViewShortcut',
      { kind: 'refuse', reason: 'reserved', shortcut: 'Ctrl+R' },
    ],
    [
      'F5 reserved',
      press('F5'),
      'agentSwitchShortcut',
      { kind: 'refuse', reason: 'reserved', shortcut: 'F5' },
    ],
    [
      'Ctrl+Plus reserved',
      press('+', { ctrlKey: true, shiftKey: true }),
      'runningViewShortcut',
      { kind: 'refuse', reason: 'reserved', shortcut: 'Ctrl+Plus' },
    ],
    [
      'Ctrl+= is Ctrl+Plus',
      press('=', { ctrlKey: true }),
      'runningViewShortcut',
      { kind: 'refuse', reason: 'reserved', shortcut: 'Ctrl+Plus' },
    ],
    [
      'Alt+Home navigation',
      press('Home', { altKey: true }),
      'runningViewShortcut',
      { kind: 'refuse', reason: 'navigation', shortcut: 'Alt+Home' },
    ],
    [
      'F6 taken by the running view',
      press('F6'),
      'sessionSwitchShortcut',
      { kind: 'refuse', reason: 'taken', shortcut: 'F6' },
    ],
    [
      'own shortcut again is fine',
      press('F6'),
      'runningViewShortcut',
      { kind: 'save', shortcut: 'F6' },
    ],
    [
      'Shift alone ignored',
      press('Shift', { shiftKey: true }),
      'runningViewShortcut',
      { kind: 'ignore' },
    ],
    ['Escape stops', press('Escape'), 'runningViewShortcut', { kind: 'stop' }],
    [
      'Backspace restores the agent default',
      press('Backspace'),
      'agentSwitchShortcut',
      { kind: 'save', shortcut: 'Ctrl+Tab' },
    ],
    [
      'Delete restores the session default',
      press('Delete'),
      'sessionSwitchShortcut',
      { kind: 'save', shortcut: 'Ctrl+Q' },
    ],
    [
      'Alt+K saved',
      press('k', { altKey: true }),
      'sessionSwitchShortcut',
      { kind: 'save', shortcut: 'Alt+K' },
    ],
  ] as const)('%s', (_name, event, row, expected) => {
    expect(judgeKeyPress(event, row, CURRENT)).toEqual(expected);
  });
});

const status = (fields: Partial<RelayStatus>): RelayStatus => ({
  paired: true,
  enabled: true,
  connected: false,
  failureCount: 0,
  gatewayId: 'g1',
  lastError: '',
  ...fields,
});

describe('relay state', () => {
  it.each([
    [{ paired: false }, 'notEnabled'],
    [{ connected: true }, 'online'],
    [{ failureCount: 2 }, 'connecting'],
    [{ failureCount: 3 }, 'failed'],
    [{ enabled: false, failureCount: 5 }, 'linkedOff'],
  ] as const)('%o → %s', (fields, expected) => {
    expect(relayState(status(fields))).toBe(expected);
  });
});

describe('password checks', () => {
  it.each([
    ['abcdef', 'abcdef', null],
    ['abcde', 'abcde', 'settings.password.tooShort'],
    ['Secret1', 'secret1', 'settings.password.mismatch'],
    ['abc', 'abcd', 'settings.password.mismatch'],
  ])('%s / %s', (next, confirmation, expected) => {
    expect(checkNewPassword(next, confirmation)).toBe(expected);
  });
});
