// The readable text of a PowerPoint 97–2003 presentation: a title and body lines per slide. The
// slide list is read first, as the format lays it out; failing that, every text record in the
// stream is collected and grouped into slides by how close together they lie.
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

export interface Slide {
  title: string;
  lines: string[];
}

const SLIDE_LIST_WITH_TEXT = 4080;
const SLIDE_PERSIST_ATOM = 1011;
const TEXT_HEADER_ATOM = 3999;
const TEXT_CHARS_ATOM = 4000;
const TEXT_BYTES_ATOM = 4008;
const TITLE_TYPE = 0;
const MAX_SCAN_RECORD = 65_536;
/** A text record this far (in bytes) past the previous one starts a new slide. */
export const SLIDE_GAP = 1024;
/** The master slides' placeholder text ("click to edit the master …"). */
const MASTER_TEXT = '单击此处编辑母版';

interface RecordHeader {
  offset: number;
  instance: number;
  version: number;
  type: number;
  length: number;
  /** The body, clipped to the range it was read from. */
  bodyEnd: number;
}

/** PowerPoint's plausible characters. */
export function plausiblePptUnit(c: number): boolean {
  return plausibleCommonUnit(c) || c === 0x2000 || (c >= 0x2002 && c <= 0x2006);
}

/** The headers one after another over [start, end); the last may reach past `end`. */
export function recordList(stream: Uint8Array, start: number, end: number): RecordHeader[] {
  const records: RecordHeader[] = [];
  let at = start;
  while (at + 8 <= end) {
    const vi = readU16(stream, at);
    const length = readU32(stream, at + 4);
    const bodyEnd = at + 8 + length;
    records.push({
      offset: at,
      version: vi & 0xf,
      instance: vi >> 4,
      type: readU16(stream, at + 2),
      length,
      bodyEnd: Math.min(bodyEnd, end),
    });
    if (bodyEnd > end) break;
    at = bodyEnd;
  }
  return records;
}

/** The slides of a .ppt file, or null when it has no text. */
export function pptText(bytes: Uint8Array): Slide[] | null {
  let ole: OleFile;
  try {
    ole = openOle(bytes);
  } catch {
    return null;
  }
  const stream = readStream(ole, 'PowerPoint Document') ?? readStream(ole, 'PowerPointDocument');
  if (!stream || stream.length < 64) return null;
  return slideListText(stream) ?? scanText(stream);
}

/** The first slide list (instance 0) anywhere in the record tree, searched depth first. */
function findSlideList(stream: Uint8Array): RecordHeader | null {
  // An explicit stack: nesting depth is the file's to choose. Record headers never overlap, so
  // the whole search visits at most one header per 8 bytes.
  const stack: { records: RecordHeader[]; next: number }[] = [
    { records: recordList(stream, 0, stream.length), next: 0 },
  ];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    if (top.next >= top.records.length) {
      stack.pop();
      continue;
    }
    const record = top.records[top.next++];
    if (record.type === SLIDE_LIST_WITH_TEXT && record.instance === 0) return record;
    const fits = record.offset + 8 + record.length === record.bodyEnd;
    if (fits && record.length > 0)
      stack.push({ records: recordList(stream, record.offset + 8, record.bodyEnd), next: 0 });
  }
  return null;
}

function textLines(text: string): string[] {
  return text
    .split('\r')
    .map((line) =>
      line.replaceAll('\x07', ' ').replaceAll('\x0b', ' ').replaceAll('\x0c', ' ').trim(),
    )
    .filter((line) => line !== '');
}

function slideListText(stream: Uint8Array): Slide[] | null {
  const list = findSlideList(stream);
  if (!list) return null;
  const slides: Slide[] = [];
  let pending: number | null = null;
  for (const record of recordList(stream, list.offset + 8, list.bodyEnd)) {
    const body = stream.subarray(record.offset + 8, record.bodyEnd);
    let text: string | null = null;
    if (record.type === SLIDE_PERSIST_ATOM) {
      slides.push({ title: '', lines: [] });
      pending = null;
    } else if (record.type === TEXT_HEADER_ATOM) pending = readU32(body, 0);
    else if (record.type === TEXT_CHARS_ATOM) text = unitsText(utf16Units(body));
    else if (record.type === TEXT_BYTES_ATOM) text = decodeCp1252(body);
    if (text === null) continue;
    if (slides.length === 0) slides.push({ title: '', lines: [] });
    const slide = slides[slides.length - 1];
    const lines = textLines(text);
    if (pending === TITLE_TYPE) slide.title = lines.join('\n');
    else slide.lines.push(...lines);
    pending = null;
  }
  return slides.some((s) => s.title !== '' || s.lines.length > 0) ? slides : null;
}

interface Hit {
  offset: number;
  text: string;
}

/**
 * Every plausible UTF-16 text record at any byte offset, grouped into slides. The candidates'
 * bodies examined in all come to at most the stream's length, so crafted overlapping records
 * cannot multiply the work (or the text kept) beyond the file's size.
 */
function scanText(stream: Uint8Array): Slide[] | null {
  const hits: Hit[] = [];
  let budget = stream.length;
  for (let at = 0; at + 8 <= stream.length && budget > 0; at++) {
    if (stream[at + 2] !== 0xa0 || stream[at + 3] !== 0x0f || (stream[at] & 0xf) !== 0) continue;
    const length = readU32(stream, at + 4);
    if (
      length % 2 !== 0 ||
      length < 2 ||
      length > MAX_SCAN_RECORD ||
      at + 8 + length > stream.length
    )
      continue;
    budget -= length;
    const units = utf16Units(stream.subarray(at + 8, at + 8 + length));
    let plausible = 0;
    for (let i = 0; i < units.length; i++) if (plausiblePptUnit(units[i])) plausible++;
    if (plausible < 3 || plausible * 2 < units.length) continue;
    const text = unitsText(units)
      .replaceAll('\x07', ' ')
      .replaceAll('\x0b', ' ')
      .replaceAll('\x0c', ' ')
      .replace(/\r/g, '\n')
      .trim();
    if (text === '' || text.includes(MASTER_TEXT)) continue;
    hits.push({ offset: at, text });
  }
  return hits.length > 0 ? groupHits(hits) : null;
}

/** Hits close to the previous one join its slide; a gap over SLIDE_GAP bytes starts the next. */
export function groupHits(hits: Hit[]): Slide[] {
  const slides: Slide[] = [];
  let previousEnd = 0;
  for (const hit of [...hits].sort((a, b) => a.offset - b.offset)) {
    const current = slides[slides.length - 1];
    if (!current || hit.offset - previousEnd > SLIDE_GAP)
      slides.push({ title: hit.text, lines: [] });
    else if (current.title === '') current.title = hit.text;
    else
      current.lines.push(
        ...hit.text
          .split('\n')
          .map((l) => l.trim())
          .filter((l) => l !== ''),
      );
    previousEnd = hit.offset + 8 + 2 * hit.text.length;
  }
  return slides;
}
