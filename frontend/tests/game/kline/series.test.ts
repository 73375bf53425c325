import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { PRICE_SERIES } from '../../../src/game/kline/series.data';

const frontend = path.resolve(__dirname, '../../..');
const moduleFile = path.join(frontend, 'src/game/kline/series.data.ts');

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

  it('are reproduced byte for byte by the generator and its seed', () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'kline-series-'));
    try {
      const out = path.join(dir, 'series.ts');
      execFileSync(process.execPath, ['scripts/make-kline-series.mjs', '--out', out], {
        cwd: frontend,
      });
      expect(readFileSync(out).equals(readFileSync(moduleFile))).toBe(true);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    // Starting a second Node takes a while on a busy machine.
  }, 120_000);
});
