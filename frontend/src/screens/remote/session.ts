// The remote desktop session: signalling over the gateway WebSocket ("rd:" messages), the peer
// connection, and healing a link that stalls (ICE restarts with growing delays, rebuilding the
// session under the same id, giving up after three rebuilds without a picture in between).
// A plain class with injected clocks and transports, so the whole walk can be driven in tests.
import i18n from '../../i18n';
import { createLogger } from '../../logging';
import { onSignOut } from '../../app-context/signOut';
import type { WsListener, WsMessage } from '../../gateway';
import { RdPeerSession, type RdConnectionInfo, type RdPeerCallbacks } from './peer';
import type { RdInputMessage } from './input';

const log = createLogger('RemoteDesktop');

export type RdSessionState =
  'idle' | 'requesting' | 'signaling' | 'connecting' | 'active' | 'error';

export interface RdProgress {
  phase: 'preparing' | 'downloading';
  percent: number;
  downloadedBytes: number;
  totalBytes: number;
  message: string;
}

/** An on-screen error: a key of the "remoteDesktop.errors" texts and its values. */
export interface RdError {
  key: string;
  values?: Record<string, string | number>;
}

export interface RdSnapshot {
  state: RdSessionState;
  error: RdError | null;
  progress: RdProgress | null;
  /** The statistics line's figures, once video flows. */
  stats: RdStats | null;
  sessionId: string | null;
}

export interface RdStats {
  fps: number;
  received: number;
  droppedPerSecond: number;
  latencyMs: number;
  width: number;
  height: number;
  info: RdConnectionInfo | null;
}

/** What the session needs of the renderer (`WebCodecsRenderer`). */
export interface RdRendererLike {
  handleMessage(data: ArrayBuffer): void;
  setClockOffset(ms: number): void;
  reset(): void;
  readonly receivedFrames: number;
  readonly decodedFrames: number;
  readonly droppedFrames: number;
  readonly latencyMs: number;
}

/** The peer as the session drives it; `RdPeerSession` in the page. */
export type RdPeerLike = Pick<
  RdPeerSession,
  | 'createOffer'
  | 'handleAnswer'
  | 'addIceCandidate'
  | 'restartIce'
  | 'sendInput'
  | 'getConnectionInfo'
  | 'close'
  | 'connected'
  | 'inputOpen'
>;

export interface RdSessionDeps {
  send: (message: WsMessage) => boolean;
  subscribe: (type: string, listener: WsListener) => () => void;
  wsConnected: () => boolean;
  renderer: RdRendererLike;
  /** The remote picture's size as drawn (the canvas). */
  pictureSize: () => { width: number; height: number };
  /** Builds the peer; null when this environment has no WebRTC. */
  createPeer: ((iceServers: RTCIceServer[], callbacks: RdPeerCallbacks) => RdPeerLike) | null;
  now?: () => number;
  newSessionId?: () => string;
  platform?: () => string;
}

export const TICK_MS = 2000;
export const STATS_MS = 1000;
export const STALL_MS = 8000;
export const ICE_DELAYS_MS = [2000, 4000, 8000, 12000] as const;
export const MAX_ICE_RESTARTS = 4;
export const MAX_REBUILDS = 3;
export const CLIENT_VERSION = '1.0.0';

const RD_TYPES = [
  'rd:session-accept',
  'rd:session-reject',
  'rd:answer',
  'rd:candidate',
  'rd:env-preparing',
  'rd:download-progress',
  'rd:env-ready',
  'rd:bye',
] as const;

interface QueuedCandidate {
  candidate: string;
  sdpMid: string | null;
  sdpMLineIndex: number | null;
}

/** A random version-4 UUID (variant bits 10). */
export function newSessionId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const bytes = new Uint8Array(16);
  if (c?.getRandomValues) c.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const zh = () => i18n.getFixedT('zh-CN');

