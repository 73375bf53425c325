// The agent and session cycle switchers as a pure state machine: the page feeds it the key
// events it watches (capture phase) and acts on what it answers.

export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_NAMES = new Set(['Ctrl', 'Alt', 'Shift', 'Meta']);
export const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

function keyName(key: string): string {
  if (key === ' ') return 'Space';
  return key.length === 1 ? key.toUpperCase() : key;
}

/**
 * Whether a key press is the shortcut written as "Ctrl+Alt+Meta+Key": the last key and the exact
 * Ctrl, Alt and Meta state must match; Shift is not compared (it reverses the direction).
 */
export function matchesShortcut(event: ShortcutKeyEvent, shortcut: string): boolean {
  const parts = shortcut.split('+').filter((p) => p !== '');
  // "Ctrl++" names the plus key itself.
  if (shortcut.endsWith('++')) parts.push('+');
  const key = parts.pop();
  if (!key || MODIFIER_NAMES.has(key)) return false;
  const held = new Set(parts);
  return (
    keyName(event.key) === keyName(key) &&
    event.ctrlKey === held.has('Ctrl') &&
    event.altKey === held.has('Alt') &&
    event.metaKey === held.has('Meta')
  );
}

export interface SwitcherState {
  open: boolean;
  index: number;
}

export const CLOSED: SwitcherState = { open: false, index: 0 };

export interface SwitcherContext {
  shortcut: string;
  count: number;
  /** Index of the current item, -1 when it is not listed. */
  currentIndex: number;
  /** Index of the preferred first target, -1 when there is none. */
  targetIndex: number;
}

export interface SwitcherOutcome {
  state: SwitcherState;
  /** The event belongs to the switcher (the page prevents its default and stops it). */
  handled: boolean;
  /** Index to confirm, when the step confirms. */
  confirm: number | null;
}

const wrap = (index: number, count: number) => ((index % count) + count) % count;

export function switcherKeyDown(
  state: SwitcherState,
  event: ShortcutKeyEvent,
  ctx: SwitcherContext,
): SwitcherOutcome {
  const none = { state, handled: false, confirm: null };
  if (ctx.count < 2) return state.open ? { state: CLOSED, handled: false, confirm: null } : none;
  const shortcut = matchesShortcut(event, ctx.shortcut);
  if (!state.open) {
    if (!shortcut) return none;
    const start =
      ctx.targetIndex >= 0 && ctx.targetIndex < ctx.count
        ? ctx.targetIndex
        : Math.max(ctx.currentIndex, 0) + (event.shiftKey ? -1 : 1);
    return { state: { open: true, index: wrap(start, ctx.count) }, handled: true, confirm: null };
  }
  const move = (step: number) => ({
    state: { open: true, index: wrap(state.index + step, ctx.count) },
    handled: true,
    confirm: null,
  });
  if (shortcut) return move(event.shiftKey ? -1 : 1);
  if (event.key === 'ArrowDown') return move(1);
  if (event.key === 'ArrowUp') return move(-1);
  if (event.key === 'Escape') return { state: CLOSED, handled: true, confirm: null };
  return none;
}

/** Releasing any modifier while open confirms the highlighted item. */
export function switcherKeyUp(state: SwitcherState, event: { key: string }): SwitcherOutcome {
  if (!state.open || !MODIFIER_KEYS.has(event.key)) return { state, handled: false, confirm: null };
  return { state: CLOSED, handled: true, confirm: state.index };
}

/** Agents in recent-list order (unlisted ones after, in their order), the current one first. */
export function orderAgentsForSwitcher<A extends { id: string }>(
  agents: readonly A[],
  recentIds: readonly string[],
  currentId: string | null,
): A[] {
  const rank = new Map(recentIds.map((id, i) => [id, i]));
  const ordered = agents
    .map((agent, i) => ({ agent, i }))
    .sort((a, b) => {
      const ra = rank.get(a.agent.id) ?? Infinity;
      const rb = rank.get(b.agent.id) ?? Infinity;
      return ra === rb ? a.i - b.i : ra - rb;
    })
    .map((x) => x.agent);
  const current = ordered.findIndex((a) => a.id === currentId);
  if (current > 0) ordered.unshift(...ordered.splice(current, 1));
  return ordered;
}

/** The most recent listed id that is not the selected one; null when none. */
export function recentTarget(
  recentIds: readonly string[],
  listedIds: readonly string[],
  selectedId: string | null,
): string | null {
  const listed = new Set(listedIds);
  return recentIds.find((id) => id !== selectedId && listed.has(id)) ?? null;
}
