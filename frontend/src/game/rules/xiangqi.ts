// Chinese chess as the game window plays it: rows 0-9 from the top (Black's side), columns 0-8
// from the left. The rules are deliberately small: a game ends when a general is taken, and
// there is no check, flying-general or repetition rule.

export type XqColor = 'red' | 'black';
export type XqType =
  'general' | 'advisor' | 'elephant' | 'horse' | 'chariot' | 'cannon' | 'soldier';
export interface XqPiece {
  type: XqType;
  color: XqColor;
}
export type XqBoard = ReadonlyArray<ReadonlyArray<XqPiece | null>>;
export interface XqMove {
  fromRow: number;
  fromCol: number;
  toRow: number;
  toCol: number;
}
export type XqLevel = 'easy' | 'normal' | 'hard';
/** A source of numbers in [0, 1), as Math.random. */
export type RandomSource = () => number;

export const XQ_ROWS = 10;
export const XQ_COLS = 9;

export const PIECE_VALUES: Record<XqType, number> = {
  general: 10000,
  chariot: 90,
  cannon: 45,
  horse: 40,
  elephant: 20,
  advisor: 20,
  soldier: 10,
};

const CHARS: Record<XqColor, Record<XqType, string>> = {
  red: {
    general: '帅',
    advisor: '仕',
    elephant: '相',
    horse: '马',
    chariot: '车',
    cannon: '炮',
    soldier: '兵',
  },
  black: {
    general: '将',
    advisor: '士',
    elephant: '象',
    horse: '马',
    chariot: '车',
    cannon: '炮',
    soldier: '卒',
  },
};

export function pieceChar(piece: XqPiece): string {
  return CHARS[piece.color][piece.type];
}

export function opponent(color: XqColor): XqColor {
  return color === 'red' ? 'black' : 'red';
}

const BACK_RANK: XqType[] = [
  'chariot',
  'horse',
  'elephant',
  'advisor',
  'general',
  'advisor',
  'elephant',
  'horse',
  'chariot',
];

export function emptyXqBoard(): (XqPiece | null)[][] {
  return Array.from({ length: XQ_ROWS }, () => Array<XqPiece | null>(XQ_COLS).fill(null));
}

export function initialXqBoard(): XqBoard {
  const board = emptyXqBoard();
  const setSide = (color: XqColor, back: number, cannons: number, soldiers: number) => {
    BACK_RANK.forEach((type, col) => (board[back][col] = { type, color }));
    board[cannons][1] = { type: 'cannon', color };
    board[cannons][7] = { type: 'cannon', color };
    for (const col of [0, 2, 4, 6, 8]) board[soldiers][col] = { type: 'soldier', color };
  };
  setSide('black', 0, 2, 3);
  setSide('red', 9, 7, 6);
  return board;
}

const onBoard = (row: number, col: number) =>
  row >= 0 && row < XQ_ROWS && col >= 0 && col < XQ_COLS;

function inPalace(color: XqColor, row: number, col: number): boolean {
  if (col < 3 || col > 5) return false;
  return color === 'red' ? row >= 7 && row <= 9 : row >= 0 && row <= 2;
}

/** Pieces strictly between two points of one row or column. */
function piecesBetween(board: XqBoard, move: XqMove): number {
  const { fromRow, fromCol, toRow, toCol } = move;
  const dr = Math.sign(toRow - fromRow);
  const dc = Math.sign(toCol - fromCol);
  let count = 0;
  for (let r = fromRow + dr, c = fromCol + dc; r !== toRow || c !== toCol; r += dr, c += dc) {
    if (board[r][c]) count += 1;
  }
  return count;
}

