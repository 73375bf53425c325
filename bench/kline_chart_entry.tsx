// The page side of the K-line chart benchmark: the chart component mounted in a themed,
// translated page, and a plain SVG text of the same 48 candles for the innerHTML baseline.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { ThemeProvider } from 'styled-components';
import { createI18n } from '../frontend/src/i18n';
import { KlineChart } from '../frontend/src/game/kline/KlineChart';
import { chartGeometry, type ChartInput } from '../frontend/src/game/kline/chart';
import { lightTheme } from '../frontend/src/theme/palettes';
import type { Candle } from '../frontend/src/game/kline/types';

const i18n = createI18n();
void i18n.changeLanguage('zh-CN');

export function candles(n: number): Candle[] {
  let c = 20;
  return Array.from({ length: n }, (_, t) => {
    const o = c;
    c = Math.max(1, c * (1 + Math.sin(t * 1.7) * 0.03));
    const day = new Date(Date.UTC(2024, 0, 2 + (t % 300))).toISOString().slice(0, 10);
    return {
      date: day,
      o,
      h: Math.max(o, c) * 1.01,
      l: Math.min(o, c) * 0.99,
      c,
      v: 1e6 + t,
      t,
    };
  });
}

const input = (list: Candle[]): ChartInput => ({
  candles: list,
  playerEntry: list[0].c,
  botEntry: list[1].c,
  playerTrades: [{ side: 'buy', price: list[0].c, index: list.length - 5 }],
  botTrades: [{ side: 'sell', price: list[1].c, index: list.length - 3 }],
});

const root = createRoot(document.getElementById('chart')!);

/** Draws the chart with the given candles, synchronously. */
export function drawChart(list: Candle[]) {
  flushSync(() =>
    root.render(
      <I18nextProvider i18n={i18n}>
        <ThemeProvider theme={lightTheme}>
          <KlineChart {...input(list)} />
        </ThemeProvider>
      </I18nextProvider>,
    ),
  );
}

/** The same candles, grid and labels as one SVG text set with innerHTML. */
export function drawPlain(list: Candle[]) {
  const g = chartGeometry(input(list))!;
  const parts = [`<svg viewBox="0 0 720 ${g.height}" style="display:block;width:100%">`];
  for (const line of g.grid) {
    parts.push(`<line x1="8" x2="664" y1="${line.y}" y2="${line.y}" stroke="#ddd"/>`);
    parts.push(`<text x="668" y="${line.y + 3}" font-size="10">${line.label}</text>`);
  }
  for (const k of g.candles) {
    const colour = k.rising ? '#e5484d' : '#1f9d55';
    parts.push(
      `<g fill="${colour}" stroke="${colour}"><line x1="${k.x}" x2="${k.x}" y1="${k.wickTop}" y2="${k.wickBottom}"/>` +
        `<rect x="${k.bodyX}" y="${k.bodyY}" width="${k.bodyWidth}" height="${k.bodyHeight}" stroke="none"/>` +
        `<rect x="${k.bodyX}" y="${k.volumeY}" width="${k.bodyWidth}" height="${k.volumeHeight}" stroke="none" fill-opacity="0.45"/></g>`,
    );
  }
  for (const d of g.dates)
    parts.push(`<text x="${d.x}" y="${g.height - 6}" font-size="10">${d.label}</text>`);
  parts.push('</svg>');
  document.getElementById('plain')!.innerHTML = parts.join('');
}