export class RdSession {
  private snapshot: RdSnapshot = {
    state: 'idle',
    error: null,
    progress: null,
    stats: null,
    sessionId: null,
  };
  private readonly listeners = new Set<(snapshot: RdSnapshot) => void>();
  private readonly deps: RdSessionDeps;
  private readonly now: () => number;
  private unsubscribes: Array<() => void> = [];
  private tickTimer: ReturnType<typeof setInterval> | null = null;
  private statsTimer: ReturnType<typeof setInterval> | null = null;
  private iceTimer: ReturnType<typeof setTimeout> | null = null;

  private peer: RdPeerLike | null = null;
  private answered = false;
  private candidateQueue: QueuedCandidate[] = [];
  private iceRestarts = 0;
  private rebuilds = 0;
  private stalls = 0;
  private lastFrameAt = 0;
  private clockOffset: number | null = null;
  private wsDownWithSession = false;
  private lastCounts = { decoded: 0, dropped: 0 };

  constructor(deps: RdSessionDeps) {
    this.deps = deps;
    this.now = deps.now ?? (() => Date.now());
  }

  getSnapshot(): RdSnapshot {
    return this.snapshot;
  }

  onChange(listener: (snapshot: RdSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Starts listening for the gateway's "rd:" messages and the 2-second clock. */
  start(): void {
    if (this.tickTimer !== null) return;
    this.unsubscribes = RD_TYPES.map((type) =>
      this.deps.subscribe(type, (message) => this.onSignal(type, message)),
    );
    // Sign-out cleanups run while the socket is still open: the gateway hears the "rd:bye".
    this.unsubscribes.push(onSignOut(() => this.disconnect()));
    this.tickTimer = setInterval(() => this.tick(), TICK_MS);
  }

  /** The page goes away (sign-out): timers stop and the peer closes; nothing is sent. */
  dispose(): void {
    for (const off of this.unsubscribes) off();
    this.unsubscribes = [];
    if (this.tickTimer !== null) clearInterval(this.tickTimer);
    this.tickTimer = null;
    this.stopIceTimer();
    this.stopStats();
    this.closePeer();
  }

  // ---- user actions ----

  connect(): void {
    if (!this.deps.createPeer) {
      this.setError({ key: 'noWebRtc' });
      return;
    }
    if (!this.deps.wsConnected()) {
      this.setError({ key: 'wsDown' });
      return;
    }
    const sessionId = (this.deps.newSessionId ?? newSessionId)();
    this.candidateQueue = [];
    this.update({ sessionId, error: null, progress: null, state: 'requesting' });
    this.sendSessionRequest();
  }

  disconnect(): void {
    const { sessionId } = this.snapshot;
    if (sessionId) this.deps.send({ type: 'rd:bye', payload: { sessionId, reason: 'user-close' } });
    this.closePeer();
    this.candidateQueue = [];
    this.stopIceTimer();
    this.iceRestarts = 0;
    this.stalls = 0;
    this.rebuilds = 0;
    this.lastFrameAt = 0;
    this.clockOffset = null;
    this.deps.renderer.setClockOffset(0);
    this.stopStats();
    this.deps.renderer.reset();
    this.update({ sessionId: null, stats: null, progress: null, state: 'idle' });
  }

  /** Sends one input message; only while active with the input channel open. */
  sendInput(message: RdInputMessage): boolean {
    if (this.snapshot.state !== 'active' || !this.peer?.inputOpen) return false;
    return this.peer.sendInput(JSON.stringify(message));
  }

  /** The gateway WebSocket's state; a comeback rebuilds a session that lived through the gap. */
  setWsConnected(connected: boolean): void {
    if (!connected) {
      if (this.snapshot.sessionId) this.wsDownWithSession = true;
      return;
    }
    const comeback = this.wsDownWithSession;
    this.wsDownWithSession = false;
    if (comeback && this.snapshot.sessionId) this.rebuild('WS 重连');
  }

  // ---- signalling ----

  private onSignal(type: string, message: WsMessage): void {
    const payload = (message.payload ?? {}) as Record<string, unknown>;
    const { sessionId } = this.snapshot;
    if (!sessionId || payload.sessionId !== sessionId) return;
    switch (type) {
      case 'rd:session-accept':
        void this.onAccept(payload);
        break;
      case 'rd:session-reject': {
        const reason = text(payload.message) || text(payload.reason);
        this.giveUp(
          reason ? { key: 'rejected', values: { reason } } : { key: 'rejectedUnknown' },
          false,
        );
        break;
      }
      case 'rd:answer':
        void this.onAnswer(text(payload.sdp));
        break;
      case 'rd:candidate':
        this.onRemoteCandidate({
          candidate: text(payload.candidate),
          sdpMid: typeof payload.sdpMid === 'string' ? payload.sdpMid : null,
          sdpMLineIndex: typeof payload.sdpMLineIndex === 'number' ? payload.sdpMLineIndex : null,
        });
        break;
      case 'rd:env-preparing':
        this.update({
          progress: {
            phase: 'preparing',
            percent: 0,
            downloadedBytes: 0,
            totalBytes: 0,
            message: text(payload.message),
          },
        });
        break;
      case 'rd:download-progress':
        this.update({
          progress: {
            phase: 'downloading',
            percent: num(payload.percent),
            downloadedBytes: num(payload.downloadedBytes),
            totalBytes: num(payload.totalBytes),
            message: text(payload.message),
          },
        });
        break;
      case 'rd:env-ready':
        this.update({ progress: null });
        break;
      case 'rd:bye':
        log.info('远端主动断开');
        this.disconnect();
        break;
    }
  }

  private async onAccept(payload: Record<string, unknown>): Promise<void> {
    const createPeer = this.deps.createPeer;
    if (!createPeer) return;
    this.closePeer();
    this.update({ progress: null, state: 'signaling' });
    const iceServers = Array.isArray(payload.iceServers)
      ? (payload.iceServers as RTCIceServer[])
      : [];
    let peer: RdPeerLike | null = null;
    try {
      peer = createPeer(iceServers, this.peerCallbacks());
      this.peer = peer;
      this.answered = false;
      const sdp = await peer.createOffer();
      if (this.peer !== peer) return;
      this.update({ state: 'connecting' });
      this.deps.send({ type: 'rd:offer', payload: { sessionId: this.snapshot.sessionId, sdp } });
    } catch (error) {
      if (peer !== null && this.peer !== peer) return;
      this.giveUp({ key: 'offerFailed', values: { reason: errorText(error) } }, true);
    }
  }

  private async onAnswer(sdp: string): Promise<void> {
    const peer = this.peer;
    if (!peer) return;
    try {
      await peer.handleAnswer(sdp);
    } catch (error) {
      if (this.peer !== peer) return;
      this.giveUp({ key: 'answerFailed', values: { reason: errorText(error) } }, true);
      return;
    }
    if (this.peer !== peer) return;
    this.answered = true;
    const queued = this.candidateQueue;
    this.candidateQueue = [];
    for (const candidate of queued) await this.addCandidate(peer, candidate);
  }

  private onRemoteCandidate(candidate: QueuedCandidate): void {
    // Before the answer the peer cannot take candidates; from then on each goes in at once.
    if (this.peer && this.answered) void this.addCandidate(this.peer, candidate);
    else this.candidateQueue.push(candidate);
  }

  private async addCandidate(peer: RdPeerLike, c: QueuedCandidate): Promise<void> {
    try {
      await peer.addIceCandidate(c.candidate, c.sdpMid, c.sdpMLineIndex);
    } catch (error) {
      log.warn('添加 ICE candidate 失败，已跳过:', error);
    }
  }

  private peerCallbacks(): RdPeerCallbacks {
    return {
      onCandidate: (candidate) => {
        const { sessionId } = this.snapshot;
        if (!sessionId) return;
        this.deps.send({
          type: 'rd:candidate',
          payload: {
            sessionId,
            candidate: candidate.candidate,
            sdpMid: candidate.sdpMid ?? null,
            sdpMLineIndex: candidate.sdpMLineIndex ?? null,
          },
        });
      },
      onVideoMessage: (data) => this.onVideo(data),
      onInputMessage: (raw) => this.onInputMessage(raw),
      onInputOpen: () => {},
      onConnectionState: (state) => this.onConnectionState(state),
      onIceConnectionState: (state) => this.onIceConnectionState(state),
    };
  }

  // ---- the stream ----

  private onVideo(data: ArrayBuffer): void {
    this.lastFrameAt = this.now();
    this.rebuilds = 0;
    this.stalls = 0;
    if (this.snapshot.state === 'connecting') this.update({ state: 'active' });
    this.deps.renderer.handleMessage(data);
    if (this.statsTimer === null) {
      this.lastCounts = { decoded: 0, dropped: 0 };
      this.statsTimer = setInterval(() => void this.updateStats(), STATS_MS);
    }
  }

  private onInputMessage(raw: string): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(raw) as Record<string, unknown>;
    } catch {
      return;
    }
    if (message?.t !== 'pong' || typeof message.ts !== 'number' || typeof message.srv !== 'number')
      return;
    const sample = message.srv - (message.ts + this.now()) / 2;
    this.clockOffset = this.clockOffset === null ? sample : 0.8 * this.clockOffset + 0.2 * sample;
    this.deps.renderer.setClockOffset(this.clockOffset);
  }

