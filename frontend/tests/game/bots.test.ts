import { Chess } from 'chess.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chessBotMove, goBotMove, xiangqiBotMove, type BotDeps } from '../../src/game/bots';
import { newGoGame, playGoStone, type GoGame } from '../../src/game/rules/go';
import { initialXqBoard, isLegalXqMove, emptyXqBoard } from '../../src/game/rules/xiangqi';

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function deps(
  overrides: Partial<{
    chess: () => Promise<string>;
    go: () => Promise<string>;
    ask: () => Promise<string | null>;
  }>,
): BotDeps {
  return {
    engine: {
      chessMove: vi.fn(overrides.chess ?? (async () => '')),
      goMove: vi.fn(overrides.go ?? (async () => '')),
    },
    ask: vi.fn(overrides.ask ?? (async () => null)),
    random: () => 0,
  };
}

describe('Chinese chess bot', () => {
  const board = initialXqBoard();
  const red = { fromRow: 7, fromCol: 7, toRow: 7, toCol: 4 };
  const afterRed = board.map((r) => r.slice());
  afterRed[7][4] = afterRed[7][7];
  afterRed[7][7] = null;

  it('plays the engine move and sends the game as UCI', async () => {
    const d = deps({ chess: async () => 'H7E7' });
    const move = await xiangqiBotMove(afterRed, [red], 'engine', d);
    expect(move).toEqual({ fromRow: 2, fromCol: 7, toRow: 2, toCol: 4 });
    expect(d.engine.chessMove).toHaveBeenCalledWith('xiangqi', ['h2e2']);
  });

  it.each([
    ['no move', async () => '(none)', null],
    [
      'an engine error',
      async () => Promise.reject('引擎未启动'),
      '[EnginePlayer] chess engine error:',
    ],
    ['an illegal move', async () => 'a9a5', '[ChineseChess] 机器人返回非法走法，丢弃并回退本地AI:'],
  ])('falls back to the local player on %s', async (_name, chess, line) => {
    const move = await xiangqiBotMove(afterRed, [red], 'engine', deps({ chess }));
    expect(move && isLegalXqMove(afterRed, move, 'black')).toBe(true);
    if (line) expect([...warn.mock.calls, ...error.mock.calls].map((c) => c[0])).toContain(line);
  });

  it('asks the model in "llm" mode and falls back when it answers nothing usable', async () => {
    expect(
      await xiangqiBotMove(board, [], 'llm', deps({ ask: async () => '{"move":"b2e2"}' })),
    ).toEqual({
      fromRow: 2,
      fromCol: 1,
      toRow: 2,
      toCol: 4,
    });
    const fallback = await xiangqiBotMove(board, [], 'llm', deps({ ask: async () => 'no idea' }));
    expect(fallback && isLegalXqMove(board, fallback, 'black')).toBe(true);
  });

  it('gives up when Black has no piece left to move', async () => {
    const bare = emptyXqBoard();
    bare[9][4] = { type: 'general', color: 'red' };
    expect(await xiangqiBotMove(bare, [], 'engine', deps({}))).toBeNull();
    expect(warn).toHaveBeenCalledWith('[ChineseChess] 机器人无合法走法，判玩家胜');
  });
});

describe('Go bot', () => {
  const game: GoGame = playGoStone(newGoGame(), 15, 3)!;

  it('plays the engine point and sends every move', async () => {
    const d = deps({ go: async () => 'Q16' });
    expect(await goBotMove(game, 'engine', d)).toEqual([3, 15]);
    expect(d.engine.goMove).toHaveBeenCalledWith(['B D4']);
  });

  it.each([
    ['pass', async () => 'pass'],
    ['resign', async () => 'resign'],
    ['an off-board point', async () => 'A20'],
    ['an occupied point', async () => 'D4'],
    ['a time-out', async () => Promise.reject('GTP 超时')],
    ['a dead engine', async () => Promise.reject('引擎进程已退出 (signal 9)')],
  ])('passes on %s', async (_name, go) => {
    expect(await goBotMove(game, 'engine', deps({ go }))).toBeNull();
  });

  it('lets the local player choose when the engine refuses the replayed game', async () => {
    const point = await goBotMove(
      game,
      'engine',
      deps({ go: async () => Promise.reject('GTP 错误: ? illegal move') }),
    );
    expect(point).not.toBeNull();
    expect(error).toHaveBeenCalledWith(
      '[EnginePlayer] go engine error:',
      'GTP 错误: ? illegal move',
    );
  });

  it.each([
    ['a listed point', async () => '{"row":0,"col":8}', [0, 8]],
    ['no answer', async () => null, null],
    ['an unreadable answer', async () => 'hmm', null],
  ])('"llm" mode: %s', async (_name, ask, expected) => {
    expect(await goBotMove(game, 'llm', deps({ ask }))).toEqual(expected);
  });

  it('"llm" mode: a thrown error hands over to the local player', async () => {
    const point = await goBotMove(
      game,
      'llm',
      deps({ ask: async () => Promise.reject(new Error('x')) }),
    );
    expect(point).not.toBeNull();
    expect(error.mock.calls[0][0]).toBe('大模型走棋失败，回退本地AI:');
  });
});

describe('chess bot', () => {
  it('plays the engine move, a promotion defaulting to a queen', async () => {
    const chess = new Chess('k7/8/8/8/8/8/p7/7K b - - 0 1');
    const d = deps({ chess: async () => 'a2a1' });
    expect(await chessBotMove(chess.fen(), ['h1g1'], [], 'engine', d)).toEqual({
      from: 'a2',
      to: 'a1',
      promotion: 'q',
    });
    expect(d.engine.chessMove).toHaveBeenCalledWith('chess', ['h1g1']);
  });

  it.each([
    ['"(none)"', async () => '(none)'],
    ['an illegal move', async () => 'e2e4'],
    ['an error', async () => Promise.reject('引擎正在思考中')],
  ])('plays a random legal move on %s', async (_name, chess) => {
    const game = new Chess();
    game.move('e4');
    const move = await chessBotMove(game.fen(), ['e2e4'], ['e4'], 'engine', deps({ chess }));
    expect(() => game.move(move!)).not.toThrow();
  });

  it('has no move in a lost position', async () => {
    const mated = new Chess('rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3');
    expect(
      await chessBotMove(mated.fen(), [], [], 'engine', deps({ chess: async () => '(none)' })),
    ).toBeNull();
  });

  it('"llm" mode reads a coordinate or a SAN move', async () => {
    const game = new Chess();
    game.move('e4');
    const fen = game.fen();
    expect(await chessBotMove(fen, [], ['e4'], 'llm', deps({ ask: async () => 'e7e5' }))).toEqual({
      from: 'e7',
      to: 'e5',
    });
    expect(
      await chessBotMove(fen, [], ['e4'], 'llm', deps({ ask: async () => '1... Nf6!' })),
    ).toEqual({ from: 'g8', to: 'f6' });
  });
});
