// The requirement board's records and rules: trees and counts, sizes, the error text of a
// failed call, which files the form takes, and how an attachment is opened.
import type { AttachmentSource } from '../../../chat';

export type Kind = 'requirement' | 'defect';

export interface RequirementAttachment {
  id: string;
  name: string;
  size?: number;
  mime?: string;
  url: string;
}

export interface Requirement {
  id: string;
  type?: string;
  title: string;
  description?: string;
  status?: string;
  priority?: string;
  collapsed?: boolean;
  children?: Requirement[];
  childrenCount?: number;
  taskCount?: number;
  attachments?: RequirementAttachment[];
  createdAt?: string;
  updatedAt?: string;
}

export interface PendingAttachment {
  uid: string;
  id?: string;
  url?: string;
  name: string;
  size: number;
  mime: string;
  status: 'uploading' | 'done' | 'error';
  error?: string;
  previewUrl?: string;
}

export const MAX_FILES = 9;
export const MAX_FILE_MB = 10;
export const MAX_TITLE = 200;

export const STATUSES = ['pending', 'in_progress', 'to_verify', 'completed', 'cancelled'];
export const PRIORITIES = ['low', 'medium', 'high', 'urgent'];

/** Badge colours (background, text) by status or priority value. */
export const BADGE_COLOURS: Record<
  string,
  { status?: [string, string]; priority?: [string, string] }
> = {
  pending: { status: ['rgba(148, 163, 184, 0.16)', '#64748b'] },
  in_progress: { status: ['rgba(59, 130, 246, 0.14)', '#2563eb'] },
  to_verify: { status: ['rgba(245, 158, 11, 0.16)', '#d97706'] },
  completed: { status: ['rgba(34, 197, 94, 0.14)', '#16a34a'] },
  cancelled: { status: ['rgba(239, 68, 68, 0.12)', '#dc2626'] },
  low: { priority: ['rgba(148, 163, 184, 0.14)', '#64748b'] },
  medium: { priority: ['rgba(59, 130, 246, 0.12)', '#2563eb'] },
  high: { priority: ['rgba(249, 115, 22, 0.14)', '#ea580c'] },
  urgent: { priority: ['rgba(239, 68, 68, 0.16)', '#dc2626'] },
};

/** The nodes of a tree answer, at `data.data` or `data`; anything but a list is empty. */
export function treeOf(answer: unknown): Requirement[] {
  const data = (answer as { data?: unknown } | undefined)?.data;
  const inner =
    data && typeof data === 'object' && !Array.isArray(data) && 'data' in data
      ? (data as { data: unknown }).data
      : data;
  return Array.isArray(inner) ? (inner as Requirement[]) : [];
}

/** Each node followed by its children, depth first. */
export function flatten(nodes: readonly Requirement[]): Requirement[] {
  return nodes.flatMap((node) => [node, ...flatten(node.children ?? [])]);
}

/** How many nodes lie under `node`, at every depth. */
export function descendantCount(node: Requirement): number {
  return (node.children ?? []).reduce((sum, child) => sum + 1 + descendantCount(child), 0);
}

/** The ids of the nodes on the way to `id` (the node itself excluded); null when not there. */
export function pathTo(nodes: readonly Requirement[], id: string): string[] | null {
  for (const node of nodes) {
    if (node.id === id) return [];
    const below = pathTo(node.children ?? [], id);
    if (below) return [node.id, ...below];
  }
  return null;
}

/** "512 B", "2 KB", "1.5 MB"; nothing for a missing, zero or negative size. */
export function sizeText(size: number | undefined): string {
  if (!size || size <= 0 || !Number.isFinite(size)) return '';
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${Math.round(size / 1024)} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}

/**
 * The text of a failed call: the `error` of the JSON that starts at the message's first "{",
 * else the message itself.
 */
export function errorText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const brace = message.indexOf('{');
  if (brace < 0) return message;
  try {
    const parsed = JSON.parse(message.slice(brace)) as { error?: unknown };
    return typeof parsed?.error === 'string' && parsed.error ? parsed.error : message;
  } catch {
    return message;
  }
}

const IMAGE_NAME = /\.(png|jpe?g|gif|webp|svg|bmp|ico|heic|heif)$/i;

export function isImage(attachment: { name?: string; mime?: string }): boolean {
  return (attachment.mime ?? '').startsWith('image/') || IMAGE_NAME.test(attachment.name ?? '');
}

const originOf = (url: string) => {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
};

/**
 * What the viewer opens for a stored attachment: a URL with a scheme as it is, else under the
 * gateway's base. The login token goes along only to the gateway's own origin: agents write
 * these URLs, and a token must not reach another server.
 */
export function attachmentSource(
  attachment: { name: string; mime?: string; url: string },
  gatewayBase: string,
  accessToken: string | undefined,
): AttachmentSource {
  const hasScheme = /^[a-z][a-z0-9+.-]*:/i.test(attachment.url);
  const src = hasScheme ? attachment.url : `${gatewayBase}${attachment.url}`;
  const source: AttachmentSource = { name: attachment.name, mime: attachment.mime, src };
  const origin = originOf(src);
  if (accessToken && /^https?:/i.test(src) && origin !== null && origin === originOf(gatewayBase))
    source.headers = { Authorization: `Bearer ${accessToken}` };
  return source;
}

/**
 * Which of the offered files the form takes: the first ones that fit the free places (the
 * limit text when some were left out), less those over 10 MiB (each named).
 */
export function pickBoardFiles<F extends { name: string; size: number }>(
  present: number,
  files: readonly F[],
): { taken: F[]; limitHit: boolean; tooLarge: string[] } {
  const free = Math.max(0, MAX_FILES - present);
  const offered = files.slice(0, free);
  const limitHit = files.length > free;
  const tooLarge: string[] = [];
  const taken: F[] = [];
  for (const file of offered) {
    if (file.size > MAX_FILE_MB * 1024 * 1024) tooLarge.push(file.name);
    else taken.push(file);
  }
  return { taken, limitHit, tooLarge };
}

export function localUid(now = Date.now()): string {
  let random = '';
  while (random.length < 6) random += Math.random().toString(36).slice(2);
  return `local_${now}_${random.slice(0, 6)}`;
}

export function savedEntry(a: RequirementAttachment): PendingAttachment {
  return {
    uid: `saved_${a.id}`,
    id: a.id,
    url: a.url,
    name: a.name,
    size: a.size ?? 0,
    mime: a.mime || 'application/octet-stream',
    status: 'done',
  };
}

/** The finished entries as the gateway stores them. */
export function storedAttachments(entries: readonly PendingAttachment[]): RequirementAttachment[] {
  return entries
    .filter((e) => e.status === 'done' && e.id && e.url)
    .map((e) => ({ id: e.id!, name: e.name, size: e.size, mime: e.mime, url: e.url! }));
}
