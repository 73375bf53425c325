// Go on a 19 × 19 board with area scoring, captures and no suicide. There is no ko rule: an
// immediate recapture is allowed.
import type { RandomSource } from './xiangqi';

export type Stone = 'black' | 'white';
export type GoBoard = ReadonlyArray<ReadonlyArray<Stone | null>>;
export type GoPoint = readonly [row: number, col: number];
export type GoLevel = 'easy' | 'normal' | 'hard';

export const GO_SIZE = 19;
export const KOMI = 7.5;
export const STAR_POINTS = [3, 9, 15];

export function otherStone(color: Stone): Stone {
  return color === 'black' ? 'white' : 'black';
}

export function emptyGoBoard(): (Stone | null)[][] {
  return Array.from({ length: GO_SIZE }, () => Array<Stone | null>(GO_SIZE).fill(null));
}

const onBoard = (r: number, c: number) => r >= 0 && r < GO_SIZE && c >= 0 && c < GO_SIZE;

function neighbours(r: number, c: number): GoPoint[] {
  const out: GoPoint[] = [];
  if (r > 0) out.push([r - 1, c]);
  if (r < GO_SIZE - 1) out.push([r + 1, c]);
  if (c > 0) out.push([r, c - 1]);
  if (c < GO_SIZE - 1) out.push([r, c + 1]);
  return out;
}

/** The stones connected to (row, col) and the number of distinct liberties of that group. */
export function groupAt(board: GoBoard, row: number, col: number) {
  const color = board[row][col];
  const stones: GoPoint[] = [];
  const liberties = new Set<number>();
  if (!color) return { stones, liberties: 0 };
  const seen = new Set<number>([row * GO_SIZE + col]);
  const stack: GoPoint[] = [[row, col]];
  while (stack.length > 0) {
    const [r, c] = stack.pop()!;
    stones.push([r, c]);
    for (const [nr, nc] of neighbours(r, c)) {
      const v = board[nr][nc];
      const key = nr * GO_SIZE + nc;
      if (v === null) liberties.add(key);
      else if (v === color && !seen.has(key)) {
        seen.add(key);
        stack.push([nr, nc]);
      }
    }
  }
  return { stones, liberties: liberties.size };
}

export interface Placement {
  board: GoBoard;
  captured: GoPoint[];
  valid: boolean;
}

export function placeStone(board: GoBoard, row: number, col: number, color: Stone): Placement {
  if (!onBoard(row, col) || board[row][col] !== null) return { board, captured: [], valid: false };
  const next = board.map((line) => line.slice());
  next[row][col] = color;
  const captured: GoPoint[] = [];
  const enemy = otherStone(color);
  for (const [nr, nc] of neighbours(row, col)) {
    if (next[nr][nc] !== enemy) continue;
    const group = groupAt(next, nr, nc);
    if (group.liberties > 0) continue;
    for (const [gr, gc] of group.stones) {
      next[gr][gc] = null;
      captured.push([gr, gc]);
    }
  }
  if (captured.length === 0 && groupAt(next, row, col).liberties === 0) {
    return { board, captured: [], valid: false };
  }
  return { board: next, captured, valid: true };
}

/** Every point where `color` may play, in row-major order. */
export function legalGoPoints(board: GoBoard, color: Stone): GoPoint[] {
  const points: GoPoint[] = [];
  for (let r = 0; r < GO_SIZE; r++) {
    for (let c = 0; c < GO_SIZE; c++) {
      if (board[r][c] === null && placeStone(board, r, c, color).valid) points.push([r, c]);
    }
  }
  return points;
}

/** Area scoring: stones plus empty regions bordered by one colour only; White gets the komi. */
export function scoreGo(board: GoBoard): { black: number; white: number } {
  let black = 0;
  let white = KOMI;
  const seen = new Set<number>();
  for (let r = 0; r < GO_SIZE; r++) {
    for (let c = 0; c < GO_SIZE; c++) {
      const v = board[r][c];
      if (v === 'black') black += 1;
      else if (v === 'white') white += 1;
      else if (!seen.has(r * GO_SIZE + c)) {
        let size = 0;
        const borders = new Set<Stone>();
        const stack: GoPoint[] = [[r, c]];
        seen.add(r * GO_SIZE + c);
        while (stack.length > 0) {
          const [er, ec] = stack.pop()!;
          size += 1;
          for (const [nr, nc] of neighbours(er, ec)) {
            const n = board[nr][nc];
            const key = nr * GO_SIZE + nc;
            if (n) borders.add(n);
            else if (!seen.has(key)) {
              seen.add(key);
              stack.push([nr, nc]);
            }
          }
        }
        if (borders.size === 1) {
          if (borders.has('black')) black += size;
          else white += size;
        }
      }
    }
  }
  return { black, white };
}

