// The page's side of the engine sessions: one start per engine shared by every caller (a start
// may download the engine for minutes), the move requests, the download progress listener, and
// the delayed stop of the chess engine when its view closes.
import { invokeCommand, listenPayload } from '../platform';

export type EngineGame = 'xiangqi' | 'go' | 'chess';

export const ENGINES: Record<EngineGame, { sessionId: string; engineType: string }> = {
  xiangqi: { sessionId: 'chess-engine', engineType: 'pikafish' },
  go: { sessionId: 'go-engine', engineType: 'katago' },
  chess: { sessionId: 'stockfish-engine', engineType: 'stockfish' },
};

export interface EngineProgress {
  engine?: string;
  phase?: string;
  percent?: number;
  downloaded?: number;
  total?: number;
}

export interface EngineBridgeDeps {
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  listen: (event: string, callback: (payload: EngineProgress) => void) => () => void;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

/** Errors after which the session must be started again. */
const GONE_MARKERS = ['引擎未启动', '引擎进程已退出'];
export const STOP_DELAY_MS = 200;

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function createEngineBridge(deps: EngineBridgeDeps) {
  const starts = new Map<EngineGame, Promise<void>>();
  let pendingStop: unknown = null;
  let progressOff: (() => void) | null = null;

  function cancelPendingStop() {
    if (pendingStop === null) return;
    deps.clearTimer(pendingStop);
    pendingStop = null;
  }

  /** Starts the engine once; later callers share the same start until it fails. */
  function ensureStarted(game: EngineGame): Promise<void> {
    if (game === 'chess') cancelPendingStop();
    const cached = starts.get(game);
    if (cached) return cached;
    const { sessionId, engineType } = ENGINES[game];
    const start = deps.invoke('engine_start', { sessionId, engineType }).then(() => undefined);
    starts.set(game, start);
    start.catch(() => {
      if (starts.get(game) === start) starts.delete(game);
    });
    return start;
  }

  async function request(game: EngineGame, command: string, args: Record<string, unknown>) {
    await ensureStarted(game);
    try {
      const answer = await deps.invoke(command, { sessionId: ENGINES[game].sessionId, ...args });
      return typeof answer === 'string' ? answer : '';
    } catch (error) {
      const text = errorText(error);
      if (GONE_MARKERS.some((marker) => text.includes(marker))) starts.delete(game);
      throw error;
    }
  }

  return {
    ensureStarted,
    /** The engine's answer to the position after `moves` (UCI texts). */
    chessMove(game: 'xiangqi' | 'chess', moves: string[]): Promise<string> {
      return request(game, 'engine_chess_move', { moves, movetimeMs: 1500 });
    },
    /** The engine's move for White after `moves` ("B Q16", …). */
    goMove(moves: string[]): Promise<string> {
      return request('go', 'engine_go_move', { color: 'white', moves });
    },
    /** Listens to download progress; a new subscription replaces the previous one. */
    subscribeProgress(callback: (payload: EngineProgress) => void): () => void {
      progressOff?.();
      const off = deps.listen('engine-download-progress', callback);
      progressOff = off;
      return () => {
        off();
        if (progressOff === off) progressOff = null;
      };
    },
    /** The chess view closed: forget its start and stop the engine shortly, unless it is needed again. */
    leaveChess() {
      starts.delete('chess');
      cancelPendingStop();
      pendingStop = deps.setTimer(() => {
        pendingStop = null;
        deps.invoke('engine_stop', { sessionId: ENGINES.chess.sessionId }).catch(() => undefined);
      }, STOP_DELAY_MS);
    },
  };
}

export type EngineBridge = ReturnType<typeof createEngineBridge>;

export const engineBridge: EngineBridge = createEngineBridge({
  invoke: (command, args) => {
    try {
      return invokeCommand(command, args);
    } catch (error) {
      // The web form has no engines: the bot falls back as it would for a failed start.
      return Promise.reject(error);
    }
  },
  listen: (event, callback) => listenPayload<EngineProgress>(event, callback),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
});
