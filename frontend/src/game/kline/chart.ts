// The K-line chart's geometry: where every candle, volume bar, grid line, label, cost line and
// trade marker goes in a 720-wide drawing, computed from the visible candles alone so that the
// drawing component only places shapes.
import type { Candle, Trade } from './types';

export const CHART_WIDTH = 720;
export const CHART_HEIGHT = 460;
export const MARGIN = { top: 16, right: 56, bottom: 22, left: 8 };
export const MAX_SHOWN = 48;
const PRICE_SHARE = 0.7;
const PANE_GAP = 14;
const MARKER_SIZE = 5;
const MARKER_STEP = 12;
const DATE_LABEL_WIDTH = 40;

export interface ChartInput {
  candles: readonly Candle[];
  playerEntry: number;
  botEntry: number;
  playerTrades: readonly Trade[];
  botTrades: readonly Trade[];
}

export interface CandleShape {
  t: number;
  x: number;
  rising: boolean;
  wickTop: number;
  wickBottom: number;
  bodyX: number;
  bodyY: number;
  bodyWidth: number;
  bodyHeight: number;
  volumeY: number;
  volumeHeight: number;
}

export interface Marker {
  owner: 'player' | 'bot';
  side: 'buy' | 'sell';
  /** The triangle's three corners as an SVG points list. */
  points: string;
}

export interface ChartGeometry {
  height: number;
  pricePane: { top: number; bottom: number };
  volumePane: { top: number; bottom: number };
  scale: { min: number; max: number };
  candles: CandleShape[];
  grid: { y: number; label: string }[];
  dates: { x: number; label: string }[];
  costs: { owner: 'player' | 'bot'; y: number; price: number }[];
  markers: Marker[];
  last: { close: number; y: number; rising: boolean; change: number; changePercent: number };
  maxVolume: number;
}

/** Candles shown: the last 48 of those visible. */
export const shownCandles = (candles: readonly Candle[]) => candles.slice(-MAX_SHOWN);

