// The mounted editor registers here so that flows outside React can move its cursor or focus it.
import type { Cursor } from './store';

interface EditorHandle {
  reveal(cursor: Cursor): void;
  focus(): void;
  blur(): void;
  /** Hands the store the text typed since it last had it. */
  flush(): void;
}

let handle: EditorHandle | null = null;

export function setEditorHandle(next: EditorHandle | null): void {
  handle = next;
}

export function revealInEditor(cursor: Cursor): void {
  handle?.reveal(cursor);
}

export function focusEditor(): void {
  handle?.focus();
}

export function blurEditor(): void {
  handle?.blur();
}

/** Brings the store's copy of the editor's text up to date: call before reading a tab's text. */
export function flushEditorText(): void {
  handle?.flush();
}
