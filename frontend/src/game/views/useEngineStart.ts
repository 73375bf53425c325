// Starting a view's engine: the progress listener (a finished download is cleared 1500 ms
// later), the starting mark with its slow-start switch, and for chess the delayed stop when the
// view goes away.
import { useEffect, useState } from 'react';
import { engineBridge, type EngineGame, type EngineProgress } from '../engineBridge';

export const DONE_CLEAR_MS = 1500;
export const SLOW_START_MS = 30_000;

export interface EngineStartState {
  starting: boolean;
  slow: boolean;
  failed: boolean;
  progress: EngineProgress | null;
}

export function useEngineStart(game: EngineGame, enabled: boolean): EngineStartState {
  const [state, setState] = useState<EngineStartState>({
    starting: enabled,
    slow: false,
    failed: false,
    progress: null,
  });

  useEffect(() => {
    if (!enabled) return;
    let alive = true;
    let doneTimer: ReturnType<typeof setTimeout> | undefined;
    const update = (change: Partial<EngineStartState>) => {
      if (alive) setState((s) => ({ ...s, ...change }));
    };
    const off = engineBridge.subscribeProgress((payload) => {
      clearTimeout(doneTimer);
      update({ progress: payload });
      if (payload?.phase === 'done')
        doneTimer = setTimeout(() => update({ progress: null }), DONE_CLEAR_MS);
    });
    update({ starting: true, slow: false, failed: false });
    const slowTimer = setTimeout(() => update({ slow: true }), SLOW_START_MS);
    engineBridge
      .ensureStarted(game)
      .catch((error) => {
        if (game === 'chess') console.error('[ChessGame] stockfish start failed:', error);
        else console.error('引擎启动失败:', error);
        update({ failed: true });
      })
      .finally(() => {
        clearTimeout(slowTimer);
        update({ starting: false, slow: false });
      });
    return () => {
      alive = false;
      off();
      clearTimeout(doneTimer);
      clearTimeout(slowTimer);
      if (game === 'chess') engineBridge.leaveChess();
    };
  }, [game, enabled]);

  return enabled ? state : { starting: false, slow: false, failed: false, progress: null };
}
