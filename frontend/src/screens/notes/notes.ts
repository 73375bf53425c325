// The note board's records and rules: colours, where a new note goes, how far a drag or a
// resize may go, which chosen files a note takes, and the HTTP status inside a client error.

export interface NoteAttachment {
  name: string;
  type: string;
  size: number;
  base64: string;
}

export interface Note {
  id: string;
  content: string;
  attachments: NoteAttachment[];
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  zIndex: number;
}

export const MiB = 1024 * 1024;
export const MAX_ATTACHMENTS = 3;
export const MAX_ATTACHMENT_MB = 15;
export const MAX_TOTAL_MB = 33;
export const MIN_WIDTH = 180;
export const MIN_HEIGHT = 120;
export const MOVE_THRESHOLD = 3;
export const WARNING_MS = 3200;

export type NoteColour = 'yellow' | 'blue' | 'green' | 'pink' | 'purple';

export const COLOURS: Record<NoteColour, { light: string; dark: string }> = {
  yellow: { light: '#fff6bf', dark: '#3b3720' },
  blue: { light: '#dbeafe', dark: '#1d2b3d' },
  green: { light: '#dcfce7', dark: '#1c3a26' },
  pink: { light: '#fce7f3', dark: '#3a1e2d' },
  purple: { light: '#ede9fe', dark: '#2b1e3d' },
};

export const COLOUR_NAMES = Object.keys(COLOURS) as NoteColour[];

/** The colour a note is shown in: any value outside the five is yellow. */
export function colourOf(color: unknown): NoteColour {
  return typeof color === 'string' && color in COLOURS ? (color as NoteColour) : 'yellow';
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** Size and place of a new note on a board of `width` × `height`. */
export function newNotePlace(boardWidth: number, boardHeight: number) {
  const width = Math.min(280, Math.max(MIN_WIDTH, boardWidth - 24));
  const height = Math.min(220, Math.max(MIN_HEIGHT, boardHeight - 24));
  const x = clamp(Math.round((boardWidth - width) / 2), 0, Math.max(0, boardWidth - width));
  const y = clamp(Math.round(boardHeight * 0.2), 0, Math.max(0, boardHeight - height));
  return { x, y, width, height };
}

export interface Board {
  width: number;
  height: number;
}

/** Where a dragged note goes: it stays inside the board. */
export function dragTo(
  start: { x: number; y: number; width: number; height: number },
  dx: number,
  dy: number,
  board: Board,
) {
  return {
    x: clamp(Math.round(start.x + dx), 0, Math.max(0, board.width - start.width)),
    y: clamp(Math.round(start.y + dy), 0, Math.max(0, board.height - start.height)),
  };
}

/** The size of a resized note: at least the minimum, never past the board's right or bottom. */
export function resizeTo(
  start: { x: number; y: number; width: number; height: number },
  dx: number,
  dy: number,
  board: Board,
) {
  return {
    width: clamp(
      Math.round(start.width + dx),
      MIN_WIDTH,
      Math.max(MIN_WIDTH, board.width - start.x),
    ),
    height: clamp(
      Math.round(start.height + dy),
      MIN_HEIGHT,
      Math.max(MIN_HEIGHT, board.height - start.y),
    ),
  };
}

export const movedEnough = (dx: number, dy: number) =>
  Math.abs(dx) + Math.abs(dy) >= MOVE_THRESHOLD;

export type Warning =
  | { key: 'notes.tooManyAttachments'; params: { max: number } }
  | { key: 'notes.attachmentTooLarge'; params: { name: string; maxMb: number } }
  | { key: 'notes.attachmentsTooLarge'; params: { maxMb: number } };

/**
 * Which of the chosen files a note with `present` attachments takes, in order, and the warnings
 * for the others: at most three in all, 15 MiB each, 33 MiB together.
 */
export function pickFiles<F extends { name: string; size: number }>(
  present: readonly { size: number }[],
  files: readonly F[],
): { taken: F[]; warnings: Warning[] } {
  const taken: F[] = [];
  const warnings: Warning[] = [];
  let count = present.length;
  let total = present.reduce((sum, a) => sum + (a.size || 0), 0);
  for (const file of files) {
    if (count >= MAX_ATTACHMENTS) {
      warnings.push({ key: 'notes.tooManyAttachments', params: { max: MAX_ATTACHMENTS } });
      break;
    }
    if (file.size > MAX_ATTACHMENT_MB * MiB) {
      warnings.push({
        key: 'notes.attachmentTooLarge',
        params: { name: file.name, maxMb: MAX_ATTACHMENT_MB },
      });
      continue;
    }
    if (total + file.size > MAX_TOTAL_MB * MiB) {
      warnings.push({ key: 'notes.attachmentsTooLarge', params: { maxMb: MAX_TOTAL_MB } });
      continue;
    }
    taken.push(file);
    count += 1;
    total += file.size;
  }
  return { taken, warnings };
}

/** The HTTP status the REST client wrote into its error text (": 413 …"), or null. */
export function httpStatusOf(error: unknown): number | null {
  const message = error instanceof Error ? error.message : String(error ?? '');
  const match = /: (\d{3}) /.exec(`${message} `);
  return match ? Number(match[1]) : null;
}

/** A note as the board holds it, whatever the gateway left out. */
export function normaliseNote(value: unknown): Note | null {
  const n = value as Partial<Note> | null;
  if (!n || typeof n !== 'object' || n.id === undefined || n.id === null) return null;
  const num = (v: unknown, fallback: number) =>
    typeof v === 'number' && Number.isFinite(v) ? v : fallback;
  return {
    id: String(n.id),
    content: typeof n.content === 'string' ? n.content : '',
    attachments: Array.isArray(n.attachments) ? n.attachments : [],
    x: num(n.x, 0),
    y: num(n.y, 0),
    width: Math.max(MIN_WIDTH, num(n.width, 280)),
    height: Math.max(MIN_HEIGHT, num(n.height, 220)),
    color: typeof n.color === 'string' ? n.color : 'yellow',
    zIndex: num(n.zIndex, 0),
  };
}
