// The panel's pane list and the terminal area's height, as plain values.

export const MAX_PANES = 4;

export interface PanelState {
  keys: string[];
  counter: number;
}

export const initialPanes: PanelState = { keys: ['pane-1'], counter: 1 };

/** One more pane, keyed from the counter; nothing at the limit. */
export function splitPanes(s: PanelState): PanelState {
  if (s.keys.length >= MAX_PANES) return s;
  const counter = s.counter + 1;
  return { keys: [...s.keys, `pane-${counter}`], counter };
}

export const INITIAL_HEIGHT = 260;

/** The area's height for the mouse at `y`: at least 120, at most 80 % of the window. */
export function dragHeight(y: number, innerHeight: number): number {
  return Math.min(Math.floor(innerHeight * 0.8), Math.max(120, innerHeight - y));
}
