// The pet's 3D character as a component. It makes the renderer, passes property changes on,
// follows the mouse, offers the rotation gesture and reports readiness or a fallback reason.
// Every listener and timer it starts goes with it. While the page is out of sight the character
// holds nothing: its model, textures and WebGL context are freed and made again on show.
import { useEffect, useRef, useState } from 'react';
import { PetCharacterRenderer } from './render/PetCharacterRenderer';

export const WEBGL_UNAVAILABLE = 'WebGL 不可用';
export const MODEL_FAILED = '3D 模型加载失败: ';

export interface Pet3DProps {
  size?: number;
  mood?: string;
  skin?: string;
  dragging?: boolean;
  paused?: boolean;
  tapSignal?: number;
  speechSignal?: number;
  speechText?: string;
  modelUrl?: string;
  autoRotate?: boolean;
  rotateGesture?: 'shift' | 'right';
  onFallback?: (reason: string) => void;
  onReady?: () => void;
}

function hasWebGL(): boolean {
  try {
    const scratch = document.createElement('canvas');
    const gl = scratch.getContext('webgl2') ?? scratch.getContext('webgl');
    // The test's context is given back at once rather than held until garbage collection.
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
    return Boolean(gl);
  } catch {
    return false;
  }
}

/** How long the page may be out of sight before the character is freed (a desktop switch). */
export const HIDDEN_GRACE_MS = 5000;

/**
 * Whether the character should be held: the page is in sight, or left it less than the grace
 * ago. A page that starts out of sight holds nothing until it is first shown.
 */
