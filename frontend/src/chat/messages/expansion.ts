// The four expansion sets of a message list, which the page keeps across re-renders.
import { useMemo, useState } from 'react';

export type ExpansionSetName =
  'expandedModules' | 'collapsedModules' | 'expandedCards' | 'expandedExecutions';

export type ExpansionState = Record<ExpansionSetName, ReadonlySet<string>> & {
  toggle: (set: ExpansionSetName, key: string, on: boolean) => void;
};

/** The sets with a toggle; `initial` opens some keys from the start. */
export function useExpansionState(
  initial: Partial<Record<ExpansionSetName, string[]>> = {},
): ExpansionState {
  const [sets, setSets] = useState<Record<ExpansionSetName, ReadonlySet<string>>>(() => ({
    expandedModules: new Set(initial.expandedModules),
    collapsedModules: new Set(initial.collapsedModules),
    expandedCards: new Set(initial.expandedCards),
    expandedExecutions: new Set(initial.expandedExecutions),
  }));
  // The same object until a set changes: every message row takes it, and a new one on each render
  // of the page would re-render the whole list.
  return useMemo(
    () => ({
      ...sets,
      toggle: (name: ExpansionSetName, key: string, on: boolean) =>
        setSets((old) => {
          const next = new Set(old[name]);
          if (on) next.add(key);
          else next.delete(key);
          return { ...old, [name]: next };
        }),
    }),
    [sets],
  );
}