/** Whether `color` may make `move` on `board`. */
export function isLegalXqMove(board: XqBoard, move: XqMove, color: XqColor): boolean {
  const { fromRow, fromCol, toRow, toCol } = move;
  if (!onBoard(fromRow, fromCol) || !onBoard(toRow, toCol)) return false;
  const piece = board[fromRow][fromCol];
  if (!piece || piece.color !== color) return false;
  const target = board[toRow][toCol];
  if (target && target.color === color) return false;
  const dr = toRow - fromRow;
  const dc = toCol - fromCol;
  const adr = Math.abs(dr);
  const adc = Math.abs(dc);
  if (adr === 0 && adc === 0) return false;

  switch (piece.type) {
    case 'general':
      return adr + adc === 1 && inPalace(color, toRow, toCol);
    case 'advisor':
      return adr === 1 && adc === 1 && inPalace(color, toRow, toCol);
    case 'elephant': {
      if (adr !== 2 || adc !== 2) return false;
      if (color === 'red' ? toRow < 5 : toRow > 4) return false;
      return board[fromRow + dr / 2][fromCol + dc / 2] === null;
    }
    case 'horse': {
      if (!((adr === 2 && adc === 1) || (adr === 1 && adc === 2))) return false;
      const legRow = adr === 2 ? fromRow + dr / 2 : fromRow;
      const legCol = adc === 2 ? fromCol + dc / 2 : fromCol;
      return board[legRow][legCol] === null;
    }
    case 'chariot':
      return (adr === 0 || adc === 0) && piecesBetween(board, move) === 0;
    case 'cannon': {
      if (adr !== 0 && adc !== 0) return false;
      return piecesBetween(board, move) === (target ? 1 : 0);
    }
    case 'soldier': {
      const forward = color === 'red' ? -1 : 1;
      const crossed = color === 'red' ? fromRow < 5 : fromRow > 4;
      if (dr === forward && dc === 0) return true;
      return crossed && dr === 0 && adc === 1;
    }
  }
}

export function applyXqMove(board: XqBoard, move: XqMove): XqBoard {
  const next = board.map((row) => row.slice());
  next[move.toRow][move.toCol] = next[move.fromRow][move.fromCol];
  next[move.fromRow][move.fromCol] = null;
  return next;
}

/** The colour whose general still stands when the other's is gone; null while both stand. */
export function xqWinner(board: XqBoard): XqColor | null {
  let red = false;
  let black = false;
  for (const row of board) {
    for (const p of row) {
      if (p?.type !== 'general') continue;
      if (p.color === 'red') red = true;
      else black = true;
    }
  }
  if (!red) return 'black';
  if (!black) return 'red';
  return null;
}

const STEPS: Record<
  Exclude<XqType, 'chariot' | 'cannon'>,
  ReadonlyArray<readonly [number, number]>
> = {
  general: [
    [-1, 0],
    [0, -1],
    [0, 1],
    [1, 0],
  ],
  advisor: [
    [-1, -1],
    [-1, 1],
    [1, -1],
    [1, 1],
  ],
  elephant: [
    [-2, -2],
    [-2, 2],
    [2, -2],
    [2, 2],
  ],
  horse: [
    [-2, -1],
    [-2, 1],
    [-1, -2],
    [-1, 2],
    [1, -2],
    [1, 2],
    [2, -1],
    [2, 1],
  ],
  soldier: [
    [-1, 0],
    [0, -1],
    [0, 1],
    [1, 0],
  ],
};

/** Legal moves of the piece on (row, col), targets in board order. */
export function xqPieceMoves(board: XqBoard, row: number, col: number): XqMove[] {
  const piece = board[row]?.[col];
  if (!piece) return [];
  // Only the points a piece of this kind can ever reach are tested: the search asks this
  // for every node, and the order stays that of a scan over the whole board.
  const targets: [number, number][] = [];
  if (piece.type === 'chariot' || piece.type === 'cannon') {
    for (let r = 0; r < XQ_ROWS; r++) {
      if (r === row) for (let c = 0; c < XQ_COLS; c++) targets.push([r, c]);
      else targets.push([r, col]);
    }
  } else {
    for (const [dr, dc] of STEPS[piece.type]) targets.push([row + dr, col + dc]);
  }
  const moves: XqMove[] = [];
  for (const [r, c] of targets) {
    const move = { fromRow: row, fromCol: col, toRow: r, toCol: c };
    if (isLegalXqMove(board, move, piece.color)) moves.push(move);
  }
  return moves;
}

