// The loading pattern of every preview: read the bytes, let the overlay paint, then parse.
import { useEffect, useState } from 'react';
import { errorText, readBinary } from '../fs';
import { formatSize } from '../paths';

export const sizeText = (size: number | undefined) => (size === undefined ? '' : formatSize(size));

/** Lets the loading overlay paint before parsing blocks the page. */
export const yieldOnce = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export interface Loaded<T> {
  value: T | null;
  error: string;
  /** The fetched length from the moment it is known, else the tab's size. */
  size: number | undefined;
}

/**
 * The loading pattern: on mount and on every path change read the file, yield once, then run
 * `parse`; a newer path or an unmount cancels what is still running.
 */
export function useLoaded<T>(
  path: string,
  size: number | undefined,
  parse: (bytes: ArrayBuffer) => Promise<T> | T,
): Loaded<T> {
  const [state, setState] = useState<Loaded<T>>({ value: null, error: '', size });
  useEffect(() => {
    let cancelled = false;
    setState({ value: null, error: '', size });
    (async () => {
      let length: number | undefined = size;
      try {
        const bytes = await readBinary(path);
        if (cancelled) return;
        length = bytes.byteLength;
        setState((s) => ({ ...s, size: length }));
        await yieldOnce();
        if (cancelled) return;
        const value = await parse(bytes);
        if (!cancelled) setState({ value, error: '', size: length });
      } catch (e) {
        if (!cancelled) setState({ value: null, error: errorText(e), size: length });
      }
    })();
    return () => {
      cancelled = true;
    };
    // `parse` is the preview's own fixed step; only the file decides a new load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path]);
  return state;
}