/** The geometry at `height` (the width is always 720); null without any candle. */
export function chartGeometry(input: ChartInput, height = CHART_HEIGHT): ChartGeometry | null {
  const shown = shownCandles(input.candles);
  if (shown.length === 0) return null;

  const innerLeft = MARGIN.left;
  const innerWidth = CHART_WIDTH - MARGIN.left - MARGIN.right;
  const innerHeight = height - MARGIN.top - MARGIN.bottom;
  const priceTop = MARGIN.top;
  const priceBottom = priceTop + innerHeight * PRICE_SHARE;
  const volumeTop = priceBottom + PANE_GAP;
  const volumeBottom = MARGIN.top + innerHeight;

  let low = Math.min(...shown.map((k) => k.l));
  let high = Math.max(...shown.map((k) => k.h));
  for (const entry of [input.playerEntry, input.botEntry]) {
    if (entry > 0) {
      low = Math.min(low, entry);
      high = Math.max(high, entry);
    }
  }
  const range = high - low;
  const pad = range > 0 ? range * 0.08 : 1;
  const min = low - pad;
  const max = high + pad;
  const y = (price: number) => priceTop + ((max - price) / (max - min)) * (priceBottom - priceTop);

  const maxVolume = Math.max(0, ...shown.map((k) => k.v));
  const volumeHeight = (v: number) =>
    maxVolume > 0 ? (Math.max(0, v) / maxVolume) * (volumeBottom - volumeTop) : 0;

  const slot = innerWidth / shown.length;
  const bodyWidth = Math.max(2, slot * 0.62);
  const centre = (i: number) => innerLeft + slot * (i + 0.5);

  const candles = shown.map((k, i): CandleShape => {
    const top = y(Math.max(k.o, k.c));
    const bottom = y(Math.min(k.o, k.c));
    const vh = volumeHeight(k.v);
    return {
      t: k.t,
      x: centre(i),
      rising: k.c >= k.o,
      wickTop: y(k.h),
      wickBottom: y(k.l),
      bodyX: centre(i) - bodyWidth / 2,
      bodyY: top,
      bodyWidth,
      bodyHeight: Math.max(1, bottom - top),
      volumeY: volumeBottom - vh,
      volumeHeight: vh,
    };
  });

  const grid = [0, 0.25, 0.5, 0.75, 1].map((f) => ({
    y: priceTop + f * (priceBottom - priceTop),
    label: (max - f * (max - min)).toFixed(2),
  }));

  // Every k-th date and the last; a k-th label that would run into the last one gives way.
  const every = Math.ceil(shown.length / 6);
  const lastIndex = shown.length - 1;
  const dates = shown
    .map((k, i) => ({ i, x: centre(i), label: k.date.slice(5) }))
    .filter(
      ({ i, x }) =>
        i === lastIndex || (i % every === 0 && candles[lastIndex].x - x >= DATE_LABEL_WIDTH),
    )
    .map(({ x, label }) => ({ x, label }));

  const costs: ChartGeometry['costs'] = [];
  if (input.playerEntry > 0)
    costs.push({ owner: 'player', y: y(input.playerEntry), price: input.playerEntry });
  if (input.botEntry > 0) costs.push({ owner: 'bot', y: y(input.botEntry), price: input.botEntry });

  const slotOf = new Map(shown.map((k, i) => [k.t, i]));
  const markers: Marker[] = [];
  const mark = (owner: Marker['owner'], trades: readonly Trade[], row: number) => {
    for (const trade of trades) {
      const i = slotOf.get(trade.index);
      if (i === undefined) continue;
      const shape = candles[i];
      const x = shape.x;
      const s = MARKER_SIZE;
      const offset = 4 + row * MARKER_STEP;
      const points =
        trade.side === 'buy'
          ? // Below the low, pointing up.
            [
              [x, shape.wickBottom + offset],
              [x - s, shape.wickBottom + offset + s * 1.6],
              [x + s, shape.wickBottom + offset + s * 1.6],
            ]
          : // Above the high, pointing down.
            [
              [x, shape.wickTop - offset],
              [x - s, shape.wickTop - offset - s * 1.6],
              [x + s, shape.wickTop - offset - s * 1.6],
            ];
      markers.push({
        owner,
        side: trade.side,
        points: points.map(([px, py]) => `${px.toFixed(1)},${py.toFixed(1)}`).join(' '),
      });
    }
  };
  mark('player', input.playerTrades, 0);
  mark('bot', input.botTrades, 1);

  const lastCandle = shown[lastIndex];
  const base = shown.length > 1 ? shown[lastIndex - 1].c : lastCandle.o;
  const change = lastCandle.c - base;
  return {
    height,
    pricePane: { top: priceTop, bottom: priceBottom },
    volumePane: { top: volumeTop, bottom: volumeBottom },
    scale: { min, max },
    candles,
    grid,
    dates,
    costs,
    markers,
    last: {
      close: lastCandle.c,
      y: y(lastCandle.c),
      rising: lastCandle.c >= lastCandle.o,
      change,
      changePercent: base !== 0 ? (change / base) * 100 : 0,
    },
    maxVolume,
  };
}

export interface VolumeUnits {
  /** Non-empty in Chinese: the 万/亿 scale is used. */
  unit: string;
  wan: string;
  yi: string;
}

/** The largest volume as labelled: 亿/万 in Chinese, M/K otherwise. */
export function formatVolume(volume: number, units: VolumeUnits): string {
  if (units.unit) {
    if (volume >= 1e8) return `${(volume / 1e8).toFixed(2)}${units.yi}`;
    if (volume >= 1e4) return `${(volume / 1e4).toFixed(1)}${units.wan}`;
    return String(Math.round(volume));
  }
  if (volume >= 1e6) return `${(volume / 1e6).toFixed(2)}M`;
  if (volume >= 1e3) return `${(volume / 1e3).toFixed(1)}K`;
  return String(Math.round(volume));
}

/** "+0.12" / "-0.30": two decimals, a plus sign when not negative. */
export const signedAmount = (value: number) => `${value >= 0 ? '+' : ''}${value.toFixed(2)}`;
