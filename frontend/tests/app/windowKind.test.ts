import { describe, expect, it } from 'vitest';
import { windowKind } from '../../src/app/windowKind';

describe('windowKind', () => {
  it.each([
    ['#/pet', 'pet'],
    ['#/pet?x', 'pet'],
    ['#/pet/x', 'main'],
    ['#/petting', 'main'],
    ['#/game', 'game'],
    ['#/game?mode=go', 'game'],
    ['#/game?mode=relay', 'game'],
    ['#/fileviewer', 'fileviewer'],
    ['#/fileviewer?root=/tmp', 'fileviewer'],
    ['#/chat', 'main'],
    ['#/login', 'main'],
    ['', 'main'],
  ])('%j → %s', (hash, kind) => expect(windowKind(hash)).toBe(kind));
});
