// The game window has its own page and token manager; it asks the main window for the connection
// and the token pair over the desktop program's event bus. Only that answer moves it: the `mode`
// and `ep` of its own address are never applied, since any link can put them there and the
// connection is stored for every window, with the token pair sent to it.
import { createLogger } from '../logging';
import { bridge, isDesktop, isMainWindow, listenPayload } from '../platform';
import {
  getDefaultRelayBase,
  resolveConnection,
  setConnectionMode,
  setGatewayUrl,
  setRelayTarget,
  setRelayUrlOverride,
} from './connection';
import { clearToken, getToken, onTokenRefreshed, setToken, type TokenRecord } from './tokens';

const log = createLogger('gameConfigBridge');

export const GAME_CONFIG_REQUEST = 'game-config-request';
export const GAME_CONFIG_SYNC = 'game-config-sync';
export const GAME_WINDOW_LABEL = 'game';

export interface GameConfigSnapshot {
  mode: 'direct' | 'relay';
  httpBase: string;
  token: { accessToken: string; refreshToken?: string } | null;
}

export function gameConfigSnapshot(): GameConfigSnapshot {
  const { mode, httpBase } = resolveConnection();
  const stored = getToken();
  let token: GameConfigSnapshot['token'] = null;
  if (stored?.accessToken) {
    token = { accessToken: stored.accessToken };
    if (stored.refreshToken) token.refreshToken = stored.refreshToken;
  }
  return { mode, httpBase, token };
}

function sendToGame(snapshot: GameConfigSnapshot): Promise<unknown> {
  const b = bridge();
  if (!b) return Promise.reject(new Error('no page bridge'));
  return b.event.emitTo(GAME_WINDOW_LABEL, GAME_CONFIG_SYNC, snapshot);
}

/** Main window: answers every request of the game window with the current snapshot. */
export function serveGameConfigRequests(): () => void {
  if (!isDesktop || !isMainWindow()) return () => {};
  return listenPayload(GAME_CONFIG_REQUEST, () => {
    sendToGame(gameConfigSnapshot()).catch((error) => log.error('响应游戏配置拉取失败:', error));
  });
}

/** Main window: sends the snapshot unprompted (after a login, a refresh, a change of gateway). */
export function pushGameConfig(): void {
  if (!isDesktop || !isMainWindow()) return;
  let sending: Promise<unknown>;
  try {
    sending = sendToGame(gameConfigSnapshot());
  } catch (error) {
    sending = Promise.reject(error);
  }
  sending.catch((error) => log.debug('推送游戏配置失败（窗口可能未创建）:', error));
}

// A refreshed pair must reach the game window too; the token manager only announces it.
onTokenRefreshed(pushGameConfig);

/** Applies a connection given as mode and HTTP base, as the main window's snapshot names it. */
export function applyConnection(mode: string, httpBase: string): void {
  if (!httpBase) return;
  if (mode === 'relay') {
    const cut = httpBase.lastIndexOf('/relay/g/');
    if (cut < 0) return;
    let gatewayId: string;
    try {
      gatewayId = decodeURIComponent(httpBase.slice(cut + '/relay/g/'.length));
    } catch {
      return;
    }
    if (!gatewayId) return;
    const relayBase = httpBase.slice(0, cut);
    setRelayUrlOverride(relayBase === getDefaultRelayBase() ? '' : relayBase);
    setRelayTarget({ gatewayId });
    setConnectionMode('relay');
    return;
  }
  setConnectionMode('direct');
  setGatewayUrl(httpBase);
}

// The token this window last took from a snapshot. Every window of the program shares one
// storage, so a snapshot without a token may only clear what an earlier snapshot gave: one taken
// before a sign-in can arrive after the sign-in stored its token, and clearing then would sign
// every window out again.
let appliedToken: string | null = null;

export function applyGameConfig(snapshot: GameConfigSnapshot): void {
  try {
    applyConnection(snapshot.mode, snapshot.httpBase);
    if (snapshot.token?.accessToken) {
      const record: TokenRecord = { accessToken: snapshot.token.accessToken };
      if (snapshot.token.refreshToken) record.refreshToken = snapshot.token.refreshToken;
      setToken(record);
      appliedToken = record.accessToken;
    } else {
      const stored = getToken()?.accessToken;
      if (!stored || stored === appliedToken) clearToken();
      appliedToken = null;
    }
    log.info('游戏窗口配置已同步:', { mode: snapshot.mode, httpBase: snapshot.httpBase });
  } catch (error) {
    log.error('应用游戏配置快照失败:', error);
  }
}

/**
 * Game window: applies every snapshot the main window sends, then asks for one. The request goes
 * out only once the listener is registered, so the answer cannot slip past it.
 */
export function requestGameConfig(onApplied?: () => void): () => void {
  const b = isDesktop ? bridge() : null;
  if (!b) return () => {};
  let stopped = false;
  let unlisten: (() => void) | null = null;
  b.event
    .listen<GameConfigSnapshot>(GAME_CONFIG_SYNC, (event) => {
      if (stopped) return;
      applyGameConfig(event.payload);
      onApplied?.();
    })
    .then((off) => {
      if (stopped) off();
      else unlisten = off;
      return b.event.emit(GAME_CONFIG_REQUEST, {});
    })
    .catch((error) => log.debug('请求游戏配置失败:', error));
  return () => {
    stopped = true;
    unlisten?.();
  };
}