  /** The clock probe and the video watchdog. */
  private tick(): void {
    if (this.peer?.connected) this.peer.sendInput(JSON.stringify({ t: 'ping', ts: this.now() }));
    if (!this.snapshot.sessionId || this.lastFrameAt === 0) return;
    // The stall count returns to 0 with a real picture (in onVideo), not here: the stall itself
    // moves the last-frame time to now, so the next ticks would always find it fresh.
    const silentMs = this.now() - this.lastFrameAt;
    if (silentMs < STALL_MS) return;
    this.lastFrameAt = this.now();
    this.stalls++;
    this.update({ state: 'connecting' });
    if (this.stalls <= 2) {
      log.warn(`视频断流 ${Math.floor(silentMs / 1000)}s，第 ${this.stalls} 次 restartIce 自愈`);
      this.peer?.restartIce();
    } else {
      this.rebuild('视频断流看门狗');
    }
  }

  private onConnectionState(state: RTCPeerConnectionState): void {
    if (state === 'connected') {
      this.stopIceTimer();
      this.iceRestarts = 0;
      this.update({ state: 'active' });
    } else if (state === 'failed') {
      log.warn('connectionState=failed，等待 ICE 自愈');
      this.update({ state: 'connecting' });
    } else if (state === 'closed') {
      this.update({ state: 'idle' });
    }
  }

