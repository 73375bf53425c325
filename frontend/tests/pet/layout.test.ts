import { describe, expect, it } from 'vitest';
import {
  baseWidth,
  BASE_SIZE,
  chatHeight,
  elapsedText,
  planFigures,
  shouldFlip,
  statusShown,
  toPhysical,
} from '../../src/pet/layout';

describe('pet window sizes', () => {
  it.each([
    ['the base window', { width: baseWidth(false), height: BASE_SIZE }, 1, [165, 165]],
    ['with the status badge', { width: baseWidth(true), height: BASE_SIZE }, 1, [213, 165]],
    ['on a 1.5 screen', { width: baseWidth(false), height: BASE_SIZE }, 1.5, [248, 248]],
    ['the chat on a 1.25 screen', { width: 445, height: chatHeight(233) }, 1.25, [556, 316]],
  ])('%s', (_, size, scale, [width, height]) => {
    expect(toPhysical({ ...size, anchor: 'bottom-right' }, scale)).toEqual({
      width,
      height,
      anchor: 'bottom-right',
    });
  });

  it.each([
    [0, 165],
    [60, 165],
    [200, 220],
    [380, 400],
    [600, 400],
  ])('a chat panel %i high makes the window %i high', (panel, height) => {
    expect(chatHeight(panel)).toBe(height);
  });

  it('flips the panel downward only without room above the window', () => {
    expect(shouldFlip(120, 1, 300)).toBe(true);
    expect(shouldFlip(400, 1, 300)).toBe(false);
    // Physical position, logical height: 450 / 1.5 = 300 < 308.
    expect(shouldFlip(450, 1.5, 300)).toBe(true);
  });

  it('shows the working badge only for a hidden main window and an on-top pet', () => {
    expect(statusShown(true, true, false, true)).toBe(true);
    expect(statusShown(true, true, true, true)).toBe(false);
    expect(statusShown(true, false, false, true)).toBe(false);
    expect(statusShown(true, true, null, true)).toBe(false);
    expect(statusShown(true, true, false, false)).toBe(false);
    expect(statusShown(false, false, null, true)).toBe(true);
  });
});

describe('pet chat figures', () => {
  it.each([
    [59, 'pet.chat.elapsedS', { h: 0, m: 0, s: 59 }],
    [61, 'pet.chat.elapsedMS', { h: 0, m: 1, s: 1 }],
    [3661, 'pet.chat.elapsedHMS', { h: 1, m: 1, s: 1 }],
  ])('%i s elapsed', (seconds, key, parts) => {
    expect(elapsedText(seconds)).toEqual([key, parts]);
  });

  it.each([
    [[], 0, false],
    [['completed', 'in_progress', 'pending', 'pending'], 0.375, true],
    [['completed', 'completed'], 1, false],
    [['in_progress'], 0.5, true],
  ])('plan %j has ratio %d', (statuses, ratio, inProgress) => {
    const figures = planFigures(statuses.map((status, i) => ({ step: `s${i}`, status })));
    expect(figures.ratio).toBeCloseTo(ratio);
    expect(figures.inProgress).toBe(inProgress);
  });
});
