// The previews' arithmetic and addresses, apart from their components.

export const MIB = 1024 * 1024;
/** HTML pages above this are not previewed (the scheme reads them on the main thread). */
export const HTML_LIMIT = 20 * MIB;

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * The scheme address of a local file: every segment URI-encoded, so "#", "%" and spaces in names
 * survive. On Linux "/home/u/a.html" becomes "fvasset://localhost//home/u/a.html".
 */
export function previewAddress(path: string, userAgent: string): string {
  const encoded = path.replace(/\\/g, '/').split('/').map(encodeURIComponent).join('/');
  const base = /windows/i.test(userAgent) ? 'http://fvasset.localhost/' : 'fvasset://localhost/';
  return base + encoded;
}

/** The folder a page's own files are served from: the path cut before its last separator. */
export function rootFolder(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return cut > 0 ? trimmed.slice(0, cut) : trimmed;
}

export const IMAGE_ZOOM = { step: 1.25, min: 0.05, max: 40 };
export const PDF_ZOOM = { step: 1.25, min: 0.1, max: 8 };

export interface Size {
  width: number;
  height: number;
}

/** The image's displayed scale: fitted (never enlarged) or the manual zoom, clamped. */
export function imageScale(
  fit: boolean,
  zoom: number,
  natural: Size | null,
  viewport: Size | null,
): number {
  if (!fit) return clamp(zoom, IMAGE_ZOOM.min, IMAGE_ZOOM.max);
  if (!natural || !viewport || !natural.width || !natural.height) return 1;
  if (!viewport.width || !viewport.height) return 1;
  return Math.min(viewport.width / natural.width, viewport.height / natural.height, 1);
}

/** One zoom step from the shown scale, kept in range. */
export function zoomStep(scale: number, direction: 1 | -1, range: typeof IMAGE_ZOOM): number {
  const next = direction > 0 ? scale * range.step : scale / range.step;
  return clamp(next, range.min, range.max);
}

export type PdfFit = 'page' | 'width' | 'none';
/** The margin around a PDF page on each side. */
export const PDF_MARGIN = 20;

export function pdfScale(fit: PdfFit, zoom: number, page: Size | null, viewport: Size): number {
  if (!page) return 1;
  const width = (viewport.width - 2 * PDF_MARGIN) / page.width;
  const height = (viewport.height - 2 * PDF_MARGIN) / page.height;
  const raw = fit === 'width' ? width : fit === 'page' ? Math.min(width, height) : zoom;
  return clamp(raw, PDF_ZOOM.min, PDF_ZOOM.max);
}

/** The page a typed number goes to, or null when the text is no number (the input is restored). */
export function pageFromInput(text: string, count: number): number | null {
  const n = Number.parseInt(text.trim(), 10);
  if (!Number.isFinite(n) || !/^\s*[+-]?\d/.test(text)) return null;
  return clamp(n, 1, Math.max(1, count));
}

/** "PNG" of "a.png"; empty when the name has no extension. */
export function upperExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 || dot === name.length - 1 ? '' : name.slice(dot + 1).toUpperCase();
}

/** Formats with transparency, shown on a checkerboard. */
export function hasTransparency(name: string): boolean {
  return ['PNG', 'GIF', 'WEBP', 'ICO', 'AVIF'].includes(upperExtension(name));
}

/** The Markdown status line's count: the "\n"-separated parts. */
export const lineCount = (text: string) => text.split('\n').length;
