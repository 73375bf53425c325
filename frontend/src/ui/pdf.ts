// The one pdf.js set-up of the app: a module worker, the character maps and standard fonts from
// the app's own files, and no eval of font programs.
import { GlobalWorkerOptions, getDocument, type PDFDocumentProxy } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

GlobalWorkerOptions.workerSrc = workerUrl;

export const PDF_OPTIONS = {
  cMapUrl: '/cmaps/',
  cMapPacked: true,
  standardFontDataUrl: '/standard_fonts/',
  isEvalSupported: false,
} as const;

/**
 * The bytes as pdf.js takes them: it transfers their buffer to its worker, which the desktop
 * webview refuses for a buffer its native bridge made ("backing store accessed by the C API"),
 * so pdf.js gets a copy of its own.
 */
export const pdfData = (bytes: ArrayBuffer) => new Uint8Array(bytes.slice(0));

/** Opens a PDF from its bytes. */
export function openPdf(bytes: ArrayBuffer): Promise<PDFDocumentProxy> {
  return getDocument({ data: pdfData(bytes), ...PDF_OPTIONS }).promise;
}

export type { PDFDocumentProxy };