/** Every legal move of `color`, pieces and targets in board order. */
export function xqColorMoves(board: XqBoard, color: XqColor): XqMove[] {
  const moves: XqMove[] = [];
  for (let r = 0; r < XQ_ROWS; r++) {
    for (let c = 0; c < XQ_COLS; c++) {
      if (board[r][c]?.color === color) moves.push(...xqPieceMoves(board, r, c));
    }
  }
  return moves;
}

function material(board: XqBoard, color: XqColor): number {
  let sum = 0;
  for (const row of board) {
    for (const p of row) {
      if (p) sum += p.color === color ? PIECE_VALUES[p.type] : -PIECE_VALUES[p.type];
    }
  }
  return sum;
}

/**
 * Alpha-beta minimax from the bot's point of view. The minimizing side is always Red: the
 * local player only ever plays Black.
 */
export function xqMinimax(
  board: XqBoard,
  depth: number,
  alpha: number,
  beta: number,
  maximizing: boolean,
  botColor: XqColor,
): number {
  const winner = xqWinner(board);
  if (winner) return winner === botColor ? 10000 : -10000;
  if (depth === 0) return material(board, botColor);
  const side: XqColor = maximizing ? botColor : 'red';
  let best = maximizing ? -Infinity : Infinity;
  for (let r = 0; r < XQ_ROWS; r++) {
    for (let c = 0; c < XQ_COLS; c++) {
      if (board[r][c]?.color !== side) continue;
      for (const move of xqPieceMoves(board, r, c)) {
        const value = xqMinimax(
          applyXqMove(board, move),
          depth - 1,
          alpha,
          beta,
          !maximizing,
          botColor,
        );
        if (maximizing) {
          if (value > best) best = value;
          if (value > alpha) alpha = value;
        } else {
          if (value < best) best = value;
          if (value < beta) beta = value;
        }
        if (beta <= alpha) return best;
      }
    }
  }
  return best;
}

const SEARCH_DEPTH: Record<string, number> = { hard: 3, normal: 1 };
const KEEP: Record<string, number> = { easy: 8, hard: 2 };

/** The built-in player's move for `color`, or null when it has none. */
export function xqLocalMove(
  board: XqBoard,
  color: XqColor,
  level: XqLevel,
  random: RandomSource = Math.random,
): XqMove | null {
  const depth = SEARCH_DEPTH[level] ?? 0;
  const scored: { move: XqMove; score: number }[] = [];
  for (const move of xqColorMoves(board, color)) {
    const mover = board[move.fromRow][move.fromCol]!;
    const taken = board[move.toRow][move.toCol];
    const takenValue = taken ? PIECE_VALUES[taken.type] : 0;
    let score: number;
    if (level === 'easy') {
      score = random() * 50 + takenValue / 2;
    } else if (depth > 0) {
      score = xqMinimax(applyXqMove(board, move), depth - 1, -Infinity, Infinity, false, color);
    } else {
      score = takenValue + random() * 5 + (mover.type === 'soldier' ? move.toRow : 0);
    }
    scored.push({ move, score });
  }
  if (scored.length === 0) return null;
  // A stable sort keeps board order among equal scores.
  scored.sort((a, b) => b.score - a.score);
  const keep = scored.slice(0, KEEP[level] ?? 3);
  return keep[Math.min(keep.length - 1, Math.floor(random() * keep.length))].move;
}

export function sameXqMove(a: XqMove, b: XqMove): boolean {
  return (
    a.fromRow === b.fromRow && a.fromCol === b.fromCol && a.toRow === b.toRow && a.toCol === b.toCol
  );
}
