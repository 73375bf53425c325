// Screens refresh themselves when the gateway reports that their data changed elsewhere.
import { useEffect, useRef } from 'react';

export const DATA_CHANGED_EVENT = 'quorvel:data-changed';

export interface DataChangedDetail {
  resource: string;
  action?: string;
}

/** Dispatched by the application context after each "data_changed" message. */
export function dispatchDataChanged(detail: DataChangedDetail): void {
  window.dispatchEvent(new CustomEvent(DATA_CHANGED_EVENT, { detail }));
}

export function useDataChanged(
  resources: string | readonly string[],
  handler: (detail: DataChangedDetail) => void,
): void {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;
  const key = typeof resources === 'string' ? resources : resources.join('\u0000');

  useEffect(() => {
    const wanted = new Set(key.split('\u0000'));
    const listener = (event: Event) => {
      const detail = (event as CustomEvent<DataChangedDetail>).detail;
      if (detail && wanted.has(detail.resource)) handlerRef.current(detail);
    };
    window.addEventListener(DATA_CHANGED_EVENT, listener);
    return () => window.removeEventListener(DATA_CHANGED_EVENT, listener);
  }, [key]);
}