function useInSight(): boolean {
  const seen = () => document.visibilityState !== 'hidden';
  const [inSight, setInSight] = useState(seen);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onChange = () => {
      if (timer) clearTimeout(timer);
      timer = null;
      if (seen()) setInSight(true);
      else timer = setTimeout(() => setInSight(false), HIDDEN_GRACE_MS);
    };
    document.addEventListener('visibilitychange', onChange);
    onChange();
    return () => {
      document.removeEventListener('visibilitychange', onChange);
      if (timer) clearTimeout(timer);
    };
  }, []);
  return inSight;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function Pet3D({
  size = 80,
  mood = 'normal',
  skin = 'light',
  dragging = false,
  paused = false,
  tapSignal = 0,
  speechSignal = 0,
  speechText = '',
  modelUrl = '/models/pet_round.glb',
  autoRotate = true,
  rotateGesture = 'right',
  onFallback,
  onReady,
}: Pet3DProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const rendererRef = useRef<PetCharacterRenderer | null>(null);
  // The latest values, for a renderer made after they were set.
  const latest = useRef({ mood, skin, dragging, paused, autoRotate });
  latest.current = { mood, skin, dragging, paused, autoRotate };
  const callbacks = useRef({ onFallback, onReady });
  callbacks.current = { onFallback, onReady };
  const gestureRef = useRef(rotateGesture);
  gestureRef.current = rotateGesture;
  const inSight = useInSight();
  // A line said after the character was first ready, while it is out of sight or being made
  // again, waits for it (the latest one): hiding the pet does not lose what it was to say.
  const waitingLine = useRef<string | null>(null);
  const wasReady = useRef(false);

  useEffect(() => {
    const host = hostRef.current;
    if (!host || !inSight) return;
    if (!hasWebGL()) {
      callbacks.current.onFallback?.(WEBGL_UNAVAILABLE);
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    Object.assign(canvas.style, {
      display: 'block',
      width: `${size}px`,
      height: `${size}px`,
      background: 'transparent',
      pointerEvents: 'none',
      opacity: '0',
      transition: 'opacity 0.25s ease',
    });
    host.appendChild(canvas);
    host.style.visibility = 'hidden';
    host.dataset.pet3d = 'loading';

    const renderer = new PetCharacterRenderer({ canvas, size, modelUrl, maxPixelRatio: 2 });
    rendererRef.current = renderer;
    // Desktop and browser tests read the running character through the canvas.
    Object.defineProperty(canvas, 'petRenderer', { value: renderer, enumerable: false });
    let removed = false;
    let readyPoll: ReturnType<typeof setInterval> | null = null;

    const { mood: m, skin: s, dragging: d, paused: p, autoRotate: a } = latest.current;
    renderer.setMood(m);
    renderer.setSkin(s);
    renderer.setDragging(d);
    renderer.setPaused(p);
    renderer.setAutoRotate(a);
    renderer.start().then(
      () => {
        if (removed) return;
        canvas.style.opacity = '1';
        host.style.visibility = 'visible';
        readyPoll = setInterval(() => {
          if (!renderer.canSpeak()) return;
          if (readyPoll) clearInterval(readyPoll);
          readyPoll = null;
          host.dataset.pet3d = 'ready';
          wasReady.current = true;
          if (waitingLine.current !== null) renderer.showSpeech(waitingLine.current);
          waitingLine.current = null;
          callbacks.current.onReady?.();
        }, 100);
      },
      (e) => {
        if (removed) return;
        host.dataset.pet3d = 'failed';
        callbacks.current.onFallback?.(MODEL_FAILED + errorText(e));
      },
    );

    // Mouse: look at it anywhere in the window; rotate with the gesture on the view.
    let rotating = false;
    let last = { x: 0, y: 0 };
    const onWindowMove = (e: MouseEvent) => {
      if (rotating) {
        renderer.rotateBy(e.clientX - last.x, e.clientY - last.y);
        last = { x: e.clientX, y: e.clientY };
        return;
      }
      const box = host.getBoundingClientRect();
      const cx = box.left + box.width / 2;
      const cy = box.top + box.height / 2;
      renderer.lookAt((e.clientX - cx) / 260, -(e.clientY - cy) / 260);
    };
    const onWindowUp = () => {
      if (!rotating) return;
      rotating = false;
      renderer.endManualRotate();
    };
    const isGesture = (e: MouseEvent) =>
      gestureRef.current === 'shift' ? e.button === 0 && e.shiftKey : e.button === 2;
    const onDown = (e: MouseEvent) => {
      if (!isGesture(e)) return;
      // The press belongs to the rotation: the page must not start a window drag from it.
      e.preventDefault();
      e.stopPropagation();
      rotating = true;
      last = { x: e.clientX, y: e.clientY };
      renderer.beginManualRotate();
    };
    const onContextMenu = (e: MouseEvent) => {
      if (gestureRef.current === 'right') e.preventDefault();
    };
    const onEnter = () => renderer.setHovering(true);
    const onLeave = () => renderer.setHovering(false);
    window.addEventListener('mousemove', onWindowMove);
    window.addEventListener('mouseup', onWindowUp);
    host.addEventListener('mousedown', onDown);
    host.addEventListener('contextmenu', onContextMenu);
    host.addEventListener('mouseenter', onEnter);
    host.addEventListener('mouseleave', onLeave);

    return () => {
      removed = true;
      if (readyPoll) clearInterval(readyPoll);
      window.removeEventListener('mousemove', onWindowMove);
      window.removeEventListener('mouseup', onWindowUp);
      host.removeEventListener('mousedown', onDown);
      host.removeEventListener('contextmenu', onContextMenu);
      host.removeEventListener('mouseenter', onEnter);
      host.removeEventListener('mouseleave', onLeave);
      renderer.dispose();
      canvas.remove();
      delete host.dataset.pet3d;
      if (rendererRef.current === renderer) rendererRef.current = null;
    };
  }, [size, modelUrl, inSight]);

  useEffect(() => rendererRef.current?.setMood(mood), [mood]);
  useEffect(() => rendererRef.current?.setSkin(skin), [skin]);
  useEffect(() => rendererRef.current?.setDragging(dragging), [dragging]);
  useEffect(() => rendererRef.current?.setPaused(paused), [paused]);
  useEffect(() => rendererRef.current?.setAutoRotate(autoRotate), [autoRotate]);
  useEffect(() => {
    if (tapSignal > 0) rendererRef.current?.playTapReaction();
  }, [tapSignal]);
  useEffect(() => {
    if (!(speechSignal > 0 && speechText)) return;
    const renderer = rendererRef.current;
    if (renderer?.canSpeak()) renderer.showSpeech(speechText);
    else if (wasReady.current) waitingLine.current = speechText;
    else renderer?.showSpeech(speechText);
    // Only a new signal says a line; the text alone changing says nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [speechSignal]);

  return <div ref={hostRef} style={{ width: size, height: size }} />;
}
