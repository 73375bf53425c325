import { describe, expect, it } from 'vitest';
import { compareVersions, isNewerVersion } from '../../src/ui/version';

describe('isNewerVersion (latest, installed)', () => {
  it.each([
    ['1.0', '0.9', true],
    ['0.9', '1.0', false],
    ['1.2.10', '1.2.9', true],
    ['1.0.0', '1.0.0-rc.1', true],
    ['1.0.0-rc.1', '1.0.0', false],
    ['1.0.0-beta.2', '1.0.0-beta.1', true],
    ['v2.0', '1.9', true],
    ['V1.0.1', 'v1.0.0', true],
    ['1.0', '1.0.0', false],
    ['1.0.0', '1.0.0', false],
    ['abc', 'abd', false],
    ['', '1.0', false],
    ['1.0', '', false],
    ['1.0', undefined, false],
  ])('%s against %s → %s', (latest, installed, expected) => {
    expect(isNewerVersion(latest, installed)).toBe(expected);
  });
});

describe('compareVersions', () => {
  it.each([
    ['1.2.10', '1.2.9', 1],
    ['1.2', '1.2.0', 0],
    ['1.2.1-beta', '1.2.1', -1],
    ['2', '10', -1],
    ['1.x', '1.0', 0],
  ])('%s against %s → %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});
