import { describe, expect, it } from 'vitest';
import { createDuel } from '../../../src/game/kline/duel';
import {
  freshAccount,
  newGame,
  outcome,
  returnPercent,
  signedPercent,
  totalAsset,
  trade,
} from '../../../src/game/kline/game';
import type { Action, BotDecision, BotQuery } from '../../../src/game/kline/types';
import { series } from './fixtures';

describe('the trade rule', () => {
  it('buys with all cash, sells everything, and otherwise only notes the action', () => {
    const bought = trade(freshAccount(), 'buy', 25, 29);
    expect(bought).toMatchObject({ cash: 0, shares: 400, entryPrice: 25, trades: 1 });
    expect(bought.tradeLog).toEqual([{ side: 'buy', price: 25, index: 29 }]);
    const sold = trade(bought, 'sell', 26, 31);
    expect(sold).toMatchObject({ cash: 10400, shares: 0, entryPrice: 0, trades: 2 });
    expect(signedPercent(returnPercent(sold, 26))).toBe('+4.00%');
    expect(signedPercent(returnPercent(trade(freshAccount(), 'buy', 20, 0), 19))).toBe('-5.00%');

    const unchanged: [string, ReturnType<typeof freshAccount>, Action][] = [
      ['buy while holding', bought, 'buy'],
      ['sell while flat', freshAccount(), 'sell'],
      ['hold', bought, 'hold'],
    ];
    for (const [what, account, action] of unchanged) {
      expect(trade(account, action, 30, 40), what).toEqual({ ...account, lastAction: action });
    }
  });
});

describe('a new game', () => {
  it('picks the series and the start uniformly and numbers 90 candles from 0', () => {
    const list = [series((i) => 10 + i, 100, 'SIM901'), series((i) => 50 + i, 120, 'SIM902')];
    const cases: [number[], string, number][] = [
      [[0, 0], 'SIM901', 10],
      [[0.99, 0.999], 'SIM902', 50 + 30],
      [[0.5, 0.5], 'SIM902', 50 + 15],
    ];
    for (const [draws, code, firstClose] of cases) {
      const random = () => draws.shift()!;
      const game = newGame(list, random);
      expect(game.data.code).toBe(code);
      expect(game.data.candles).toHaveLength(90);
      expect(game.data.candles[0]).toMatchObject({ c: firstClose, t: 0 });
      expect(game.data.candles[89].t).toBe(89);
      expect(game.visibleCount).toBe(30);
      expect(game.data.firstDate).toBe(game.data.candles[0].date);
      expect(game.data.lastDate).toBe(game.data.candles[89].date);
    }
  });
});

/** A bot that answers from a script and records what it was asked; `hold` answers wait. */
function scriptedBot(script: (q: BotQuery) => Action) {
  const asked: BotQuery[] = [];
  const decide = async (q: BotQuery): Promise<BotDecision> => {
    asked.push(q);
    return { action: script(q), reason: `r${q.round}`, confidence: 50 };
  };
  return { asked, decide };
}

const hold = () => ({ action: 'hold' as const, reason: 'failed', confidence: 0 });

describe('a duel round by round', () => {
  it('lets the bot decide on the same candles before the reveal and trade at the same price', async () => {
    const bot = scriptedBot((q) => (q.round === 1 ? 'buy' : q.round === 3 ? 'sell' : 'hold'));
    const duel = createDuel({
      series: [series((i) => 10 + i)],
      random: () => 0,
      decide: bot.decide,
      failed: hold,
    });
    await duel.play('buy');
    const first = duel.get();
    let game = first.game;
    expect(bot.asked[0]).toMatchObject({ position: 0, round: 1, total: 60 });
    expect(bot.asked[0].candles.map((k) => k.t)).toEqual([...Array(30).keys()]);
    expect(game.player.tradeLog).toEqual([{ side: 'buy', price: 39, index: 29 }]);
    expect(game.bot.tradeLog).toEqual([{ side: 'buy', price: 39, index: 29 }]);
    expect(game.visibleCount).toBe(31);
    expect(game.round).toBe(1);
    expect(first.decision).toMatchObject({ action: 'buy', reason: 'r1' });

    await duel.play('hold');
    expect(bot.asked[1]).toMatchObject({ position: 1, round: 2 });
    expect(bot.asked[1].candles).toHaveLength(31);
    await duel.play('sell');
    game = duel.get().game;
    expect(game.player.tradeLog[1]).toEqual({ side: 'sell', price: 41, index: 31 });
    expect(game.bot.tradeLog[1]).toEqual({ side: 'sell', price: 41, index: 31 });
  });

  it('liquidates both holdings at candle 89 after round 60 and then takes no more moves', async () => {
    const bot = scriptedBot((q) => (q.round === 59 ? 'buy' : 'hold'));
    const duel = createDuel({
      series: [series((i) => 10 + i * 0.5)],
      random: () => 0,
      decide: bot.decide,
      failed: hold,
    });
    await duel.play('buy');
    for (let round = 2; round <= 60; round++) await duel.play('hold');
    const { game } = duel.get();
    expect(game.over).toBe(true);
    expect(game.visibleCount).toBe(90);
    const last = game.data.candles[89];
    expect(game.player.tradeLog.at(-1)).toEqual({ side: 'sell', price: last.c, index: 89 });
    expect(game.bot.tradeLog.at(-1)).toEqual({ side: 'sell', price: last.c, index: 89 });
    expect(game.player.shares + game.bot.shares).toBe(0);
    // The player bought at candle 29 (24.5), the bot at candle 87 (53.5): the player gained more.
    expect(totalAsset(game.player, last.c)).toBeCloseTo((10000 / 24.5) * 54.5, 6);
    expect(outcome(game)).toBe('win');
    await duel.play('hold');
    expect(bot.asked).toHaveLength(60);
  });

  it('gives the draw only when the totals are exactly equal', async () => {
    const duel = createDuel({
      series: [series((i) => 10 + i)],
      random: () => 0,
      decide: scriptedBot(() => 'hold').decide,
      failed: hold,
    });
    for (let round = 1; round <= 60; round++) await duel.play('hold');
    expect(outcome(duel.get().game)).toBe('draw');
  });

  it('drops a pending answer after a restart or a leave, and holds when the bot rejects', async () => {
    for (const end of ['restart', 'leave'] as const) {
      let answer: (d: BotDecision) => void = () => {};
      const duel = createDuel({
        series: [series((i) => 10 + i)],
        random: () => 0,
        decide: () => new Promise((resolve) => (answer = resolve)),
        failed: hold,
      });
      const round = duel.play('buy');
      expect(duel.get()).toMatchObject({ busy: true, thinking: true });
      await duel.play('sell'); // ignored while the bot thinks
      const before = duel.get();
      duel[end]();
      answer({ action: 'buy', reason: 'late', confidence: 90 });
      await round;
      const after = duel.get();
      if (end === 'restart') {
        expect(after).toMatchObject({ busy: false, thinking: false, decision: null });
        expect(after.game.round).toBe(0);
        expect(after.game.player.tradeLog).toEqual([]);
        expect(after.game.bot.tradeLog).toEqual([]);
      } else {
        expect(after).toBe(before);
      }
    }

    const failing = createDuel({
      series: [series((i) => 10 + i)],
      random: () => 0,
      decide: () => Promise.reject(new Error('boom')),
      failed: hold,
    });
    await failing.play('hold');
    expect(failing.get().decision).toEqual(hold());
    expect(failing.get().game.round).toBe(1);
  });
});
