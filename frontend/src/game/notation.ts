// Move texts spoken with the engines: UCI for Chinese chess (files a-i, Red's back rank is
// rank 0) and chess, GTP vertices for Go (no letter I, row 0 is line 19).
import type { GoPoint, Stone } from './rules/go';
import { GO_SIZE } from './rules/go';
import type { XqMove } from './rules/xiangqi';

const XQ_FILES = 'abcdefghi';
const GO_LETTERS = 'ABCDEFGHJKLMNOPQRST';

export function xqMoveToUci(move: XqMove): string {
  return (
    XQ_FILES[move.fromCol] +
    String(9 - move.fromRow) +
    XQ_FILES[move.toCol] +
    String(9 - move.toRow)
  );
}

/** An engine answer as a move, or null for "(none)", "0000", an empty or an unreadable answer. */
export function xqMoveFromUci(answer: string | null | undefined): XqMove | null {
  const text = (answer ?? '').trim().toLowerCase();
  const m = /^([a-i])([0-9])([a-i])([0-9])$/.exec(text);
  if (!m) return null;
  return {
    fromCol: XQ_FILES.indexOf(m[1]),
    fromRow: 9 - Number(m[2]),
    toCol: XQ_FILES.indexOf(m[3]),
    toRow: 9 - Number(m[4]),
  };
}

export function goVertex(point: GoPoint): string {
  return GO_LETTERS[point[1]] + String(GO_SIZE - point[0]);
}

/** "B Q16", "W pass". */
export function goMoveText(color: Stone, point: GoPoint | null): string {
  return `${color === 'black' ? 'B' : 'W'} ${point ? goVertex(point) : 'pass'}`;
}

/** A vertex answer as a point; null for "pass", "resign", an unreadable or off-board vertex. */
export function goPointFromVertex(answer: string | null | undefined): GoPoint | null {
  const m = /^([A-HJ-T])(\d{1,2})$/i.exec((answer ?? '').trim());
  if (!m) return null;
  const col = GO_LETTERS.indexOf(m[1].toUpperCase());
  const row = GO_SIZE - Number(m[2]);
  if (row < 0 || row >= GO_SIZE) return null;
  return [row, col];
}

export interface ChessCoordMove {
  from: string;
  to: string;
  promotion?: string;
}

export function chessMoveToUci(move: ChessCoordMove): string {
  return move.from + move.to + (move.promotion ?? '');
}

/** A whole engine answer as a coordinate move; a promotion without a letter becomes a queen. */
export function chessMoveFromUci(answer: string | null | undefined): ChessCoordMove | null {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/.exec((answer ?? '').trim().toLowerCase());
  if (!m) return null;
  return { from: m[1], to: m[2], promotion: m[3] ?? 'q' };
}
