import { describe, expect, it } from 'vitest';
import { clampPercent, formatBytes } from '../../../src/screens/remote/format';

describe('progress card figures', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024 + 100, '5.0 MB'],
    [3.25 * 1024 ** 3, '3.3 GB'],
    [2048 * 1024 ** 3, '2048.0 GB'],
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [-3, 0],
    [42.5, 42.5],
    [140, 100],
    [Number.NaN, 0],
  ])('percent %d clamps to %d', (value, clamped) => {
    expect(clampPercent(value)).toBe(clamped);
  });
});
