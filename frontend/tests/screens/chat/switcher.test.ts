// Shortcut matching and the cycle switchers' state machine, with the orders their items take.
import { describe, expect, it } from 'vitest';
import {
  CLOSED,
  matchesShortcut,
  orderAgentsForSwitcher,
  recentTarget,
  switcherKeyDown,
  switcherKeyUp,
  type SwitcherState,
} from '../../../src/screens/chat/switcher';

const press = (key: string, mods = '') => ({
  key,
  ctrlKey: mods.includes('c'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
  metaKey: mods.includes('m'),
});

describe('shortcut matching', () => {
  it.each([
    ['Ctrl+Q', press('q', 'c'), true],
    ['Ctrl+Q', press('Q', 'cs'), true],
    ['Ctrl+Tab', press('Tab', 'cs'), true],
    ['Ctrl+Q', press('q'), false],
    ['Ctrl+Q', press('q', 'ca'), false],
    ['Ctrl+Q', press('q', 'cm'), false],
    ['Alt+Space', press(' ', 'a'), true],
    ['Ctrl+Alt+K', press('k', 'ca'), true],
    ['Ctrl++', press('+', 'c'), true],
    ['Ctrl', press('Control', 'c'), false],
    ['', press('q', 'c'), false],
  ])('%s against %j → %s', (shortcut, event, expected) => {
    expect(matchesShortcut(event, shortcut)).toBe(expected);
  });
});

describe('switcher state machine', () => {
  const ctx = (count: number, currentIndex: number, targetIndex = -1) => ({
    shortcut: 'Ctrl+Q',
    count,
    currentIndex,
    targetIndex,
  });
  const open = (index: number): SwitcherState => ({ open: true, index });

  it.each([
    ['opens on the recent-list target', CLOSED, press('q', 'c'), ctx(4, 0, 2), open(2)],
    ['opens on the next item without target', CLOSED, press('q', 'c'), ctx(4, 1), open(2)],
    ['Shift opens on the previous item', CLOSED, press('q', 'cs'), ctx(4, 1), open(0)],
    ['wraps forwards', CLOSED, press('q', 'c'), ctx(3, 2), open(0)],
    ['wraps backwards', CLOSED, press('q', 'cs'), ctx(3, 0), open(2)],
    ['absent current counts as 0', CLOSED, press('q', 'c'), ctx(3, -1), open(1)],
    ['target out of range falls back', CLOSED, press('q', 'c'), ctx(3, 0, 7), open(1)],
    ['shortcut moves on', open(1), press('q', 'c'), ctx(3, 0), open(2)],
    ['Shift+shortcut moves back', open(0), press('q', 'cs'), ctx(3, 0), open(2)],
    ['ArrowDown moves on', open(2), press('ArrowDown', 'c'), ctx(3, 0), open(0)],
    ['ArrowUp moves back', open(1), press('ArrowUp', 'c'), ctx(3, 0), open(0)],
    ['Escape closes', open(1), press('Escape', 'c'), ctx(3, 0), CLOSED],
  ])('%s', (_name, state, event, context, expected) => {
    const outcome = switcherKeyDown(state, event, context);
    expect(outcome.state).toEqual(expected);
    expect(outcome.handled).toBe(true);
    expect(outcome.confirm).toBeNull();
  });

  it.each([
    ['one item does nothing', CLOSED, press('q', 'c'), ctx(1, 0)],
    ['other keys pass while closed', CLOSED, press('x', 'c'), ctx(3, 0)],
    ['other keys pass while open', open(1), press('x', 'c'), ctx(3, 0)],
  ])('%s', (_name, state, event, context) => {
    const outcome = switcherKeyDown(state, event, context);
    expect(outcome.handled).toBe(false);
    expect(outcome.state).toEqual(state);
  });

  it.each(['Control', 'Shift', 'Alt', 'Meta'])('releasing %s confirms', (key) => {
    expect(switcherKeyUp(open(2), { key })).toEqual({ state: CLOSED, handled: true, confirm: 2 });
  });

  it('releasing other keys or while closed confirms nothing', () => {
    expect(switcherKeyUp(open(2), { key: 'q' }).confirm).toBeNull();
    expect(switcherKeyUp(CLOSED, { key: 'Control' }).confirm).toBeNull();
  });
});

describe('switcher items', () => {
  const agents = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  it.each([
    ['recent order, unlisted after, current first', ['c', 'a'], 'b', ['b', 'c', 'a', 'd']],
    ['no recent list keeps the order', [], 'c', ['c', 'a', 'b', 'd']],
    ['unknown recent ids are ignored', ['x', 'd'], 'a', ['a', 'd', 'b', 'c']],
  ])('%s', (_name, recent, current, expected) => {
    expect(orderAgentsForSwitcher(agents, recent, current).map((a) => a.id)).toEqual(expected);
  });

  it.each([
    ['the most recent other listed id', ['s1', 's3', 's2'], 's1', 's3'],
    ['skips ids no longer listed', ['gone', 's2'], 's1', 's2'],
    ['none without another', ['s1'], 's1', null],
  ])('target: %s', (_name, recent, selected, expected) => {
    expect(recentTarget(recent, ['s1', 's2', 's3'], selected)).toBe(expected);
  });
});