// ---- the game as the view keeps it ----

export interface GoGame {
  board: GoBoard;
  toMove: Stone;
  /** Consecutive passes; two end the game. */
  passes: number;
  /** Stones played so far. */
  moveCount: number;
  lastMove: GoPoint | null;
  /** Every move in order: a point, or null for a pass. */
  history: { color: Stone; point: GoPoint | null }[];
  result: GoResult | null;
}

export interface GoResult {
  black: number;
  white: number;
  resigned: boolean;
}

export function newGoGame(): GoGame {
  return {
    board: emptyGoBoard(),
    toMove: 'black',
    passes: 0,
    moveCount: 0,
    lastMove: null,
    history: [],
    result: null,
  };
}

/** The game after the side to move plays (row, col); null when the point is not playable. */
export function playGoStone(game: GoGame, row: number, col: number): GoGame | null {
  if (game.result) return null;
  const placed = placeStone(game.board, row, col, game.toMove);
  if (!placed.valid) return null;
  return {
    board: placed.board,
    toMove: otherStone(game.toMove),
    passes: 0,
    moveCount: game.moveCount + 1,
    lastMove: [row, col],
    history: [...game.history, { color: game.toMove, point: [row, col] }],
    result: null,
  };
}

export function passGo(game: GoGame): GoGame {
  if (game.result) return game;
  const passes = game.passes + 1;
  const next: GoGame = {
    ...game,
    toMove: otherStone(game.toMove),
    passes,
    history: [...game.history, { color: game.toMove, point: null }],
  };
  if (passes >= 2) next.result = { ...scoreGo(game.board), resigned: false };
  return next;
}

export function resignGo(game: GoGame): GoGame {
  if (game.result) return game;
  return { ...game, result: { ...scoreGo(game.board), resigned: true } };
}

// ---- the built-in player ----

const KEEP: Record<GoLevel, number> = { easy: 15, normal: 5, hard: 2 };

/** The built-in player's point for `color`, or null (a pass) when no point is playable. */
export function goLocalMove(
  board: GoBoard,
  color: Stone,
  level: GoLevel,
  random: RandomSource = Math.random,
): GoPoint | null {
  const enemy = otherStone(color);
  const scored: { point: GoPoint; score: number }[] = [];
  for (let r = 0; r < GO_SIZE; r++) {
    for (let c = 0; c < GO_SIZE; c++) {
      if (board[r][c] !== null) continue;
      const placed = placeStone(board, r, c, color);
      if (!placed.valid) continue;
      const liberties = groupAt(placed.board, r, c).liberties;
      // The distance term is centred on (4, 4), as the player has always played.
      const d = Math.abs(r - 4) + Math.abs(c - 4);
      let score =
        random() * 10 +
        50 * placed.captured.length +
        2 * (8 - d) +
        3 * liberties -
        (liberties === 1 ? 20 : 0);
      if (level === 'hard') {
        for (const [nr, nc] of neighbours(r, c)) {
          const v = placed.board[nr][nc];
          if (v === enemy && groupAt(placed.board, nr, nc).liberties === 1) score += 30;
          if (v === null) {
            const reply = placeStone(placed.board, nr, nc, enemy);
            if (reply.valid && reply.captured.some(([cr, cc]) => cr === r && cc === c)) score -= 40;
          }
        }
      } else if (level === 'easy') {
        score += random() * 30;
      }
      scored.push({ point: [r, c], score });
    }
  }
  if (scored.length === 0) return null;
  scored.sort((a, b) => b.score - a.score);
  const keep = scored.slice(0, KEEP[level]);
  return keep[Math.min(keep.length - 1, Math.floor(random() * keep.length))].point;
}
