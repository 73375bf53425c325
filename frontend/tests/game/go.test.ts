import { describe, expect, it } from 'vitest';
import {
  emptyGoBoard,
  goLocalMove,
  newGoGame,
  passGo,
  placeStone,
  playGoStone,
  resignGo,
  scoreGo,
  type Stone,
} from '../../src/game/rules/go';

/** A board from rows of text at the top left: X black, O white, . empty. */
function board(...rows: string[]) {
  const b = emptyGoBoard();
  rows.forEach((line, r) =>
    [...line].forEach((ch, c) => {
      b[r][c] = ch === 'X' ? 'black' : ch === 'O' ? 'white' : null;
    }),
  );
  return b;
}

describe('Go placement', () => {
  const cases: [string, string[], number, number, Stone, boolean, number][] = [
    ['a stone on an empty point', [], 3, 3, 'black', true, 0],
    ['an occupied point', ['X'], 0, 0, 'white', false, 0],
    ['suicide in the corner', ['.X', 'X'], 0, 0, 'white', false, 0],
    ['a liberty-less stone that captures is valid', ['.XO', 'XO', 'O'], 0, 0, 'white', true, 2],
    ['capture of a group of two on its last liberty', ['OXX.', '.OO'], 0, 3, 'white', true, 2],
    ['suicide of a group', ['X.O', 'XO', 'O'], 0, 1, 'black', false, 0],
  ];
  it.each(cases)('%s', (_name, rows, r, c, color, valid, captured) => {
    const result = placeStone(board(...rows), r, c, color);
    expect(result.valid).toBe(valid);
    expect(result.captured).toHaveLength(captured);
    if (valid) expect(result.board[r][c]).toBe(color);
  });

  it('allows the immediate ko recapture', () => {
    // Black takes the white stone at (1,1) by playing (1,2); White retakes at (1,1) at once.
    const ko = board('.XO.', 'XO.O', '.XO.');
    const take = placeStone(ko, 1, 2, 'black');
    expect(take.valid).toBe(true);
    expect(take.captured).toEqual([[1, 1]]);
    const retake = placeStone(take.board, 1, 1, 'white');
    expect(retake.valid).toBe(true);
    expect(retake.captured).toEqual([[1, 2]]);
  });
});

describe('Go game end and scoring', () => {
  it('two passes end the game; a stone in between resets the count', () => {
    let g = passGo(newGoGame());
    expect(g.passes).toBe(1);
    g = playGoStone(g, 3, 3)!; // White's stone after Black's pass
    expect(g.passes).toBe(0);
    expect(g.moveCount).toBe(1);
    g = passGo(g);
    expect(g.result).toBeNull();
    g = passGo(g);
    expect(g.result).toEqual({ black: 0, white: 368.5, resigned: false });
    expect(playGoStone(g, 4, 4)).toBeNull();
  });

  it('scores areas: stones plus regions bordered by one colour, komi for White', () => {
    expect(scoreGo(emptyGoBoard())).toEqual({ black: 0, white: 7.5 });
    // A black wall on column 1 and a white wall on column 3: column 0 is Black's, column 2 is
    // bordered by both, columns 4-18 are White's.
    const walls = emptyGoBoard();
    for (let r = 0; r < 19; r++) {
      walls[r][1] = 'black';
      walls[r][3] = 'white';
    }
    expect(scoreGo(walls)).toEqual({ black: 19 + 19, white: 19 + 19 * 15 + 7.5 });
  });

  it('resigning keeps the score and marks the resignation', () => {
    const g = resignGo(playGoStone(newGoGame(), 9, 9)!);
    expect(g.result).toEqual({ black: 361, white: 7.5, resigned: true });
  });
});

describe('Go local player', () => {
  const fixed = (v: number) => () => v;

  it('captures a stone in atari', () => {
    // A black stone with White on three sides: every level takes it.
    const b = board();
    b[9][9] = 'black';
    b[8][9] = 'white';
    b[10][9] = 'white';
    b[9][8] = 'white';
    for (const level of ['easy', 'normal', 'hard'] as const) {
      expect(goLocalMove(b, 'white', level, fixed(0))).toEqual([9, 10]);
    }
  });

  it('prefers points near (4, 4) on an empty board and picks among the best two', () => {
    const empty = emptyGoBoard();
    const picks = new Set(
      [0, 0.3, 0.6, 0.99].map((r) => JSON.stringify(goLocalMove(empty, 'white', 'hard', fixed(r)))),
    );
    expect(picks.size).toBeLessThanOrEqual(2);
    for (const p of picks) {
      const [r, c] = JSON.parse(p) as [number, number];
      expect(Math.abs(r - 4) + Math.abs(c - 4)).toBeLessThanOrEqual(1);
    }
  });

  it('hard avoids a point where Black would capture the new stone', () => {
    // White at (4,4), the best point on an empty board, would be taken at once here.
    const b = emptyGoBoard();
    b[3][4] = 'black';
    b[4][3] = 'black';
    b[4][5] = 'black';
    expect(placeStone(b, 4, 4, 'white').valid).toBe(true);
    for (const r of [0, 0.99])
      expect(goLocalMove(b, 'white', 'hard', fixed(r))).not.toEqual([4, 4]);
  });

  it('passes when no point is playable', () => {
    const full = emptyGoBoard();
    for (let r = 0; r < 19; r++) for (let c = 0; c < 19; c++) full[r][c] = 'black';
    full[0][0] = null;
    full[18][18] = null;
    // Two holes: a white stone in either is suicide.
    expect(goLocalMove(full, 'white', 'hard', fixed(0))).toBeNull();
    // One hole: the stone takes the whole black group.
    full[18][18] = 'black';
    expect(goLocalMove(full, 'white', 'hard', fixed(0))).toEqual([0, 0]);
  });
});
