// Each session's unsent input: its text, its attachments and, when something put them back after
// a failed send, the error to show with them. Kept for the page's lifetime, so switching sessions
// (or between the chat page and a running-view card) keeps every draft.
import { useCallback, useSyncExternalStore } from 'react';
import type { InputAttachment } from '../model/types';

export interface Draft {
  text: string;
  attachments: InputAttachment[];
}

export interface DraftEntry extends Draft {
  error?: string;
}

const EMPTY: DraftEntry = Object.freeze({ text: '', attachments: [] }) as DraftEntry;

const drafts = new Map<string, DraftEntry>();
const listeners = new Map<string, Set<() => void>>();

export function getDraft(sessionId: string): DraftEntry {
  return drafts.get(sessionId) ?? EMPTY;
}

/** Replaces the session's draft; `error` is shown with it until the user changes the draft. */
export function setDraft(sessionId: string, draft: Draft, error?: string): void {
  const entry: DraftEntry = { text: draft.text, attachments: draft.attachments };
  if (error) entry.error = error;
  drafts.set(sessionId, entry);
  for (const listener of [...(listeners.get(sessionId) ?? [])]) listener();
}

/**
 * Puts a message that did not go back into the session's box, with the error that sent it back:
 * before whatever the box holds now (what was typed since it left), so nothing typed is replaced.
 */
export function putBackDraft(sessionId: string, draft: Draft, error?: string): void {
  const current = getDraft(sessionId);
  const text = [draft.text, current.text].filter((part) => part !== '').join('\n\n');
  setDraft(sessionId, { text, attachments: [...draft.attachments, ...current.attachments] }, error);
}

/** Changes only some fields (the error goes unless given again). */
export function updateDraft(sessionId: string, change: Partial<DraftEntry>): void {
  const current = getDraft(sessionId);
  setDraft(
    sessionId,
    { text: change.text ?? current.text, attachments: change.attachments ?? current.attachments },
    change.error,
  );
}

export function subscribeDraft(sessionId: string, listener: () => void): () => void {
  let set = listeners.get(sessionId);
  if (!set) listeners.set(sessionId, (set = new Set()));
  set.add(listener);
  return () => {
    set.delete(listener);
    if (set.size === 0) listeners.delete(sessionId);
  };
}

/** Forgets every draft (signing out). */
export function clearDrafts(): void {
  const ids = [...drafts.keys()];
  drafts.clear();
  for (const id of ids) for (const listener of [...(listeners.get(id) ?? [])]) listener();
}

export function useDraft(sessionId: string): DraftEntry {
  const subscribe = useCallback(
    (listener: () => void) => subscribeDraft(sessionId, listener),
    [sessionId],
  );
  return useSyncExternalStore(subscribe, () => getDraft(sessionId));
}
