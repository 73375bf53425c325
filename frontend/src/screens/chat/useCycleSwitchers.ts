// The keyboard switchers for agents and sessions: key handling in the capture phase, with only
// one switcher open at a time.
import { useEffect, useRef, useState } from 'react';
import {
  CLOSED,
  switcherKeyDown,
  switcherKeyUp,
  type SwitcherContext,
  type SwitcherState,
} from './switcher';

export interface SwitcherItem {
  id: string;
  title: string;
  avatar?: string | null;
  /** Sessions: tree depth for the indent. */
  depth?: number;
  generating: boolean;
  unread: number;
  current: boolean;
}

export interface SwitcherSpec {
  kind: 'agent' | 'session';
  /** Whether it may open now (two items at least, and the page allows it). */
  active: boolean;
  shortcut: string;
  items: () => SwitcherItem[];
  /** Index of the preferred first target, -1 for none. */
  targetIndex: (items: SwitcherItem[]) => number;
  confirm: (item: SwitcherItem) => void;
}

export interface OpenSwitcher {
  kind: 'agent' | 'session';
  items: SwitcherItem[];
  state: SwitcherState;
}

/** Watches the keys for both switchers; answers what is open, with mouse handlers. */
export function useCycleSwitchers(specs: SwitcherSpec[]) {
  const [open, setOpen] = useState<OpenSwitcher | null>(null);
  const openRef = useRef(open);
  openRef.current = open;
  const specsRef = useRef(specs);
  specsRef.current = specs;

  useEffect(() => {
    const context = (spec: SwitcherSpec, items: SwitcherItem[]): SwitcherContext => ({
      shortcut: spec.shortcut,
      count: items.length,
      currentIndex: items.findIndex((i) => i.current),
      targetIndex: spec.targetIndex(items),
    });
    const onDown = (event: KeyboardEvent) => {
      const current = openRef.current;
      if (current) {
        const spec = specsRef.current.find((s) => s.kind === current.kind);
        if (!spec) return;
        const outcome = switcherKeyDown(current.state, event, context(spec, current.items));
        if (!outcome.handled) return;
        event.preventDefault();
        event.stopPropagation();
        setOpen(outcome.state.open ? { ...current, state: outcome.state } : null);
        return;
      }
      for (const spec of specsRef.current) {
        if (!spec.active) continue;
        const items = spec.items();
        const outcome = switcherKeyDown(CLOSED, event, context(spec, items));
        if (!outcome.handled) continue;
        event.preventDefault();
        event.stopPropagation();
        setOpen({ kind: spec.kind, items, state: outcome.state });
        return;
      }
    };
    const onUp = (event: KeyboardEvent) => {
      const current = openRef.current;
      if (!current) return;
      const outcome = switcherKeyUp(current.state, event);
      if (outcome.confirm === null) return;
      event.preventDefault();
      setOpen(null);
      const item = current.items[outcome.confirm];
      const spec = specsRef.current.find((s) => s.kind === current.kind);
      if (item && spec && !item.current) spec.confirm(item);
    };
    const onBlur = () => setOpen(null);
    window.addEventListener('keydown', onDown, true);
    window.addEventListener('keyup', onUp, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onDown, true);
      window.removeEventListener('keyup', onUp, true);
      window.removeEventListener('blur', onBlur);
    };
  }, []);

  const highlight = (index: number) =>
    setOpen((o) => (o ? { ...o, state: { open: true, index } } : o));
  const choose = (index: number) => {
    const current = openRef.current;
    setOpen(null);
    const item = current?.items[index];
    const spec = specsRef.current.find((s) => s.kind === current?.kind);
    if (item && spec && !item.current) spec.confirm(item);
  };
  return { open, highlight, choose, close: () => setOpen(null) };
}
