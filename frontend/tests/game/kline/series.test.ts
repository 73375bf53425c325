import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { generateSeries } from '../../../scripts/make-kline-series.mjs';
import { PRICE_SERIES } from '../../../src/game/kline/series.data';

describe('the generated price series', () => {
  it('are 88 series with unique codes that no exchange uses, and names that say they are simulated', () => {
    expect(PRICE_SERIES).toHaveLength(88);
    const codes = PRICE_SERIES.map((s) => s.code);
    expect(new Set(codes).size).toBe(88);
    for (const s of PRICE_SERIES) {
      expect(s.code).toMatch(/^SIM\d{3}$/);
      expect(s.name).toMatch(/^模拟股票\d{2}$/);
    }
  });

  // Faults are collected and compared once: an expectation per value is slow over 17,000 rows.
  it('hold 182 to 199 ascending weekdays of 2024-01-02 … 2024-10-31 each', () => {
    const faults: string[] = [];
    for (const s of PRICE_SERIES) {
      if (s.data.length < 182 || s.data.length > 199)
        faults.push(`${s.code} ${s.data.length} rows`);
      let previous = '';
      for (const [date] of s.data) {
        const weekday = new Date(`${date}T00:00:00Z`).getUTCDay();
        const ok =
          /^\d{4}-\d{2}-\d{2}$/.test(date) &&
          date > previous &&
          date >= '2024-01-02' &&
          date <= '2024-10-31' &&
          weekday !== 0 &&
          weekday !== 6;
        if (!ok) faults.push(`${s.code} ${date}`);
        previous = date;
      }
    }
    expect(faults).toEqual([]);
  });

  it('keep the price and volume invariants', () => {
    const cents = (x: number) => Math.abs(x * 100 - Math.round(x * 100)) < 1e-6;
    const faults: string[] = [];
    for (const s of PRICE_SERIES) {
      let previousClose = 0;
      for (const [date, o, h, l, c, v] of s.data) {
        const ok =
          [o, h, l, c].every((p) => p > 0 && cents(p)) &&
          h >= Math.max(o, c) &&
          l <= Math.min(o, c) &&
          Number.isInteger(v) &&
          v > 0 &&
          // Daily moves stay within ±10 % of the previous close (a cent of rounding allowed).
          (previousClose === 0 ||
            (h <= previousClose * 1.1 + 0.01 && l >= previousClose * 0.9 - 0.01));
        if (!ok) faults.push(`${s.code} ${date}`);
        previousClose = c;
      }
    }
    expect(faults).toEqual([]);
  });

  it('mix rising, falling, calm and wild 30-day stretches', () => {
    const stretches = PRICE_SERIES.flatMap((s) => {
      const out: { change: number; swing: number }[] = [];
      for (let i = 30; i < s.data.length; i += 30) {
        const closes = s.data.slice(i - 30, i).map((r) => r[4]);
        const moves = closes.slice(1).map((c, k) => Math.abs(c / closes[k] - 1));
        out.push({
          change: closes[closes.length - 1] / closes[0] - 1,
          swing: moves.reduce((a, b) => a + b, 0) / moves.length,
        });
      }
      return out;
    });
    expect(stretches.some((x) => x.change > 0.15)).toBe(true);
    expect(stretches.some((x) => x.change < -0.15)).toBe(true);
    expect(stretches.some((x) => x.swing < 0.008)).toBe(true);
    expect(stretches.some((x) => x.swing > 0.025)).toBe(true);
  });

  // The build makes them from the seed: a change to the generator that moved a single price would
  // change every duel already played and every test written against them.
  it('are the same on every build: the generator and its seed make these very bytes', () => {
    const bytes = JSON.stringify(PRICE_SERIES);
    expect(JSON.stringify(generateSeries())).toBe(bytes);
    expect(createHash('sha256').update(bytes).digest('hex')).toBe(
      '2e7bd9bd2e5f53ca7d3583312c2c3f626d5d977372bfbaef251602a24727bd3c',
    );
  });
});
