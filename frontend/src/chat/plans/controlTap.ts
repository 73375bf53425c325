// A lone tap of the Control key pins the plan card.
import { useEffect, useRef } from 'react';

/** Follows a lone Control tap (no other key or modifier between press and release). */
export function useControlTap(onTap: () => void): void {
  const tapRef = useRef(onTap);
  tapRef.current = onTap;
  useEffect(() => {
    let armed = false;
    const down = (event: KeyboardEvent) => {
      if (
        event.key === 'Control' &&
        !event.repeat &&
        !event.shiftKey &&
        !event.altKey &&
        !event.metaKey
      )
        armed = true;
      else if (event.key !== 'Control') armed = false;
    };
    const up = (event: KeyboardEvent) => {
      if (event.key !== 'Control') return;
      const tap = armed && !event.shiftKey && !event.altKey && !event.metaKey;
      armed = false;
      if (tap) tapRef.current();
    };
    const forget = () => {
      armed = false;
    };
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', forget);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', forget);
    };
  }, []);
}
