// A small made-up series for the duel's tests: 100 rows whose closes follow `close(i)`.
import type { PriceSeries } from '../../../src/game/kline/types';

export function series(close: (i: number) => number, rows = 100, code = 'SIM900'): PriceSeries {
  const data = Array.from({ length: rows }, (_, i) => {
    const c = close(i);
    const day = new Date(Date.UTC(2024, 0, 2 + i)).toISOString().slice(0, 10);
    return [day, c, c + 0.5, c - 0.5, c, 1000 + i] as const;
  });
  return { code, name: '模拟股票90', data };
}
