// The front end's logging and pet helpers, reachable from outside the bundle in the desktop
// program, so that desktop tests can drive them through WebDriver against the real commands.
// They give a page script nothing that the page bridge does not already give it.
import { createLogger, flushClientLog } from '../logging';
import { isDesktop } from '../platform';
import * as pet from './petBridge';

declare global {
  interface Window {
    __VELMARO_FRONTEND__?: unknown;
  }
}

export function exposeDesktopHooks(): void {
  if (!isDesktop || typeof window === 'undefined' || window.__VELMARO_FRONTEND__) return;
  Object.defineProperty(window, '__VELMARO_FRONTEND__', {
    value: Object.freeze({ createLogger, flushClientLog, pet: Object.freeze({ ...pet }) }),
    enumerable: false,
  });
}
