// Which session the chat page shows, as a pure function of the listed sessions, the route's
// parameters and the session selected before. The page re-evaluates it whenever one changes.

export interface ChoiceInput<S extends { id: string; isCurrent: boolean }> {
  /** The current agent's listed sessions. */
  sessions: readonly S[];
  /** Whether that agent's sessions are loaded. */
  sessionsLoaded: boolean;
  /** The selected session (by the previous choice), if any. */
  selected: S | null;
  /** The route's `sessionId` and `messageId` parameters. */
  sessionId?: string | null;
  messageId?: string | null;
}

export interface ChoiceResult<S> {
  /** The session to show (may be the one already selected). */
  select: S | null;
  /** Whether the route's parameters should be removed (replacing the history entry). */
  clearParams: boolean;
}

export function chooseSession<S extends { id: string; isCurrent: boolean }>(
  input: ChoiceInput<S>,
): ChoiceResult<S> {
  const { sessions, sessionsLoaded, selected, sessionId, messageId } = input;
  if (sessions.length === 0) {
    return { select: selected && sessionsLoaded ? null : selected, clearParams: false };
  }
  if (sessionId) {
    const named = sessions.find((s) => s.id === sessionId);
    if (named) return { select: named, clearParams: !messageId };
  }
  if (selected) {
    const listed = sessions.find((s) => s.id === selected.id);
    return { select: listed ?? sessions[0], clearParams: false };
  }
  return { select: sessions.find((s) => s.isCurrent) ?? sessions[0], clearParams: false };
}
