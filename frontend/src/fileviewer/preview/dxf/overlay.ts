// The measuring overlay: finished measurements with their lengths, and the pending first point
// with a dashed line to the cursor, drawn over the viewer's canvas in CSS pixels.
import type { Measurement, Point } from './logic';

export interface OverlayScene {
  measurements: Measurement[];
  pending: Point | null;
  cursor: Point | null;
  /** Drawing point → overlay pixels; null when it does not land on the canvas plane. */
  toCanvas: (p: Point) => Point | null;
  ink: string;
  /** The background colour, as a halo around the lengths. */
  halo: string;
}

export function drawOverlay(canvas: HTMLCanvasElement, scene: OverlayScene) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
  if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d');
  if (!g) return;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  g.strokeStyle = scene.ink;
  g.fillStyle = scene.ink;
  g.font = '12px ui-monospace, SFMono-Regular, Menlo, Consolas, monospace';

  const dot = (p: Point, radius: number) => {
    g.beginPath();
    g.arc(p.x, p.y, radius, 0, Math.PI * 2);
    g.fill();
  };
  for (const m of scene.measurements) {
    const a = scene.toCanvas(m.a);
    const b = scene.toCanvas(m.b);
    if (!a || !b) continue;
    g.lineWidth = 1.5;
    g.setLineDash([]);
    g.beginPath();
    g.moveTo(a.x, a.y);
    g.lineTo(b.x, b.y);
    g.stroke();
    dot(a, 3.5);
    dot(b, 3.5);
    const text = m.dist.toFixed(2);
    const x = (a.x + b.x) / 2 + 8;
    const y = (a.y + b.y) / 2 - 8;
    g.lineWidth = 3;
    g.strokeStyle = scene.halo;
    g.strokeText(text, x, y);
    g.fillText(text, x, y);
    g.strokeStyle = scene.ink;
  }
  if (scene.pending) {
    const p = scene.toCanvas(scene.pending);
    if (!p) return;
    g.lineWidth = 1.5;
    g.setLineDash([]);
    g.beginPath();
    g.arc(p.x, p.y, 4.5, 0, Math.PI * 2);
    g.stroke();
    const c = scene.cursor && scene.toCanvas(scene.cursor);
    if (c) {
      g.setLineDash([5, 4]);
      g.beginPath();
      g.moveTo(p.x, p.y);
      g.lineTo(c.x, c.y);
      g.stroke();
    }
  }
}
