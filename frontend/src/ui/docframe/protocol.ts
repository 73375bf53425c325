// Messages between a page and the document frame (docframe.html). The frame is sandboxed and may
// run in an opaque origin, so both sides address each other with "*" and tell each other apart
// by `event.source` alone; nothing secret ever crosses: the page sends the document and
// the theme, the frame answers with its phase, a slide count, an error text or a clicked link.

export const DOC_FRAME_URL = '/docframe.html';

export type DocKind = 'docx' | 'pptx';

/** Page → frame. */
export type FrameRequest =
  | { type: 'render'; kind: DocKind; bytes: ArrayBuffer; dark: boolean }
  | { type: 'theme'; dark: boolean };

/** Frame → page. */
export type FrameMessage =
  | { phase: 'ready' }
  | { phase: 'rendered'; slideCount?: number }
  | { phase: 'error'; error: string }
  /** A web or mail link the reader clicked; the page decides whether it leaves the app. */
  | { phase: 'link'; href: string };

/** Longest error text or link the page takes from the frame. */
const MAX_TEXT = 4096;

const isText = (v: unknown): v is string => typeof v === 'string' && v.length <= MAX_TEXT;

/**
 * What the page accepts from the frame: exactly the shapes above, with a slide count that is a
 * whole number and texts of bounded length; anything else is null and dropped.
 */
export function readFrameMessage(data: unknown): FrameMessage | null {
  if (!data || typeof data !== 'object') return null;
  const m = data as Record<string, unknown>;
  switch (m.phase) {
    case 'ready':
      return { phase: 'ready' };
    case 'rendered': {
      if (m.slideCount === undefined) return { phase: 'rendered' };
      const n = m.slideCount;
      if (typeof n !== 'number' || !Number.isSafeInteger(n) || n < 0) return null;
      return { phase: 'rendered', slideCount: n };
    }
    case 'error':
      return isText(m.error) ? { phase: 'error', error: m.error } : null;
    case 'link':
      return isText(m.href) ? { phase: 'link', href: m.href } : null;
    default:
      return null;
  }
}
