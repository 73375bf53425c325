// The loading of a rendered document: bytes read once per path (a theme change re-colours the
// frame and reads nothing), an optional limit on the read length, then the frame's answer.
import { useEffect, useState } from 'react';
import { errorText, readBinary } from '../../fs';
import { yieldOnce } from '../loading';

/** The document frame fills the preview's body and scrolls by itself. */
export const frameStyle = { flex: 1, border: 'none', width: '100%', height: '100%' } as const;

export interface DocumentState {
  bytes: ArrayBuffer | null;
  /** The fetched length from the moment it is known, else the tab's size. */
  size: number | undefined;
  rendered: boolean;
  slideCount: number | undefined;
  error: string;
}

/** `path` null: nothing is read (a file refused by its size before reading). */
export function useDocument(
  path: string | null,
  size: number | undefined,
  tooLong: (length: number) => string | null = () => null,
) {
  const [state, setState] = useState<DocumentState>({
    bytes: null,
    size,
    rendered: false,
    slideCount: undefined,
    error: '',
  });
  useEffect(() => {
    let cancelled = false;
    setState({ bytes: null, size, rendered: false, slideCount: undefined, error: '' });
    if (path === null) return;
    (async () => {
      let length = size;
      try {
        const bytes = await readBinary(path);
        if (cancelled) return;
        length = bytes.byteLength;
        const refusal = tooLong(length);
        if (refusal) throw new Error(refusal);
        setState((s) => ({ ...s, size: length }));
        await yieldOnce();
        if (!cancelled) setState((s) => ({ ...s, bytes }));
      } catch (e) {
        if (!cancelled) setState((s) => ({ ...s, size: length, error: errorText(e) }));
      }
    })();
    return () => {
      cancelled = true;
    };
    // A new path is a new document; the limit is the preview's own fixed rule.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path]);
  return {
    ...state,
    onRendered: (slideCount: number | undefined) =>
      setState((s) => ({ ...s, rendered: true, slideCount })),
    onError: (error: string) => setState((s) => ({ ...s, error })),
  };
}

/** A document being read and rendered, with the frame's two answers to hand on. */
export type LoadedDocument = ReturnType<typeof useDocument>;
