// The geometry of a chart card's picture, in a 480 × 280 drawing: axis scale, grid, labels and
// the marks of each chart kind, as plain shapes the card turns into SVG.
import type { Chart } from './charts';

export const WIDTH = 480;
export const HEIGHT = 280;
export const PLOT = { left: 58, right: WIDTH - 20, top: 14, bottom: HEIGHT - 42 };
export const PALETTE = [
  '#4472C4',
  '#ED7D31',
  '#A5A5A5',
  '#FFC000',
  '#70AD47',
  '#5B9BD5',
  '#264478',
  '#9E480E',
  '#636363',
  '#997300',
  '#435E46',
  '#D84315',
];
export const colourOf = (index: number) => PALETTE[index % PALETTE.length];

/** The smallest of 1, 2, 5 or 10 times a power of ten at or above `x` (1 for zero or less). */
export function niceStep(x: number): number {
  if (!(x > 0) || !Number.isFinite(x)) return 1;
  const power = 10 ** Math.floor(Math.log10(x));
  for (const m of [1, 2, 5, 10]) if (m * power >= x * (1 - 1e-12)) return m * power;
  return 10 * power;
}

/** The axis: four steps of a nice number that reach the largest value, a step at least 1. */
export function axisOf(chart: Chart): { step: number; top: number } {
  let largest = -Infinity;
  for (const s of chart.series)
    for (const v of s.values) if (Number.isFinite(v)) largest = Math.max(largest, v);
  if (largest === -Infinity) largest = 1;
  const step = Math.max(1, niceStep(largest / 4));
  return { step, top: 4 * step };
}

/** A category label: longer than 8 characters is cut to 7 and "…". */
export const shortLabel = (label: string) =>
  [...label].length > 8 ? `${[...label].slice(0, 7).join('')}…` : label;

export type Shape =
  | { kind: 'rect'; x: number; y: number; width: number; height: number; colour: number }
  | { kind: 'line'; points: [number, number][]; colour: number }
  | { kind: 'area'; points: [number, number][]; colour: number }
  | { kind: 'dot'; x: number; y: number; r: number; colour: number }
  | { kind: 'slice'; path: string; colour: number }
  | { kind: 'disc'; cx: number; cy: number; r: number; colour: number };

export interface Drawing {
  /** Horizontal grid lines with their value labels (none for pie charts). */
  grid: { y: number; label: string }[];
  /** Category labels under the plot, at the centre of their band. */
  labels: { x: number; text: string; full: string }[];
  shapes: Shape[];
}

const PIE = { cx: 240, cy: 148, r: 86 };

function pieDrawing(chart: Chart): Drawing {
  const values = (chart.series[0]?.values ?? []).map((v, i) => [v, i] as const);
  const finite = values.filter(([v]) => Number.isFinite(v) && v > 0);
  const sum = finite.reduce((a, [v]) => a + v, 0);
  const shapes: Shape[] = [];
  if (sum > 0) {
    let angle = 0;
    for (const [v, i] of finite) {
      const sweep = (v / sum) * 2 * Math.PI;
      if (sweep >= 2 * Math.PI - 1e-9) {
        shapes.push({ kind: 'disc', cx: PIE.cx, cy: PIE.cy, r: PIE.r, colour: i });
      } else {
        const point = (a: number) =>
          `${(PIE.cx + PIE.r * Math.sin(a)).toFixed(2)} ${(PIE.cy - PIE.r * Math.cos(a)).toFixed(2)}`;
        const large = sweep > Math.PI ? 1 : 0;
        shapes.push({
          kind: 'slice',
          path: `M ${PIE.cx} ${PIE.cy} L ${point(angle)} A ${PIE.r} ${PIE.r} 0 ${large} 1 ${point(angle + sweep)} Z`,
          colour: i,
        });
      }
      angle += sweep;
    }
  }
  return { grid: [], labels: [], shapes };
}

export function drawChart(chart: Chart): Drawing {
  if (chart.type === 'pie' || chart.type === 'doughnut') return pieDrawing(chart);
  const { step, top } = axisOf(chart);
  const height = PLOT.bottom - PLOT.top;
  const yOf = (v: number) => PLOT.bottom - (Math.min(Math.max(v, 0), top) / top) * height;
  const grid = [0, 1, 2, 3, 4].map((i) => ({
    y: PLOT.bottom - (i / 4) * height,
    label: String(i * step),
  }));
  const bands = Math.max(
    1,
    chart.series[0]?.categories.length ?? 0,
    ...chart.series.map((s) => s.values.length),
  );
  const band = (PLOT.right - PLOT.left) / bands;
  const centre = (i: number) => PLOT.left + band * (i + 0.5);
  const categories = chart.series[0]?.categories ?? [];
  const labels = categories
    .slice(0, bands)
    .map((text, i) => ({ x: centre(i), text: shortLabel(text), full: text }));
  const shapes: Shape[] = [];
  const count = chart.series.length;
  if (chart.type === 'bar') {
    const group = Math.min(0.7 * band, 64);
    const width = Math.max(2, (group - 3 * (count - 1)) / count);
    chart.series.forEach((s, si) =>
      s.values.forEach((v, i) => {
        if (!Number.isFinite(v) || v <= 0) return;
        const y = yOf(v);
        shapes.push({
          kind: 'rect',
          x: centre(i) - group / 2 + si * (width + 3),
          y,
          width,
          height: PLOT.bottom - y,
          colour: si,
        });
      }),
    );
  } else if (chart.type === 'scatter') {
    chart.series.forEach((s, si) =>
      s.values.forEach((v, i) => {
        if (Number.isFinite(v))
          shapes.push({ kind: 'dot', x: centre(i), y: yOf(v), r: 3, colour: si });
      }),
    );
  } else {
    chart.series.forEach((s, si) => {
      const points: [number, number][] = [];
      s.values.forEach((v, i) => {
        if (Number.isFinite(v)) points.push([centre(i), yOf(v)]);
      });
      if (points.length === 0) return;
      if (chart.type === 'area')
        shapes.push({
          kind: 'area',
          points: [
            [points[0][0], PLOT.bottom],
            ...points,
            [points[points.length - 1][0], PLOT.bottom],
          ],
          colour: si,
        });
      shapes.push({ kind: 'line', points, colour: si });
      for (const [x, y] of points) shapes.push({ kind: 'dot', x, y, r: 2.5, colour: si });
    });
  }
  return { grid, labels, shapes };
}
