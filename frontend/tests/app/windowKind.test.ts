import { describe, expect, it } from 'vitest';
import { startRoute, windowKind } from '../../src/app/windowKind';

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

describe('startRoute', () => {
  it.each([
    ['', false, '/login'],
    ['#/', false, '/login'],
    ['', true, '/home'],
    ['#/?from=tray', true, '/home'],
    ['#/chat', true, null],
    ['#/login', false, null],
    ['#/pet', false, null],
    ['#/game', true, null],
  ])('%j, token %s → %s', (hash, hasToken, start) =>
    expect(startRoute(hash, hasToken)).toBe(start),
  );
});
