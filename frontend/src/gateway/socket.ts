// The main window's one WebSocket to the gateway: address and authentication, acknowledgements,
// the heartbeat, reconnection with back-off for as long as it is enabled, and dispatch by type.
// The React hook in useWebSocket.ts holds one of these; it is a plain class so that its timing can
// be driven directly.
import { createLogger } from '../logging';
import { buildWsUrl, resolveConnection } from './connection';
import { redactUrl } from './redact';
import { getWsTicket } from './relay';
import { currentAccessToken, emitAuthEvent, getClientId, tokenManager } from './tokens';

const log = createLogger('WebSocket');

export interface WsMessage<P = Record<string, unknown>> {
  type: string;
  payload?: P;
  messageId?: string;
  requireAck?: boolean;
}

export type WsListener = (message: WsMessage) => void;

export const WS_BASE_DELAY_MS = 1_000;
export const WS_MAX_DELAY_MS = 30_000;
export const WS_MAX_AUTH_REFRESHES = 2;
export const WS_ERROR_THRESHOLD = 5;
export const WS_PING_INTERVAL_MS = 25_000;
export const WS_PONG_TIMEOUT_MS = 10_000;
export const WS_RESTART_RECONNECT_MS = 10_000;
/** How long an approval or delete-confirmation answer waits for the socket to come back. */
export const WS_ANSWER_WAIT_MS = 60_000;

export const CLOSE_AUTH_REFUSED = 4001;
export const CLOSE_ZOMBIE = 4002;
export const CLOSE_HEARTBEAT = 4003;
export const CLOSE_NORMAL = 1000;

/** Answers the user gave: losing one would leave an agent waiting for ever. */
const ANSWER_TYPES = new Set(['approval_response', 'session_delete_confirm_response']);

interface PendingAnswer {
  message: WsMessage;
  resolve: () => void;
  reject: (error: Error) => void;
  timer: ReturnType<typeof setTimeout>;
}

export interface ChannelState {
  isConnected: boolean;
  lastMessage: WsMessage | null;
}

let activeChannel: GatewayChannel | null = null;

/** Asks the running channel, if any, to reconnect at once (the gateway is back after an update). */
export function signalGatewayReady(): void {
  activeChannel?.reconnectNow();
}

export class GatewayChannel {
  private socket: WebSocket | null = null;
  private url = '';
  private readonly listeners = new Map<string, Set<WsListener>>();
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private attempt = 0;
  private generation = 0;
  private mounted = false;
  private plannedRestart = false;
  private authRefreshes = 0;
  private consecutiveErrors = 0;
  private everOpened = false;
  private reconnectScheduledBefore = false;
  private pingTimer: ReturnType<typeof setInterval> | null = null;
  private pongTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly pendingAnswers: PendingAnswer[] = [];
  private readonly stateListeners = new Set<(state: ChannelState) => void>();
  private readonly reconnectListeners = new Set<() => void>();
  private state: ChannelState = { isConnected: false, lastMessage: null };

  get isEnabled(): boolean {
    return this.mounted;
  }

  /** A reconnect is scheduled (back-off or planned restart). */
  get reconnectPending(): boolean {
    return this.reconnectTimer !== null;
  }

  getState(): ChannelState {
    return this.state;
  }

  onStateChange(listener: (state: ChannelState) => void): () => void {
    this.stateListeners.add(listener);
    return () => {
      this.stateListeners.delete(listener);
    };
  }

  /**
   * Called each time a socket opens after an earlier one was lost. Whatever the gateway pushed in
   * between never arrived: listeners read again what they follow.
   */
  onReconnect(listener: () => void): () => void {
    this.reconnectListeners.add(listener);
    return () => {
      this.reconnectListeners.delete(listener);
    };
  }

