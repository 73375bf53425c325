// The duel's rules as plain functions over plain records: a new game on a series, the trade rule
// both sides follow, one round (the player's trade, the bot's trade at the same price, the next
// candle) and the result.
import type { Account, Action, BotDecision, Candle, DuelGame, PriceSeries } from './types';

export const START_CASH = 10_000;
export const START_VISIBLE = 30;
export const ROUNDS = 60;
export const GAME_CANDLES = START_VISIBLE + ROUNDS;

export function freshAccount(): Account {
  return {
    cash: START_CASH,
    shares: 0,
    entryPrice: 0,
    lastAction: 'hold',
    trades: 0,
    tradeLog: [],
  };
}

/** A new game: a series and a start picked uniformly with `random` (values in [0, 1)). */
export function newGame(series: readonly PriceSeries[], random: () => number): DuelGame {
  const pick = (n: number) => Math.min(n - 1, Math.floor(random() * n));
  const chosen = series[pick(series.length)];
  const start = pick(chosen.data.length - GAME_CANDLES + 1);
  const candles: Candle[] = chosen.data
    .slice(start, start + GAME_CANDLES)
    .map(([date, o, h, l, c, v], t) => ({ date, o, h, l, c, v, t }));
  return {
    data: {
      code: chosen.code,
      name: chosen.name,
      candles,
      firstDate: candles[0].date,
      lastDate: candles[candles.length - 1].date,
    },
    visibleCount: START_VISIBLE,
    player: freshAccount(),
    bot: freshAccount(),
    round: 0,
    over: false,
  };
}

export const visibleCandles = (game: DuelGame) => game.data.candles.slice(0, game.visibleCount);
export const lastVisible = (game: DuelGame) => game.data.candles[game.visibleCount - 1];

/** The trade rule: all cash in on a buy while flat, all shares out on a sell while holding. */
export function trade(account: Account, action: Action, price: number, index: number): Account {
  if (action === 'buy' && account.shares === 0 && price > 0) {
    return {
      cash: 0,
      shares: account.cash / price,
      entryPrice: price,
      lastAction: action,
      trades: account.trades + 1,
      tradeLog: [...account.tradeLog, { side: 'buy', price, index }],
    };
  }
  if (action === 'sell' && account.shares > 0) {
    return {
      cash: account.cash + account.shares * price,
      shares: 0,
      entryPrice: 0,
      lastAction: action,
      trades: account.trades + 1,
      tradeLog: [...account.tradeLog, { side: 'sell', price, index }],
    };
  }
  return { ...account, lastAction: action };
}

export const totalAsset = (account: Account, price: number) =>
  account.cash + account.shares * price;
export const returnPercent = (account: Account, price: number) =>
  ((totalAsset(account, price) - START_CASH) / START_CASH) * 100;

/** "+4.00%" / "-1.25%": two decimals, a plus sign when not negative. */
export const signedPercent = (value: number) => `${value >= 0 ? '+' : ''}${value.toFixed(2)}%`;

/** The round's first half: the player trades at the last visible close. */
export function playerMove(game: DuelGame, action: Action): DuelGame {
  const at = lastVisible(game);
  return { ...game, player: trade(game.player, action, at.c, at.t) };
}

/** The bot's position before it decides: 1 when it holds shares. */
export const botPosition = (game: DuelGame): 0 | 1 => (game.bot.shares > 0 ? 1 : 0);

/**
 * The round's second half: the bot trades at the same close the player traded at, the next
 * candle is revealed, and after the last round both sides sell what they hold at its close.
 */
export function botMoveAndReveal(game: DuelGame, decision: BotDecision): DuelGame {
  const at = lastVisible(game);
  let bot = trade(game.bot, decision.action, at.c, at.t);
  let player = game.player;
  const visibleCount = Math.min(game.data.candles.length, game.visibleCount + 1);
  const round = game.round + 1;
  const over = round >= ROUNDS;
  if (over) {
    const last = game.data.candles[visibleCount - 1];
    if (player.shares > 0)
      player = { ...trade(player, 'sell', last.c, last.t), lastAction: player.lastAction };
    if (bot.shares > 0) bot = { ...trade(bot, 'sell', last.c, last.t), lastAction: bot.lastAction };
  }
  return { ...game, player, bot, visibleCount, round, over };
}

export type Outcome = 'win' | 'lose' | 'draw';

/** The player's result once the game is over: a draw only when the totals are exactly equal. */
export function outcome(game: DuelGame): Outcome {
  const price = lastVisible(game).c;
  const mine = totalAsset(game.player, price);
  const theirs = totalAsset(game.bot, price);
  return mine > theirs ? 'win' : mine < theirs ? 'lose' : 'draw';
}
