// Whether the user stays at the bottom of each session's list, for the whole window. A scroll the
// list makes itself is protected for a moment, so its own scroll events cannot unmark the bottom.

export interface SessionScrollState {
  isUserAtBottom: boolean;
  /** ms since 1970 until which "not at bottom" is refused. */
  programmaticScrollUntil: number;
}

export class SessionScrollStateStore {
  private readonly states = new Map<string, SessionScrollState>();

  get(sessionId: string): SessionScrollState {
    return this.states.get(sessionId) ?? { isUserAtBottom: true, programmaticScrollUntil: 0 };
  }

  set(sessionId: string, state: Partial<SessionScrollState>): void {
    this.states.set(sessionId, { ...this.get(sessionId), ...state });
  }

  /** False (and nothing changed) when leaving the bottom is refused during protection. */
  markIsAtBottom(sessionId: string, value: boolean, now = Date.now()): boolean {
    if (!value && now < this.get(sessionId).programmaticScrollUntil) return false;
    this.set(sessionId, { isUserAtBottom: value });
    return true;
  }

  setProgrammaticScrollUntil(sessionId: string, until: number): void {
    this.set(sessionId, { programmaticScrollUntil: until });
  }

  endProtection(sessionId: string): void {
    this.set(sessionId, { programmaticScrollUntil: 0 });
  }

  clear(sessionId: string): void {
    this.states.delete(sessionId);
  }

  clearAll(): void {
    this.states.clear();
  }
}

export const sessionScrollStates = new SessionScrollStateStore();