  private setState(change: Partial<ChannelState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.stateListeners]) listener(this.state);
  }

  /** Switches the channel on: connect now and keep reconnecting until `stop`. */
  start(): void {
    if (this.mounted) return;
    this.mounted = true;
    // The one channel `signalGatewayReady` reaches: the main window holds a single one.
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    activeChannel = this;
    void this.connect();
  }

  /** Switches the channel off and closes the socket with 1000. */
  stop(): void {
    if (!this.mounted) return;
    this.mounted = false;
    this.generation++;
    if (activeChannel === this) activeChannel = null;
    this.clearReconnectTimer();
    this.stopHeartbeat();
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onclose = null;
      socket.onerror = null;
      socket.onopen = null;
      if (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING) {
        socket.close(CLOSE_NORMAL, 'Component unmounted');
      }
    }
    this.attempt = 0;
    this.setState({ isConnected: false });
    const failed = this.pendingAnswers.splice(0);
    for (const answer of failed) {
      clearTimeout(answer.timer);
      answer.reject(new Error('WebSocket 已关闭，消息未发送'));
    }
  }

  subscribe(type: string, listener: WsListener): () => void {
    let set = this.listeners.get(type);
    if (!set) {
      set = new Set();
      this.listeners.set(type, set);
    }
    set.add(listener);
    return () => {
      this.listeners.get(type)?.delete(listener);
    };
  }

  /**
   * Writes the message when the socket is open. Other messages are dropped while it is closed,
   * but a user's approval or delete-confirmation answer waits for the reconnect. Answers whether
   * the message went out or is waiting.
   */
  send(message: WsMessage): boolean {
    if (this.writeNow(message)) return true;
    if (ANSWER_TYPES.has(message.type) && this.mounted) {
      this.sendWhenOpen(message).catch((error) =>
        log.warn(`消息 ${message.type} 未能送达:`, error instanceof Error ? error.message : error),
      );
      return true;
    }
    return false;
  }

  /** Resolves once the message is written; fails when the channel stops or the wait runs out. */
  sendWhenOpen(message: WsMessage, timeoutMs = WS_ANSWER_WAIT_MS): Promise<void> {
    if (this.writeNow(message)) return Promise.resolve();
    if (!this.mounted) return Promise.reject(new Error('WebSocket 未启用，消息未发送'));
    return new Promise<void>((resolve, reject) => {
      const pending: PendingAnswer = {
        message,
        resolve,
        reject,
        timer: setTimeout(() => {
          const index = this.pendingAnswers.indexOf(pending);
          if (index >= 0) this.pendingAnswers.splice(index, 1);
          reject(new Error('WebSocket 重连超时，消息未发送'));
        }, timeoutMs),
      };
      this.pendingAnswers.push(pending);
    });
  }

  private writeNow(message: WsMessage): boolean {
    const socket = this.socket;
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    try {
      socket.send(JSON.stringify(message));
      return true;
    } catch {
      return false;
    }
  }

  private flushPendingAnswers(): void {
    while (this.pendingAnswers.length > 0) {
      const pending = this.pendingAnswers[0];
      if (!this.writeNow(pending.message)) return;
      this.pendingAnswers.shift();
      clearTimeout(pending.timer);
      pending.resolve();
    }
  }

  /** `signalGatewayReady` and the page's "online" event. */
  reconnectNow(): void {
    if (!this.mounted) return;
    if (this.socket && this.socket.readyState === WebSocket.OPEN) return;
    log.info('收到 Gateway 就绪信号，立即重连');
    this.clearReconnectTimer();
    this.plannedRestart = false;
    this.attempt = 0;
    void this.connect();
  }

  private async buildAddress(): Promise<string | null> {
    const token = await currentAccessToken();
    const clientId = getClientId();
    const connection = resolveConnection();
    if (connection.mode === 'relay') {
      if (!connection.gatewayId) {
        log.warn('中继模式下缺少目标网关，无法建立 WebSocket');
        return null;
      }
      try {
        const ticket = await getWsTicket(connection.gatewayId);
        return buildWsUrl({ clientId, ticket });
      } catch (error) {
        log.warn('获取 WS ticket 失败:', error instanceof Error ? error.message : error);
        return null;
      }
    }
    return buildWsUrl(token ? { clientId, token } : { clientId });
  }

  private detachSocket(): void {
    const socket = this.socket;
    this.socket = null;
    this.stopHeartbeat();
    if (!socket) return;
    socket.onopen = null;
    socket.onmessage = null;
    socket.onclose = null;
    socket.onerror = null;
    if (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING) {
      socket.close();
    }
  }

  private async connect(): Promise<void> {
    const generation = ++this.generation;
    this.detachSocket();
    const url = await this.buildAddress();
    if (generation !== this.generation) {
      log.info('connect() 已被更新的连接请求取代，放弃本次连接');
      return;
    }
    if (!url) {
      log.warn('无法构建 WebSocket URL，稍后重试');
      this.scheduleReconnect();
      return;
    }
    let socket: WebSocket;
    try {
      socket = new WebSocket(url);
    } catch (error) {
      log.error(`创建连接失败: url=${redactUrl(url)}`, error);
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    this.url = url;
    socket.onopen = () => this.handleOpen();
    socket.onmessage = (event) => this.handleMessage(socket, event);
    socket.onclose = (event) => this.handleClose(event);
    socket.onerror = () => this.handleError(socket);
  }

  private handleOpen(): void {
    if (!this.mounted) return;
    log.info('已连接');
    const reopened = this.everOpened;
    this.attempt = 0;
    this.authRefreshes = 0;
    this.consecutiveErrors = 0;
    this.everOpened = true;
    this.setState({ isConnected: true });
    this.startHeartbeat();
    this.flushPendingAnswers();
    if (!reopened) return;
    for (const listener of [...this.reconnectListeners]) {
      try {
        listener();
      } catch (error) {
        log.warn('重连监听器异常:', error);
      }
    }
  }

  private handleMessage(socket: WebSocket, event: MessageEvent): void {
    const frame = typeof event.data === 'string' ? event.data : String(event.data);
    if (!this.mounted) {
      log.warn(`组件已卸载仍收到消息（僵尸连接），丢弃: ${frame.slice(0, 120)}`);
      socket.close(CLOSE_ZOMBIE, 'Zombie connection');
      return;
    }
    let message: WsMessage;
    try {
      message = JSON.parse(frame);
      if (!message || typeof message !== 'object') throw new Error('not an object');
    } catch {
      log.warn('收到无效消息:', frame);
      return;
    }
    this.setState({ lastMessage: message });
    if (message.type === 'gateway_restarting') {
      log.info('收到 Gateway 重启通知，做好快速重连准备');
      this.plannedRestart = true;
    }
    if (message.type === 'pong') this.clearPongTimer();
    if (message.requireAck === true && message.messageId) {
      try {
        socket.send(JSON.stringify({ type: 'ack', payload: { messageId: message.messageId } }));
      } catch (error) {
        log.warn('发送 ACK 失败:', error);
      }
    }
    const targets = [
      ...(this.listeners.get(message.type) ?? []),
      ...(this.listeners.get('*') ?? []),
    ];
    for (const listener of targets) {
      try {
        listener(message);
      } catch (error) {
        // One broken listener must not keep the message from the others.
        log.warn('收到无效消息:', frame, error);
      }
    }
  }

  private handleClose(event: { code: number; reason: string }): void {
    if (!this.mounted) return;
    log.info(`连接关闭: code=${event.code} reason=${event.reason}`);
    this.socket = null;
    this.stopHeartbeat();
    this.setState({ isConnected: false });

    if (event.code === CLOSE_AUTH_REFUSED) {
      if (this.authRefreshes < WS_MAX_AUTH_REFRESHES) {
        this.authRefreshes++;
        tokenManager
          .forceRefresh()
          .then((token) => {
            if (!token) {
              emitAuthEvent('unauthorized');
              return;
            }
            if (!this.mounted) return;
            log.info('令牌已刷新，重建 WebSocket 连接');
            this.attempt = 0;
            void this.connect();
          })
          .catch(() => emitAuthEvent('unauthorized'));
      } else {
        log.warn('刷新后仍无法通过 WebSocket 认证，触发登出');
        emitAuthEvent('unauthorized');
      }
      return;
    }
    if (this.plannedRestart) {
      this.plannedRestart = false;
      this.attempt = 0;
      log.info('计划内重启，10s 后快速重连');
      this.clearReconnectTimer();
      this.reconnectTimer = setTimeout(() => {
        this.reconnectTimer = null;
        if (this.mounted) void this.connect();
      }, WS_RESTART_RECONNECT_MS);
      return;
    }
    if (event.code === CLOSE_NORMAL || event.code === CLOSE_ZOMBIE) return;
    this.scheduleReconnect();
  }

  private handleError(socket: WebSocket): void {
    if (!this.mounted) return;
    const n = ++this.consecutiveErrors;
    const expected =
      n > 1 || this.plannedRestart || this.reconnectScheduledBefore || !this.everOpened;
    const detail = `url=${redactUrl(this.url)} readyState=${socket.readyState} 连续失败=${n}`;
    const asError = n <= WS_ERROR_THRESHOLD ? !expected : n === WS_ERROR_THRESHOLD + 1;
    if (asError) log.error(`WebSocket 连接失败（非预期或连续失败过多）: ${detail}`);
    else log.warn(`连接失败（重连中）: ${detail}`);
  }

  private scheduleReconnect(): void {
    this.clearReconnectTimer();
    const delay = Math.min(WS_BASE_DELAY_MS * 2 ** this.attempt, WS_MAX_DELAY_MS);
    this.attempt++;
    this.reconnectScheduledBefore = true;
    log.info(`${delay / 1000}s 后重连 (第 ${this.attempt} 次，不限次数)`);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (this.mounted) void this.connect();
    }, delay);
  }

  private clearReconnectTimer(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private startHeartbeat(): void {
    this.stopHeartbeat();
    this.pingTimer = setInterval(() => {
      this.writeNow({ type: 'ping' });
      if (this.pongTimer !== null) return;
      this.pongTimer = setTimeout(() => {
        this.pongTimer = null;
        if (!this.mounted) return;
        log.warn('心跳超时未收到 pong，主动断开重连');
        // A dead peer never answers the close handshake, so the close is handled here at once
        // instead of when the browser gives up on it.
        const socket = this.socket;
        if (!socket) return;
        socket.onclose = null;
        socket.close(CLOSE_HEARTBEAT, 'Heartbeat timeout');
        this.handleClose({ code: CLOSE_HEARTBEAT, reason: 'Heartbeat timeout' });
      }, WS_PONG_TIMEOUT_MS);
    }, WS_PING_INTERVAL_MS);
  }

  private clearPongTimer(): void {
    if (this.pongTimer !== null) clearTimeout(this.pongTimer);
    this.pongTimer = null;
  }

  private stopHeartbeat(): void {
    if (this.pingTimer !== null) clearInterval(this.pingTimer);
    this.pingTimer = null;
    this.clearPongTimer();
  }
}
