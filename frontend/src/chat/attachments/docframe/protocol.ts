// Messages between a page and the document frame (docframe.html).

export const DOC_FRAME_URL = '/docframe.html';

/** Page → frame: render these bytes. */
export interface RenderRequest {
  type: 'render';
  kind: 'docx';
  bytes: ArrayBuffer;
  dark: boolean;
}

/** Frame → page. */
export type FrameMessage =
  | { type: 'ready' }
  | { type: 'rendered' }
  | { type: 'error'; message: string }
  /** A link the reader clicked; the page decides whether it leaves the app. */
  | { type: 'open'; href: string };
