// Dragging a note by its top bar and resizing it from its corner: the note is raised at once,
// follows the pointer within the board, and its new place or size is saved when the pointer lets go.
import { useRef, type PointerEvent, type RefObject } from 'react';
import { dragTo, movedEnough, resizeTo, type Note } from './notes';
import type { NotesStore } from './useNotes';

type Gesture = {
  kind: 'move' | 'resize';
  id: string;
  pointerId: number;
  startX: number;
  startY: number;
  start: Pick<Note, 'x' | 'y' | 'width' | 'height' | 'zIndex'>;
  moved: boolean;
  last: Partial<Note>;
};

export function useNoteGestures(
  board: RefObject<HTMLDivElement>,
  { nextZ, patch, save }: NotesStore,
) {
  const gesture = useRef<Gesture | null>(null);

  const begin = (kind: Gesture['kind'], note: Note, event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    if (kind === 'move' && (event.target as HTMLElement).closest('button')) return;
    event.preventDefault();
    const zIndex = nextZ.current++;
    patch(note.id, { zIndex });
    event.currentTarget.setPointerCapture(event.pointerId);
    gesture.current = {
      kind,
      id: note.id,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      start: { x: note.x, y: note.y, width: note.width, height: note.height, zIndex },
      moved: false,
      last: {},
    };
  };

  const follow = (event: PointerEvent<HTMLElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    const dx = event.clientX - g.startX;
    const dy = event.clientY - g.startY;
    if (!g.moved && !movedEnough(dx, dy)) return;
    g.moved = true;
    const size = {
      width: board.current?.clientWidth ?? 0,
      height: board.current?.clientHeight ?? 0,
    };
    g.last = g.kind === 'move' ? dragTo(g.start, dx, dy, size) : resizeTo(g.start, dx, dy, size);
    patch(g.id, g.last);
  };

  const end = (event: PointerEvent<HTMLElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    gesture.current = null;
    if (event.currentTarget.hasPointerCapture(event.pointerId))
      event.currentTarget.releasePointerCapture(event.pointerId);
    if (!g.moved) return;
    if (g.kind === 'move') void save(g.id, { ...g.last, zIndex: g.start.zIndex });
    else {
      const { width, height } = g.last;
      if (width !== g.start.width || height !== g.start.height) void save(g.id, { width, height });
    }
  };

  /** The pointer handlers of a note's top bar (`move`) or corner (`resize`). */
  const handlers = (kind: Gesture['kind'], note: Note) => ({
    onPointerDown: (e: PointerEvent<HTMLElement>) => begin(kind, note, e),
    onPointerMove: follow,
    onPointerUp: end,
    onPointerCancel: end,
  });

  return handlers;
}
