// A list row that opens something: clickable, and reachable and opened from the keyboard too.
import type { KeyboardEvent } from 'react';

export function openable(onOpen: () => void) {
  return {
    role: 'button',
    tabIndex: 0,
    onClick: onOpen,
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      // Keys on the row's own buttons belong to them.
      if (event.target !== event.currentTarget) return;
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        onOpen();
      }
    },
  } as const;
}
