// The readable text of a Word 97–2003 document: its paragraphs and the rows of its tables. A
// heuristic: the text range of the file-information block first, the piece table after that.
import {
  decodeCp1252,
  openOle,
  plausibleCommonUnit,
  readStream,
  readU16,
  readU32,
  unitsText,
  utf16Units,
  type OleFile,
} from './oleParser';

export interface DocText {
  paragraphs: string[];
  /** Every table row of the document, in one table (absent when there are none). */
  tables: string[][][];
}

const WORD_IDENT = 0xa5ec;
const MAX_PIECES = 100_000;
// Where the Word 97 file-information block keeps the piece table's place in the table stream.
const FC_CLX = 0x1a2;
const LCB_CLX = 0x1a6;

/** Word's plausible characters: printable ASCII, CJK, full-width forms, CJK punctuation, marks. */
export function plausibleWordUnit(c: number): boolean {
  return plausibleCommonUnit(c) || c === 13 || c === 7 || c === 11 || c === 12;
}

/** The text of a .doc file, or null when none can be recovered. */
export function docText(bytes: Uint8Array): DocText | null {
  let ole: OleFile;
  try {
    ole = openOle(bytes);
  } catch {
    return null;
  }
  const word = readStream(ole, 'WordDocument');
  if (!word || word.length < 512 || readU16(word, 0) !== WORD_IDENT) return null;
  const ranged = rangeText(word);
  if (ranged !== null && hasText(ranged)) return structure(ranged);
  const pieces = pieceText(ole, word);
  return pieces ? structure(pieces) : null;
}

/** Whether anything but white space, carriage returns and the marks 7, 11 and 12 is left. */
function hasText(text: string): boolean {
  for (const ch of text) if (!'\r\x07\x0b\x0c'.includes(ch) && ch.trim() !== '') return true;
  return false;
}

/** The text between the block's first and last character offsets, as UTF-16 or 8-bit. */
function rangeText(word: Uint8Array): string | null {
  const start = readU32(word, 24);
  const end = readU32(word, 28);
  if (end <= start || end > word.length) return null;
  const range = word.subarray(start, end);
  const units = utf16Units(range);
  let plausible = 0;
  for (let i = 0; i < units.length; i++) if (plausibleWordUnit(units[i])) plausible++;
  if (units.length >= 1 && plausible > units.length * 0.75) return unitsText(units);
  return decodeCp1252(range);
}

/** The text as the piece table assembles it, never longer than the WordDocument stream. */
function pieceText(ole: OleFile, word: Uint8Array): string | null {
  const table = readStream(ole, '1Table') ?? readStream(ole, '0Table');
  if (!table) return null;
  const fcClx = readU32(word, FC_CLX);
  const lcbClx = readU32(word, LCB_CLX);
  if (lcbClx === 0 || fcClx + lcbClx > table.length) return null;
  const end = fcClx + lcbClx;
  let at = fcClx;
  while (at < end && table[at] === 1) at += 3 + readU16(table, at + 1);
  if (at >= end || table[at] !== 2) return null;
  const length = readU32(table, at + 1);
  const plc = at + 5;
  if (plc + length > table.length) return null;
  const n = (length - 4) / 12;
  if (!Number.isInteger(n) || n < 1 || n > MAX_PIECES) return null;
  const parts: string[] = [];
  let total = 0;
  for (let k = 0; k < n && total < word.length; k++) {
    const chars = Math.min(
      readU32(table, plc + 4 * (k + 1)) - readU32(table, plc + 4 * k),
      word.length - total,
    );
    if (chars <= 0) continue;
    const fc = readU32(table, plc + 4 * (n + 1) + 8 * k + 2);
    const offset = fc & 0x3fffffff;
    let text: string;
    if (fc & 0x40000000) {
      const from = offset / 2;
      if (from + chars > word.length) continue;
      text = decodeCp1252(word.subarray(from, from + chars));
    } else {
      text = unitsText(
        utf16Units(word.subarray(offset, Math.min(offset + 2 * chars, word.length))),
      );
    }
    parts.push(text);
    total += text.length;
  }
  const text = parts.join('');
  return text === '' ? null : text;
}

/** Paragraphs and table rows: carriage returns end paragraphs, character 7 ends cells and rows. */
export function structure(text: string): DocText {
  const paragraphs: string[] = [];
  const rows: string[][] = [];
  for (const raw of text.split('\r')) {
    const part = raw.replaceAll('\x0b', ' ').replaceAll('\x0c', ' ').trim();
    if (part === '') continue;
    if (!part.includes('\x07')) {
      paragraphs.push(part);
      continue;
    }
    let row: string[] = [];
    for (const piece of part.split('\x07')) {
      const cell = piece.trim();
      if (cell !== '') row.push(cell);
      else if (row.length > 0) {
        rows.push(row);
        row = [];
      }
    }
    if (row.length > 0) rows.push(row);
  }
  return { paragraphs, tables: rows.length > 0 ? [rows] : [] };
}
