// Small pure pieces of the chat model: ids, attachments read into data URLs, summaries, quota
// snapshots, plan states and the test of a gateway answer.
import type { ApiResponse } from '../../gateway';
import type {
  AttachmentKind,
  ChatMessage,
  InputAttachment,
  MessageAttachment,
  PlanStep,
  QuotaSnapshot,
  SendAttachment,
} from './types';

export function randomUuid(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const hex = Array.from({ length: 32 }, () => Math.floor(Math.random() * 16).toString(16));
  hex[12] = '4';
  return `${hex.slice(0, 8).join('')}-${hex.slice(8, 12).join('')}-${hex.slice(12, 16).join('')}-${hex.slice(16, 20).join('')}-${hex.slice(20).join('')}`;
}

export const LOCAL_ASSISTANT_PREFIX = 'assistant-';

export function isLocalAssistantId(id: string | null | undefined): boolean {
  return typeof id === 'string' && id.startsWith(LOCAL_ASSISTANT_PREFIX);
}

export function newQueueItemId(now = Date.now()): string {
  let random = '';
  while (random.length < 9) random += Math.random().toString(36).slice(2);
  return `queue-${now}-${random.slice(0, 9)}`;
}

function readBlobAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string'
        ? resolve(reader.result)
        : reject(new Error('读取附件失败'));
    reader.onerror = () => reject(reader.error ?? new Error('读取附件失败'));
    reader.readAsDataURL(blob);
  });
}

const isBlob = (value: unknown): value is Blob =>
  typeof Blob !== 'undefined' && value instanceof Blob;

/** Each attachment as a data URL, in order: its `dataUrl`, else its file read, else itself. */
export async function readAttachmentsAsDataUrls(
  items: readonly SendAttachment[],
): Promise<string[]> {
  const out: string[] = [];
  for (const item of items) {
    if (isBlob(item)) {
      out.push(await readBlobAsDataUrl(item));
      continue;
    }
    const entry = item as InputAttachment;
    if (typeof entry.dataUrl === 'string' && entry.dataUrl) out.push(entry.dataUrl);
    else if (isBlob(entry.file)) out.push(await readBlobAsDataUrl(entry.file));
    else throw new Error('附件无法读取');
  }
  return out;
}

export function attachmentKind(dataUrl: string): AttachmentKind {
  const mime = /^data:([^;,]*)/i.exec(dataUrl)?.[1]?.toLowerCase() ?? '';
  if (mime.startsWith('image/')) return 'image';
  if (mime.startsWith('video/')) return 'video';
  if (mime.startsWith('audio/')) return 'audio';
  return 'file';
}

function attachmentName(item: SendAttachment): string {
  if (isBlob(item)) return (item as Blob & { name?: string }).name || 'attachment';
  return item.name || item.file?.name || 'attachment';
}

export function messageAttachments(
  items: readonly SendAttachment[],
  dataUrls: readonly string[],
): MessageAttachment[] {
  return dataUrls.map((url, i) => ({
    name: attachmentName(items[i]),
    type: attachmentKind(url),
    url,
  }));
}

/** The first `count` characters (code points) of a text, without walking the rest of it. */
export function firstChars(text: string, count: number): string {
  let end = 0;
  let taken = 0;
  for (const char of text) {
    if (taken === count) break;
    end += char.length;
    taken++;
  }
  return text.slice(0, end);
}

/** The sidebar summary of a message list; `fold` is the turn that built the last message, if any. */
export function summaryOf(
  messages: readonly ChatMessage[],
  fold?: { readonly text: string; readonly head: string | null },
): string {
  const last = messages[messages.length - 1];
  if (!last) return '';
  const content = typeof last.content === 'string' ? last.content : '';
  const source = fold && fold.head !== null && content === fold.text ? fold.head : content;
  const text = firstChars(source, 50);
  if (text) return text;
  const tools = last.toolCalls?.length ?? 0;
  return tools > 0 ? `使用了${tools}个工具` : '新消息';
}

export function quotaSnapshot(value: unknown): QuotaSnapshot | null {
  if (!value || typeof value !== 'object') return null;
  const q = value as Record<string, unknown>;
  if (
    typeof q.totalRemainingCredits === 'number' &&
    typeof q.totalRemainingCreditsDisplay === 'string' &&
    typeof q.freeTierRemainingCredits === 'number' &&
    typeof q.paidTierRemainingCredits === 'number'
  ) {
    return {
      totalRemainingCredits: q.totalRemainingCredits,
      totalRemainingCreditsDisplay: q.totalRemainingCreditsDisplay,
      freeTierRemainingCredits: q.freeTierRemainingCredits,
      paidTierRemainingCredits: q.paidTierRemainingCredits,
      ...(typeof q.periodMonth === 'string' ? { periodMonth: q.periodMonth } : {}),
    };
  }
  return null;
}

export function isPlanCompleted(plan: readonly PlanStep[] | null | undefined): boolean {
  return !!plan && plan.length > 0 && plan.every((s) => s.status === 'completed');
}

export function isPlanActive(plan: readonly PlanStep[] | null | undefined): boolean {
  return !!plan && plan.length > 0 && !isPlanCompleted(plan);
}

// ---- gateway answers ----

/** Only an answer with `success: true` counts; a missing answer is a failure. */
export function ok(answer: ApiResponse | undefined): answer is ApiResponse {
  return !!answer && answer.success === true;
}

/** The error of a refused answer: the gateway's own text, else `fallback`. */
export function refusal(answer: ApiResponse | undefined, fallback: string): Error {
  const text = answer?.error ?? answer?.message;
  return new Error(typeof text === 'string' && text ? text : fallback);
}