  private onIceConnectionState(state: RTCIceConnectionState): void {
    if (state === 'connected' || state === 'completed') {
      this.stopIceTimer();
      this.iceRestarts = 0;
      return;
    }
    if (state !== 'disconnected' && state !== 'failed') return;
    if (this.iceTimer !== null) return;
    if (this.iceRestarts >= MAX_ICE_RESTARTS) {
      this.rebuild(`ICE 自愈 ${MAX_ICE_RESTARTS} 次均失败`);
      return;
    }
    const delay = ICE_DELAYS_MS[Math.min(this.iceRestarts, ICE_DELAYS_MS.length - 1)];
    this.iceRestarts++;
    log.warn(`ICE ${state}，${delay}ms 后第 ${this.iceRestarts} 次重启 ICE 自愈`);
    this.iceTimer = setTimeout(() => {
      this.iceTimer = null;
      log.info('触发 ICE 重启（断流自愈）');
      this.peer?.restartIce();
    }, delay);
  }

  private rebuild(reason: string): void {
    if (!this.snapshot.sessionId) return;
    if (this.rebuilds >= MAX_REBUILDS) {
      log.warn(`${reason}：已重连 ${MAX_REBUILDS} 次仍未成功，放弃重试并断开`);
      this.disconnect();
      this.setError({ key: 'gaveUp', values: { count: MAX_REBUILDS } });
      return;
    }
    this.rebuilds++;
    log.warn(`${reason}，以同 sessionId 重建会话（第 ${this.rebuilds}/${MAX_REBUILDS} 次）`);
    this.stopIceTimer();
    this.iceRestarts = 0;
    this.stalls = 0;
    this.lastFrameAt = 0;
    this.closePeer();
    this.candidateQueue = [];
    this.update({ state: 'requesting' });
    this.sendSessionRequest();
  }

