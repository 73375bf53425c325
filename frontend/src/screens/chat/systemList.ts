// The chat screen's check of the system model list for a session in system mode: an empty list
// leaves the session without a chosen model and is a reason to prompt; a chosen model the list
// no longer offers falls back to the automatic choice.
export interface SystemListCheck {
  /** The session's chosen model is to be cleared. */
  clearSelection: boolean;
  /** The list is empty: the "empty_models" prompt is due. */
  empty: boolean;
}

export function checkSystemList(
  list: readonly { id: string }[],
  systemMode: boolean,
  selectedId: string | null | undefined,
): SystemListCheck {
  if (!systemMode) return { clearSelection: false, empty: false };
  if (list.length === 0) return { clearSelection: !!selectedId, empty: true };
  return { clearSelection: !!selectedId && !list.some((m) => m.id === selectedId), empty: false };
}
