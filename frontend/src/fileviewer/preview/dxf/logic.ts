// The drawing preview's arithmetic and texts, apart from the viewer and the page.

export interface Point {
  x: number;
  y: number;
}

export interface Bounds {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

export interface Layer {
  name: string;
  label: string;
  colour: string;
  visible: boolean;
}

export interface Measurement {
  a: Point;
  b: Point;
  dist: number;
}

/** A pointer that moves further than this between down and up pans the view: no click. */
export const CLICK_SLOP = 4;
/** Two points closer than this measure nothing. */
const MIN_DISTANCE = 1e-6;

/** "#1a2b3c" of the low 24 bits; grey when the drawing gives no usable number. */
export function layerColour(colour: unknown): string {
  if (typeof colour !== 'number' || !Number.isFinite(colour)) return '#808080';
  return '#' + (colour & 0xffffff).toString(16).padStart(6, '0');
}

/** The viewer's layer list as the panel shows it, every layer visible. */
export function readLayers(
  list: Iterable<{ name: string; displayName?: string; color?: unknown }>,
): Layer[] {
  return Array.from(list, (l) => ({
    name: l.name,
    label: l.displayName || l.name,
    colour: layerColour(l.color),
    visible: true,
  }));
}

/** Bounds that something can be shown in: four finite numbers and some width or height. */
export function boundsValid(b: Partial<Bounds> | null | undefined): b is Bounds {
  if (!b) return false;
  const { minX, maxX, minY, maxY } = b;
  if (![minX, maxX, minY, maxY].every((v) => typeof v === 'number' && Number.isFinite(v)))
    return false;
  return maxX! - minX! > 0 || maxY! - minY! > 0;
}

/** An extent value: whole numbers from 1000 up, one decimal from 10 up, else two. */
export function extentNumber(v: number): string {
  const size = Math.abs(v);
  return v.toFixed(size >= 1000 ? 0 : size >= 10 ? 1 : 2);
}

export function extentText(b: Bounds | null): string {
  if (!b) return '–';
  return `${extentNumber(b.maxX - b.minX)} × ${extentNumber(b.maxY - b.minY)}`;
}

export function cursorText(p: Point | null): string {
  if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return 'X –  Y –';
  return `X ${p.x.toFixed(2)}  Y ${p.y.toFixed(2)}`;
}

/** Whether a press and release are one click rather than a drag. */
export function isClick(down: Point, up: Point): boolean {
  return Math.hypot(up.x - down.x, up.y - down.y) <= CLICK_SLOP;
}

/** The measurement between two drawing points, or null when they are (nearly) the same. */
export function measure(a: Point, b: Point): Measurement | null {
  const dist = Math.hypot(b.x - a.x, b.y - a.y);
  if (!Number.isFinite(dist) || dist < MIN_DISTANCE) return null;
  return { a, b, dist };
}

export type LayerChange = 'all' | 'none' | 'invert' | { toggle: string };

/** The layers after a panel action, and the names whose visibility changed. */
export function changeLayers(
  layers: Layer[],
  change: LayerChange,
): { layers: Layer[]; changed: Layer[] } {
  const next = layers.map((l) => {
    const visible =
      change === 'all'
        ? true
        : change === 'none'
          ? false
          : change === 'invert'
            ? !l.visible
            : l.name === change.toggle
              ? !l.visible
              : l.visible;
    return visible === l.visible ? l : { ...l, visible };
  });
  return { layers: next, changed: next.filter((l, i) => l !== layers[i]) };
}

/** The loading text of one of the viewer's phases. */
export function phaseText(phase: string): string {
  switch (phase) {
    case 'fetch':
      return '正在读取图纸…';
    case 'parse':
      return '正在解析图纸…';
    case 'prepare':
      return '正在准备渲染…';
    case 'font':
      return '正在加载字体…';
    default:
      return '正在加载图纸…';
  }
}

/**
 * Whether DXF text has an ENTITIES section at all: the viewer fails on a drawing without one
 * (only a header and tables) instead of reporting it empty.
 */
export function hasEntitiesSection(text: string): boolean {
  return /(^|\n)[ \t]*2[ \t]*\r?\n[ \t]*ENTITIES[ \t]*\r?(\n|$)/.test(text);
}

export const clearColour = (dark: boolean) => (dark ? '#141414' : '#ffffff');