  private async updateStats(): Promise<void> {
    const r = this.deps.renderer;
    const decoded = r.decodedFrames - this.lastCounts.decoded;
    const dropped = r.droppedFrames - this.lastCounts.dropped;
    this.lastCounts = { decoded: r.decodedFrames, dropped: r.droppedFrames };
    let info: RdConnectionInfo | null = null;
    try {
      info = (await this.peer?.getConnectionInfo()) ?? null;
    } catch {
      info = null;
    }
    if (this.statsTimer === null) return;
    const { width, height } = this.deps.pictureSize();
    this.update({
      stats: {
        fps: Math.max(0, decoded),
        received: r.receivedFrames,
        droppedPerSecond: Math.max(0, dropped),
        latencyMs: r.latencyMs,
        width,
        height,
        info,
      },
    });
  }

  // ---- helpers ----

  private sendSessionRequest(): void {
    this.deps.send({
      type: 'rd:session-request',
      payload: {
        sessionId: this.snapshot.sessionId,
        clientInfo: {
          platform: (this.deps.platform ?? browserPlatform)(),
          version: CLIENT_VERSION,
        },
      },
    });
  }

  /** Ends the session on an error; `bye` tells the gateway, which had accepted it. */
  private giveUp(error: RdError, bye: boolean): void {
    const { sessionId } = this.snapshot;
    if (bye && sessionId) {
      this.deps.send({ type: 'rd:bye', payload: { sessionId, reason: 'user-close' } });
    }
    this.closePeer();
    this.candidateQueue = [];
    this.stopIceTimer();
    this.stopStats();
    this.update({ sessionId: null, progress: null });
    this.setError(error);
  }

  private setError(error: RdError): void {
    log.warn(errorMessage(error, zh()));
    this.update({ error, state: 'error' });
  }

  private closePeer(): void {
    const peer = this.peer;
    this.peer = null;
    this.answered = false;
    peer?.close();
  }

  private stopIceTimer(): void {
    if (this.iceTimer !== null) clearTimeout(this.iceTimer);
    this.iceTimer = null;
  }

  private stopStats(): void {
    if (this.statsTimer !== null) clearInterval(this.statsTimer);
    this.statsTimer = null;
  }

  private update(change: Partial<RdSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of [...this.listeners]) listener(this.snapshot);
  }
}

type TranslateFn = (key: string, values?: Record<string, unknown>) => string;

export function errorMessage(error: RdError, t: TranslateFn): string {
  return t(`remoteDesktop.errors.${error.key}`, error.values);
}

/** The header's statistics line, e.g. "连接=直连(host→host) RTT=1ms | 帧率=30fps …". */
export function statsLine(s: RdStats, t: TranslateFn): string {
  const line = t('remoteDesktop.stats.line', {
    fps: s.fps,
    received: s.received,
    dropped: s.droppedPerSecond,
    latency: s.latencyMs >= 0 ? String(Math.round(s.latencyMs)) : '-',
    width: s.width,
    height: s.height,
  });
  if (!s.info) return line;
  return (
    t('remoteDesktop.stats.link', {
      kind: t(`remoteDesktop.stats.${s.info.connType}`),
      local: s.info.localType,
      remote: s.info.remoteType,
      rtt: s.info.rttMs === null ? '-' : String(s.info.rttMs),
    }) + line
  );
}

function browserPlatform(): string {
  return typeof navigator !== 'undefined' ? navigator.platform : '';
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
