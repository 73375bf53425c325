// The page's checks on what the office worker answers: plain strings in bounded lists only.
import { field, plainArray, plainRecord, plainString } from '../plainData';
import type { DocText } from './docText';
import type { Slide } from './pptText';

// The worker can only ever find as much text as the file holds (at most 50 MiB is read).
const MAX_TEXT = 64 * 1024 * 1024;
const MAX_ITEMS = 16 * 1024 * 1024;

const text = (v: unknown) => plainString(v, MAX_TEXT);
const texts = (v: unknown) => plainArray(v, MAX_ITEMS, text);

export function checkDocText(value: unknown): DocText | null {
  if (value === null) return null;
  const record = plainRecord(value);
  return {
    paragraphs: texts(field(record, 'paragraphs')),
    tables: plainArray(field(record, 'tables'), MAX_ITEMS, (table) =>
      plainArray(table, MAX_ITEMS, texts),
    ),
  };
}

export function checkSlides(value: unknown): Slide[] | null {
  if (value === null) return null;
  return plainArray(value, MAX_ITEMS, (item) => {
    const slide = plainRecord(item);
    return { title: text(field(slide, 'title')), lines: texts(field(slide, 'lines')) };
  });
}
