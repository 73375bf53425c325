// Where a PDF preview gets the file's bytes from.
import { grantPreviewFile, readBinary } from '../../fs';
import { previewAddress } from '../logic';

/**
 * Whether the preview scheme answers this page: only in the desktop program's own pages (a page
 * from a web server, such as the command harness's browser, has no such scheme).
 */
export const schemeServesPage = (desktop: boolean, protocol: string) =>
  desktop && !/^https?:$/.test(protocol);

/** The scheme address of `path` for the one read that `grant` allows. */
export const grantedAddress = (path: string, grant: string, userAgent: string) =>
  `${previewAddress(path, userAgent)}?grant=${encodeURIComponent(grant)}`;

/**
 * The file's bytes as pdf.js takes them: it transfers their buffer to its worker. From the
 * scheme they arrive in one read of the file as a buffer of the page's own; the command
 * bridge's buffer the desktop webview will not transfer, so pdf.js gets a copy of that.
 */
export async function pdfBytes(path: string, viaScheme: boolean): Promise<Uint8Array> {
  if (!viaScheme) return new Uint8Array((await readBinary(path)).slice(0));
  const grant = await grantPreviewFile(path);
  const response = await fetch(grantedAddress(path, grant, navigator.userAgent));
  if (!response.ok) throw new Error(await response.text());
  return new Uint8Array(await response.arrayBuffer());
}
