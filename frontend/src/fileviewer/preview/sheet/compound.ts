// The old binary workbook's container: the signature test and its "Workbook" stream.
import { isOleFile, openOle, readStream } from '../office/oleParser';

export const isCompound = isOleFile;

/** The "Workbook" stream, or null when the file is no readable compound file or lacks it. */
export function workbookStream(bytes: Uint8Array): Uint8Array | null {
  try {
    return readStream(openOle(bytes), 'Workbook');
  } catch {
    return null;
  }
}
