import { describe, expect, it } from 'vitest';
import {
  applyXqMove,
  emptyXqBoard,
  initialXqBoard,
  isLegalXqMove,
  xqColorMoves,
  xqLocalMove,
  xqMinimax,
  xqPieceMoves,
  xqWinner,
  type XqColor,
  type XqPiece,
  type XqType,
} from '../../src/game/rules/xiangqi';

type Placed = [row: number, col: number, type: XqType, color: XqColor];

/** A board with both generals (so no game is over) plus the given pieces. */
function board(...pieces: Placed[]) {
  const b = emptyXqBoard();
  b[0][4] = { type: 'general', color: 'black' };
  b[9][4] = { type: 'general', color: 'red' };
  for (const [r, c, type, color] of pieces) b[r][c] = { type, color } as XqPiece;
  return b;
}

const mv = (fromRow: number, fromCol: number, toRow: number, toCol: number) => ({
  fromRow,
  fromCol,
  toRow,
  toCol,
});

describe('Chinese chess move legality', () => {
  const cases: [string, Placed[], ReturnType<typeof mv>, XqColor, boolean][] = [
    ['horse leg free, (9,1) to (7,0)', [[9, 1, 'horse', 'red']], mv(9, 1, 7, 0), 'red', true],
    ['horse leg free, (9,1) to (7,2)', [[9, 1, 'horse', 'red']], mv(9, 1, 7, 2), 'red', true],
    [
      'horse leg blocked at (8,1), to (7,0)',
      [
        [9, 1, 'horse', 'red'],
        [8, 1, 'soldier', 'black'],
      ],
      mv(9, 1, 7, 0),
      'red',
      false,
    ],
    [
      'horse leg blocked at (8,1), to (7,2)',
      [
        [9, 1, 'horse', 'red'],
        [8, 1, 'soldier', 'red'],
      ],
      mv(9, 1, 7, 2),
      'red',
      false,
    ],
    [
      'horse sideways L uses the column leg',
      [
        [5, 4, 'horse', 'red'],
        [5, 5, 'soldier', 'red'],
      ],
      mv(5, 4, 4, 6),
      'red',
      false,
    ],
    ['cannon slides over nothing', [[7, 1, 'cannon', 'red']], mv(7, 1, 7, 6), 'red', true],
    [
      'cannon captures over one screen',
      [
        [7, 1, 'cannon', 'red'],
        [5, 1, 'soldier', 'red'],
        [2, 1, 'horse', 'black'],
      ],
      mv(7, 1, 2, 1),
      'red',
      true,
    ],
    [
      'cannon cannot capture with no screen',
      [
        [7, 1, 'cannon', 'red'],
        [2, 1, 'horse', 'black'],
      ],
      mv(7, 1, 2, 1),
      'red',
      false,
    ],
    [
      'cannon cannot capture over two screens',
      [
        [7, 1, 'cannon', 'red'],
        [5, 1, 'soldier', 'red'],
        [4, 1, 'soldier', 'black'],
        [2, 1, 'horse', 'black'],
      ],
      mv(7, 1, 2, 1),
      'red',
      false,
    ],
    [
      'cannon cannot slide over a screen',
      [
        [7, 1, 'cannon', 'red'],
        [5, 1, 'soldier', 'red'],
      ],
      mv(7, 1, 3, 1),
      'red',
      false,
    ],
    [
      'chariot blocked on its file',
      [
        [9, 0, 'chariot', 'red'],
        [6, 0, 'soldier', 'red'],
      ],
      mv(9, 0, 5, 0),
      'red',
      false,
    ],
    [
      'chariot captures the first piece',
      [
        [9, 0, 'chariot', 'red'],
        [3, 0, 'soldier', 'black'],
      ],
      mv(9, 0, 3, 0),
      'red',
      true,
    ],
    [
      'red soldier across the river (row 4) steps sideways',
      [[4, 2, 'soldier', 'red']],
      mv(4, 2, 4, 3),
      'red',
      true,
    ],
    [
      'red soldier before the river (row 5) cannot step sideways',
      [[5, 2, 'soldier', 'red']],
      mv(5, 2, 5, 3),
      'red',
      false,
    ],
    ['red soldier steps forward', [[6, 2, 'soldier', 'red']], mv(6, 2, 5, 2), 'red', true],
    ['soldier never backwards', [[4, 2, 'soldier', 'red']], mv(4, 2, 5, 2), 'red', false],
    [
      'black soldier across (row 5) steps sideways',
      [[5, 2, 'soldier', 'black']],
      mv(5, 2, 5, 1),
      'black',
      true,
    ],
    [
      'black soldier at row 4 cannot step sideways',
      [[4, 2, 'soldier', 'black']],
      mv(4, 2, 4, 1),
      'black',
      false,
    ],
    ['elephant with a free eye', [[9, 2, 'elephant', 'red']], mv(9, 2, 7, 4), 'red', true],
    [
      'elephant eye blocked',
      [
        [9, 2, 'elephant', 'red'],
        [8, 3, 'soldier', 'black'],
      ],
      mv(9, 2, 7, 4),
      'red',
      false,
    ],
    [
      'red elephant cannot cross the river',
      [[5, 2, 'elephant', 'red']],
      mv(5, 2, 3, 4),
      'red',
      false,
    ],
    [
      'black elephant cannot cross the river',
      [[4, 2, 'elephant', 'black']],
      mv(4, 2, 6, 4),
      'black',
      false,
    ],
    ['general stays in the palace', [], mv(9, 4, 9, 3), 'red', true],
    ['general cannot leave the palace', [[7, 3, 'general', 'red']], mv(7, 3, 6, 3), 'red', false],
    ['general moves one step only', [], mv(9, 4, 7, 4), 'red', false],
    [
      'advisor moves diagonally in the palace',
      [[9, 3, 'advisor', 'red']],
      mv(9, 3, 8, 4),
      'red',
      true,
    ],
    ['advisor cannot leave the palace', [[8, 3, 'advisor', 'red']], mv(8, 3, 7, 2), 'red', false],
    [
      'no capture of an own piece',
      [
        [9, 0, 'chariot', 'red'],
        [8, 0, 'soldier', 'red'],
      ],
      mv(9, 0, 8, 0),
      'red',
      false,
    ],
    ['no move of the other colour', [[9, 0, 'chariot', 'red']], mv(9, 0, 8, 0), 'black', false],
    ['generals may face each other', [], mv(0, 4, 1, 4), 'black', true],
  ];
  it.each(cases)('%s', (_name, pieces, move, color, expected) => {
    expect(isLegalXqMove(board(...pieces), move, color)).toBe(expected);
  });
});

