// The duel's price series, generated when the front end is built (vite.klineSeries.ts from
// scripts/make-kline-series.mjs): 88 simulated daily histories, always the same.
import type { PriceSeries } from './types';

export declare const PRICE_SERIES: readonly PriceSeries[];
