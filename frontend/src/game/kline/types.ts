// The records of the K-line duel: price series, candles, accounts, the game and the bot's answer.

/** One daily row of a price series: date "YYYY-MM-DD", open, high, low, close, volume. */
export type PriceRow = readonly [string, number, number, number, number, number];

export interface PriceSeries {
  code: string;
  name: string;
  data: readonly PriceRow[];
}

/** A candle of the game; `t` is its index 0 … 89 within the game. */
export interface Candle {
  date: string;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
  t: number;
}

export type Action = 'buy' | 'sell' | 'hold';

export interface Trade {
  side: 'buy' | 'sell';
  price: number;
  /** The game index of the candle traded on. */
  index: number;
}

export interface Account {
  cash: number;
  /** Fractional shares; 0 when flat. */
  shares: number;
  /** 0 when flat. */
  entryPrice: number;
  lastAction: Action;
  trades: number;
  tradeLog: Trade[];
}

export interface GameData {
  code: string;
  name: string;
  candles: Candle[];
  firstDate: string;
  lastDate: string;
}

export interface DuelGame {
  data: GameData;
  /** How many of the game's candles are shown (30 at the start, one more per round). */
  visibleCount: number;
  player: Account;
  bot: Account;
  /** Rounds played, 0 … 60. */
  round: number;
  over: boolean;
}

export interface BotDecision {
  action: Action;
  reason: string;
  /** 0 when the bot gave none. */
  confidence: number;
  signals?: unknown;
}

/** What the bot is asked: the candles the player sees and its own position before the round. */
export interface BotQuery {
  candles: readonly Candle[];
  position: 0 | 1;
  round: number;
  total: number;
}

export type BotMode = 'engine' | 'llm';
