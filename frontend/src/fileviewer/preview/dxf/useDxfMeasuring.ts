// The cursor in drawing coordinates and distance measuring on the overlay canvas: two clicks make
// a measurement, Escape drops the first point or leaves measuring; the overlay follows the
// viewer's zoom and pan.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';
import { clearColour, isClick, measure, type Measurement, type Point } from './logic';
import { drawOverlay } from './overlay';
import type { DxfDrawing } from './useDxfDrawing';

export function useDxfMeasuring(
  path: string,
  { tooLarge, viewer, origin, loading }: DxfDrawing,
  ink: string,
  dark: boolean,
) {
  const overlay = useRef<HTMLCanvasElement>(null);
  const down = useRef<Point | null>(null);
  const [cursor, setCursor] = useState<Point | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [pending, setPending] = useState<Point | null>(null);
  const [measurements, setMeasurements] = useState<Measurement[]>([]);

  // A new drawing starts without measurements.
  useEffect(() => {
    if (tooLarge) return;
    setCursor(null);
    setMeasuring(false);
    setPending(null);
    setMeasurements([]);
  }, [path, tooLarge]);

  /** Drawing coordinates ↔ canvas pixels, through the viewer's camera and origin. */
  const toDrawing = useCallback(
    (clientX: number, clientY: number): Point | null => {
      const shown = viewer.current;
      if (!shown) return null;
      const rect = shown.GetCanvas().getBoundingClientRect();
      if (!rect.width || !rect.height) return null;
      const camera = shown.GetCamera();
      const x = ((clientX - rect.left) / rect.width) * 2 - 1;
      const y = -((clientY - rect.top) / rect.height) * 2 + 1;
      const p = camera.position.clone().set(x, y, 1).unproject(camera);
      return { x: p.x + origin.current.x, y: p.y + origin.current.y };
    },
    [viewer, origin],
  );

  const toCanvas = useCallback(
    (p: Point): Point | null => {
      const shown = viewer.current;
      if (!shown) return null;
      const rect = shown.GetCanvas().getBoundingClientRect();
      const camera = shown.GetCamera();
      const v = camera.position
        .clone()
        .set(p.x - origin.current.x, p.y - origin.current.y, 0)
        .project(camera);
      const out = { x: ((v.x + 1) / 2) * rect.width, y: ((1 - v.y) / 2) * rect.height };
      return Number.isFinite(out.x) && Number.isFinite(out.y) ? out : null;
    },
    [viewer, origin],
  );

  const redraw = useCallback(() => {
    const canvas = overlay.current;
    if (!canvas) return;
    drawOverlay(canvas, {
      measurements,
      pending,
      cursor,
      toCanvas,
      ink,
      halo: clearColour(dark),
    });
  }, [measurements, pending, cursor, toCanvas, ink, dark]);

  useEffect(redraw, [redraw]);

  // The viewer's own zoom, pan and resize move the drawing under the overlay.
  useEffect(() => {
    const shown = viewer.current;
    if (!shown || loading) return;
    shown.Subscribe('viewChanged', redraw);
    return () => {
      try {
        shown.Unsubscribe('viewChanged', redraw);
      } catch {
        // Destroyed with its canvas.
      }
    };
  }, [loading, redraw, viewer]);

  useEffect(() => {
    if (!measuring) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (pending) setPending(null);
      else setMeasuring(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [measuring, pending]);

  const onPointerDown = (event: PointerEvent) => {
    if (event.button === 0) down.current = { x: event.clientX, y: event.clientY };
  };
  const onPointerUp = (event: PointerEvent) => {
    const start = down.current;
    down.current = null;
    if (!measuring || !start || event.button !== 0) return;
    if (!isClick(start, { x: event.clientX, y: event.clientY })) return;
    const point = toDrawing(event.clientX, event.clientY);
    if (!point) return;
    if (!pending) {
      setPending(point);
      return;
    }
    const done = measure(pending, point);
    if (done) setMeasurements((list) => [...list, done]);
    setPending(null);
  };
  const onPointerMove = (event: PointerEvent) => setCursor(toDrawing(event.clientX, event.clientY));
  const onPointerLeave = () => setCursor(null);

  const toggleMeasuring = () => {
    setMeasuring(!measuring);
    setPending(null);
  };
  const clearMeasurements = () => setMeasurements([]);

  return {
    overlay,
    cursor,
    measuring,
    pending,
    measurements,
    redraw,
    onPointerDown,
    onPointerUp,
    onPointerMove,
    onPointerLeave,
    toggleMeasuring,
    clearMeasurements,
  };
}
