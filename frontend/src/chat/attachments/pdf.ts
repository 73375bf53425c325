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

/** Opens a PDF from its bytes (which pdf.js takes over). */
export function openPdf(bytes: ArrayBuffer): Promise<PDFDocumentProxy> {
  return getDocument({ data: new Uint8Array(bytes), ...PDF_OPTIONS }).promise;
}

export type { PDFDocumentProxy };
