import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineBridge, type EngineProgress } from '../../src/game/engineBridge';

function setup(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const listeners = new Set<(p: EngineProgress) => void>();
  const bridge = createEngineBridge({
    invoke: (command, args) => {
      calls.push([command, args]);
      return (answers[command] ?? (() => Promise.resolve(null)))(args);
    },
    listen: (_event, callback) => {
      listeners.add(callback);
      return () => listeners.delete(callback);
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  });
  const count = (command: string) => calls.filter(([c]) => c === command).length;
  return { bridge, calls, count, listeners };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('engine start cache', () => {
  it('starts once for two needs and sends the move with its session', async () => {
    const { bridge, calls, count } = setup({ engine_chess_move: async () => 'h7e7' });
    const [a, b] = [bridge.chessMove('xiangqi', ['h2e2']), bridge.chessMove('xiangqi', [])];
    expect(await a).toBe('h7e7');
    await b;
    expect(count('engine_start')).toBe(1);
    expect(calls[0]).toEqual([
      'engine_start',
      { sessionId: 'chess-engine', engineType: 'pikafish' },
    ]);
    expect(calls[1]).toEqual([
      'engine_chess_move',
      { sessionId: 'chess-engine', moves: ['h2e2'], movetimeMs: 1500 },
    ]);
  });

  it.each([
    ['引擎进程已退出 (exit code 1)', 2],
    ['引擎未启动', 2],
    ['引擎正在思考中', 1],
    ['GTP 错误: ? illegal move', 1],
  ])(
    'after the error %j the engine is started %i time(s) for the next move',
    async (error, starts) => {
      let fail = true;
      const { bridge, count } = setup({
        engine_go_move: async () => {
          if (fail) {
            fail = false;
            throw error;
          }
          return 'Q16';
        },
      });
      await expect(bridge.goMove(['B D4'])).rejects.toBe(error);
      expect(await bridge.goMove(['B D4'])).toBe('Q16');
      expect(count('engine_start')).toBe(starts);
    },
  );

  it('tries a failed start again at the next need', async () => {
    let attempt = 0;
    const { bridge, count } = setup({
      engine_start: async () => {
        attempt += 1;
        if (attempt === 1) throw '下载失败（已重试 3 次）: offline';
        return null;
      },
    });
    await expect(bridge.ensureStarted('go')).rejects.toMatch('下载失败');
    await bridge.ensureStarted('go');
    expect(count('engine_start')).toBe(2);
  });
});

describe('chess engine stop on leaving', () => {
  it('stops the session 200 ms after leaving', async () => {
    const { bridge, calls, count } = setup();
    await bridge.ensureStarted('chess');
    bridge.leaveChess();
    await vi.advanceTimersByTimeAsync(199);
    expect(count('engine_stop')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.at(-1)).toEqual(['engine_stop', { sessionId: 'stockfish-engine' }]);
  });

  it('a new start within 200 ms cancels the stop and starts again', async () => {
    const { bridge, count } = setup();
    await bridge.ensureStarted('chess');
    bridge.leaveChess();
    await vi.advanceTimersByTimeAsync(100);
    await bridge.ensureStarted('chess');
    await vi.advanceTimersByTimeAsync(500);
    expect(count('engine_stop')).toBe(0);
    expect(count('engine_start')).toBe(2);
  });

  it('ignores a failing stop', async () => {
    const { bridge, count } = setup({ engine_stop: () => Promise.reject('gone') });
    bridge.leaveChess();
    await vi.advanceTimersByTimeAsync(200);
    expect(count('engine_stop')).toBe(1);
  });
});

it('keeps one progress subscription at a time', () => {
  const { bridge, listeners } = setup();
  const first = vi.fn();
  const second = vi.fn();
  const offFirst = bridge.subscribeProgress(first);
  bridge.subscribeProgress(second);
  expect(listeners.size).toBe(1);
  offFirst(); // a late clean-up of the replaced subscription leaves the new one alone
  expect(listeners.size).toBe(1);
  for (const l of listeners) l({ phase: 'downloading', percent: 5 });
  expect(first).not.toHaveBeenCalled();
  expect(second).toHaveBeenCalledWith({ phase: 'downloading', percent: 5 });
});
