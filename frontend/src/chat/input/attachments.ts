// Attachment items of the input box and of a queue item being edited. Every attachment travels
// as a data URL inside one JSON body, so a box takes at most MAX_ATTACHMENTS files of at most
// MAX_ATTACHMENT_BYTES each and MAX_TOTAL_BYTES together; a file past a cap is left out and named
// in a warning.
import type { InputAttachment } from '../model/types';

export const MAX_ATTACHMENTS = 20;
export const MAX_ATTACHMENT_BYTES = 20 * 1024 * 1024;
export const MAX_TOTAL_BYTES = 50 * 1024 * 1024;

/** Where an item came from: its id prefix. */
export type AttachmentOrigin = 'file' | 'paste' | 'drag' | 'qfile';

/** An item of the box: `preview` is an object URL for images of a file not yet read. */
export interface InputItem extends InputAttachment {
  id: string;
  name: string;
  size: number;
  mime: string;
  preview?: string;
}

export function attachmentId(origin: AttachmentOrigin, now = Date.now()): string {
  let random = '';
  while (random.length < 9) random += Math.random().toString(36).slice(2);
  return `${origin}-${now}-${random.slice(0, 9)}`;
}

const mimeOfDataUrl = (url: string) => /^data:([^;,]*)/i.exec(url)?.[1]?.toLowerCase() ?? '';

/** Bytes a data URL holds (its base64 part decoded, or the text of a plain one). */
function dataUrlBytes(url: string): number {
  const comma = url.indexOf(',');
  if (comma < 0) return 0;
  const body = url.slice(comma + 1);
  if (!/;base64$/i.test(url.slice(0, comma))) return decodeURIComponent(body).length;
  const padding = body.endsWith('==') ? 2 : body.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((body.length * 3) / 4) - padding);
}

export function attachmentSize(item: InputAttachment): number {
  if (typeof item.size === 'number' && Number.isFinite(item.size)) return item.size;
  if (item.file && typeof item.file.size === 'number') return item.file.size;
  return typeof item.dataUrl === 'string' ? dataUrlBytes(item.dataUrl) : 0;
}

export function attachmentMime(item: InputAttachment): string {
  if (typeof item.mime === 'string' && item.mime) return item.mime;
  if (item.file?.type) return item.file.type;
  return typeof item.dataUrl === 'string' ? mimeOfDataUrl(item.dataUrl) : '';
}

export function attachmentName(item: InputAttachment): string {
  if (typeof item.name === 'string' && item.name) return item.name;
  return item.file?.name ?? 'attachment';
}

export const isImageItem = (item: InputAttachment) => attachmentMime(item).startsWith('image/');

/** What to show as an image: the preview, else the data URL. */
export function imageSource(item: InputAttachment): string | undefined {
  if (typeof item.preview === 'string' && item.preview) return item.preview;
  return typeof item.dataUrl === 'string' ? item.dataUrl : undefined;
}

/** Names over 12 characters are cut to 10 plus "...". */
export function shortName(name: string): string {
  const chars = Array.from(name);
  return chars.length > 12 ? `${chars.slice(0, 10).join('')}...` : name;
}

export interface Refusal {
  name: string;
  reason: 'tooLarge' | 'limit';
}

/**
 * Which of `files` fit beside `existing`, in order: a file over the size cap is refused as too
 * large; one that would pass the count or the total is refused as over the limit (later, smaller
 * files may still fit).
 */
export function admitFiles<F extends { size: number; name?: string }>(
  existing: readonly InputAttachment[],
  files: readonly F[],
): { admitted: F[]; refused: Refusal[] } {
  let count = existing.length;
  let total = existing.reduce((sum, item) => sum + attachmentSize(item), 0);
  const admitted: F[] = [];
  const refused: Refusal[] = [];
  for (const file of files) {
    const name = file.name || 'attachment';
    if (file.size > MAX_ATTACHMENT_BYTES) refused.push({ name, reason: 'tooLarge' });
    else if (count + 1 > MAX_ATTACHMENTS || total + file.size > MAX_TOTAL_BYTES)
      refused.push({ name, reason: 'limit' });
    else {
      admitted.push(file);
      count += 1;
      total += file.size;
    }
  }
  return { admitted, refused };
}

/** A box item for a picked, pasted or dropped file. */
export function itemOfFile(file: File, origin: AttachmentOrigin): InputItem {
  const mime = file.type || '';
  const item: InputItem = {
    id: attachmentId(origin),
    name: file.name,
    size: file.size,
    mime,
    file,
  };
  if (mime.startsWith('image/') && typeof URL.createObjectURL === 'function')
    item.preview = URL.createObjectURL(file);
  return item;
}

/** Lets go of an item's object URL. */
export function releaseItem(item: InputAttachment): void {
  if (typeof item.preview === 'string' && item.preview.startsWith('blob:'))
    URL.revokeObjectURL(item.preview);
}

export function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('read failed'));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(blob);
  });
}

/**
 * Items as a queue keeps them: plain records with their data URL, since the queue is saved to
 * the gateway as JSON and a file object does not survive that.
 */
export async function toQueuedItems(items: readonly InputAttachment[]): Promise<InputItem[]> {
  const out: InputItem[] = [];
  for (const item of items) {
    const dataUrl =
      typeof item.dataUrl === 'string' && item.dataUrl
        ? item.dataUrl
        : item.file
          ? await readAsDataUrl(item.file)
          : '';
    if (!dataUrl) continue;
    out.push({
      id: typeof item.id === 'string' ? item.id : attachmentId('qfile'),
      name: attachmentName(item),
      size: attachmentSize(item),
      mime: attachmentMime(item),
      dataUrl,
    });
  }
  return out;
}
