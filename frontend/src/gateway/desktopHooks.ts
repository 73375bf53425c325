// The connection hand-over, reachable from outside the bundle in the desktop program so that
// desktop tests can drive it through WebDriver over the real event bus. It gives a page script
// nothing that local storage and the page bridge do not already give it.
import { isDesktop } from '../platform';
import { resolveConnection, setGatewayUrl } from './connection';
import { pushGameConfig, requestGameConfig, serveGameConfigRequests } from './gameConfig';
import { getToken, setToken } from './tokens';

declare global {
  interface Window {
    __VELMARO_GATEWAY__?: unknown;
  }
}

export function exposeGatewayHooks(): void {
  if (!isDesktop || typeof window === 'undefined' || window.__VELMARO_GATEWAY__) return;
  Object.defineProperty(window, '__VELMARO_GATEWAY__', {
    value: Object.freeze({
      serveGameConfigRequests,
      requestGameConfig,
      pushGameConfig,
      resolveConnection,
      setGatewayUrl,
      getToken,
      setToken,
    }),
    enumerable: false,
  });
}
