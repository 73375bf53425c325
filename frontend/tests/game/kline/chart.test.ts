import { describe, expect, it } from 'vitest';
import { chartGeometry, formatVolume, type ChartInput } from '../../../src/game/kline/chart';
import type { Candle } from '../../../src/game/kline/types';

const candles = (n: number, make: (i: number) => Partial<Candle> = () => ({})): Candle[] =>
  Array.from({ length: n }, (_, i) => ({
    date: new Date(Date.UTC(2024, 0, 2 + i)).toISOString().slice(0, 10),
    o: 10 + i * 0.1,
    h: 10.5 + i * 0.1,
    l: 9.5 + i * 0.1,
    c: 10.05 + i * 0.1,
    v: 1000 + i,
    t: i,
    ...make(i),
  }));

const input = (list: Candle[], over: Partial<ChartInput> = {}): ChartInput => ({
  candles: list,
  playerEntry: 0,
  botEntry: 0,
  playerTrades: [],
  botTrades: [],
  ...over,
});

describe('chart geometry', () => {
  it('draws nothing without candles', () => {
    expect(chartGeometry(input([]))).toBeNull();
  });

  it('keeps an entry price above every high inside the price pane', () => {
    for (const owner of ['playerEntry', 'botEntry'] as const) {
      const g = chartGeometry(input(candles(30), { [owner]: 99 }))!;
      expect(g.scale.max).toBeGreaterThan(99);
      const cost = g.costs[0];
      expect(cost.y).toBeGreaterThanOrEqual(g.pricePane.top);
      expect(cost.y).toBeLessThanOrEqual(g.pricePane.bottom);
      for (const k of g.candles) expect(k.wickBottom).toBeLessThanOrEqual(g.pricePane.bottom);
    }
  });

  it('spans ±1 around a price that never moves', () => {
    const g = chartGeometry(input(candles(5, () => ({ o: 7, h: 7, l: 7, c: 7 }))))!;
    expect(g.scale).toEqual({ min: 6, max: 8 });
    // Bodies stay visible at one unit tall.
    expect(g.candles.every((k) => k.bodyHeight === 1)).toBe(true);
  });

  it('shows the last 48 candles and only their trade markers', () => {
    const trades = {
      playerTrades: [{ side: 'buy' as const, price: 12, index: 5 }],
      botTrades: [{ side: 'sell' as const, price: 15, index: 40 }],
    };
    const early = chartGeometry(input(candles(30), trades))!;
    expect(early.candles).toHaveLength(30);
    expect(early.markers.map((m) => m.owner)).toEqual(['player']);
    const late = chartGeometry(input(candles(60), trades))!;
    expect(late.candles.map((k) => k.t)).toEqual([...Array(48).keys()].map((i) => i + 12));
    expect(late.markers.map((m) => `${m.owner}-${m.side}`)).toEqual(['bot-sell']);
  });

  it('places buys below the low and sells above the high, the player nearest the candle', () => {
    const g = chartGeometry(
      input(candles(30), {
        playerTrades: [
          { side: 'buy', price: 11, index: 10 },
          { side: 'sell', price: 12, index: 10 },
        ],
        botTrades: [
          { side: 'buy', price: 11, index: 10 },
          { side: 'sell', price: 12, index: 10 },
        ],
      }),
    )!;
    const k = g.candles[10];
    const tipY = (points: string) => Number(points.split(' ')[0].split(',')[1]);
    const [pBuy, pSell, bBuy, bSell] = g.markers.map((m) => tipY(m.points));
    expect(pBuy).toBeGreaterThan(k.wickBottom);
    expect(bBuy).toBeGreaterThan(pBuy);
    expect(pSell).toBeLessThan(k.wickTop);
    expect(bSell).toBeLessThan(pSell);
  });

  it('labels five grid lines, dates every ceil(n / 6) and the last, and the change against the previous close', () => {
    const g = chartGeometry(input(candles(48)))!;
    expect(g.grid.map((l) => l.label)).toEqual(
      [0, 1, 2, 3, 4].map((q) => (g.scale.max - (q / 4) * (g.scale.max - g.scale.min)).toFixed(2)),
    );
    expect(g.dates.map((d) => d.label)).toEqual([
      '01-02',
      '01-10',
      '01-18',
      '01-26',
      '02-03',
      '02-11',
      '02-18',
    ]);
    expect(g.last.change).toBeCloseTo(0.1, 9);
    const single = chartGeometry(input(candles(1, () => ({ o: 10, c: 9.5 }))))!;
    expect(single.last).toMatchObject({ rising: false, change: -0.5, changePercent: -5 });
  });

  it('draws empty volume bars for zero volumes, with no NaN anywhere', () => {
    const g = chartGeometry(input(candles(12, () => ({ v: 0 }))))!;
    expect(g.maxVolume).toBe(0);
    expect(g.candles.every((k) => k.volumeHeight === 0)).toBe(true);
    expect(JSON.stringify(g)).not.toMatch(/NaN|null|Infinity/);
  });
});

describe('the largest volume', () => {
  it('is written in 亿/万 in Chinese and M/K in English', () => {
    const zh = { unit: '万', wan: '万', yi: '亿' };
    const en = { unit: '', wan: '', yi: '' };
    const cases: [number, string, string][] = [
      [123456789, '1.23亿', '123.46M'],
      [56789, '5.7万', '56.8K'],
      [999, '999', '999'],
      [0, '0', '0'],
    ];
    for (const [v, inChinese, inEnglish] of cases) {
      expect(formatVolume(v, zh), String(v)).toBe(inChinese);
      expect(formatVolume(v, en), String(v)).toBe(inEnglish);
    }
  });
});