describe('Chinese chess game flow', () => {
  it('starts with 44 moves for each side, Red first', () => {
    const start = initialXqBoard();
    expect(xqColorMoves(start, 'red')).toHaveLength(44);
    expect(xqColorMoves(start, 'black')).toHaveLength(44);
    expect(xqWinner(start)).toBeNull();
  });

  it('a captured general ends the game at once, even if it could be avenged', () => {
    // Red's chariot takes the general although Black's chariot at (0,0) could take it back.
    const b = board([2, 4, 'chariot', 'red'], [0, 0, 'chariot', 'black']);
    const after = applyXqMove(b, mv(2, 4, 0, 4));
    expect(xqWinner(after)).toBe('red');
    // The search looks no further than the missing general.
    expect(xqMinimax(after, 3, -Infinity, Infinity, true, 'black')).toBe(-10000);
    expect(xqMinimax(applyXqMove(b, mv(0, 0, 9, 0)), 0, -Infinity, Infinity, true, 'black')).toBe(
      0,
    );
  });
});

describe('Chinese chess local player', () => {
  const fixed = (value: number) => () => value;

  it('hard takes a hanging horse', () => {
    const b = emptyXqBoard();
    b[0][3] = { type: 'general', color: 'black' };
    b[2][0] = { type: 'chariot', color: 'black' };
    b[9][5] = { type: 'general', color: 'red' };
    b[2][5] = { type: 'horse', color: 'red' };
    expect(xqLocalMove(b, 'black', 'hard', fixed(0))).toEqual(mv(2, 0, 2, 5));
  });

  it('hard takes the general at once when it can', () => {
    const b = board([5, 4, 'chariot', 'black'], [8, 0, 'chariot', 'red']);
    expect(xqMinimax(applyXqMove(b, mv(5, 4, 9, 4)), 2, -Infinity, Infinity, false, 'black')).toBe(
      10000,
    );
  });

  it('keeps 2 / 3 / 8 candidates by level and picks among them with the random source', () => {
    const start = initialXqBoard();
    // The random source's last draw picks among the kept moves: 0.99 takes the last one kept.
    const picked = (level: 'easy' | 'normal' | 'hard') => {
      const seen = new Set<string>();
      for (const r of [0, 0.26, 0.51, 0.76, 0.99]) {
        const m = xqLocalMove(start, 'black', level, fixed(r));
        seen.add(JSON.stringify(m));
      }
      return seen.size;
    };
    expect(picked('hard')).toBeLessThanOrEqual(2);
    expect(picked('normal')).toBeLessThanOrEqual(3);
    expect(xqLocalMove(board(), 'black', 'hard', Math.random)).not.toBeNull();
    const lonely = emptyXqBoard();
    lonely[0][4] = { type: 'general', color: 'black' };
    lonely[9][4] = { type: 'general', color: 'red' };
    lonely[1][4] = { type: 'soldier', color: 'red' };
    lonely[0][3] = { type: 'soldier', color: 'red' };
    lonely[0][5] = { type: 'soldier', color: 'red' };
    // Every step of the black general is a capture or blocked: it still has moves (captures).
    expect(xqLocalMove(lonely, 'black', 'easy', fixed(0.5))).not.toBeNull();
  });

  it('a side without pieces has no move', () => {
    const b = emptyXqBoard();
    b[9][4] = { type: 'general', color: 'red' };
    expect(xqLocalMove(b, 'black', 'hard')).toBeNull();
  });
});

describe('Chinese chess move lists', () => {
  it('list exactly the legal targets of each piece, in board order, through a played game', () => {
    let board = initialXqBoard();
    let color: XqColor = 'red';
    let seed = 7;
    const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    for (let ply = 0; ply < 60 && !xqWinner(board); ply++) {
      for (let r = 0; r < 10; r++) {
        for (let c = 0; c < 9; c++) {
          const piece = board[r][c];
          if (!piece) continue;
          const scan = [];
          for (let tr = 0; tr < 10; tr++) {
            for (let tc = 0; tc < 9; tc++) {
              const m = mv(r, c, tr, tc);
              if (isLegalXqMove(board, m, piece.color)) scan.push(m);
            }
          }
          expect(xqPieceMoves(board, r, c)).toEqual(scan);
        }
      }
      const move = xqLocalMove(board, color, 'easy', random);
      if (!move) break;
      board = applyXqMove(board, move);
      color = color === 'red' ? 'black' : 'red';
    }
  });
});
