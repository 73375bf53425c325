// The "auto" theme: the palette moves on to another one at random intervals.
import { useEffect, useRef } from 'react';
import { useApp } from '../../app-context/appContext';
import { AUTO_PALETTES } from '../../app-context/appSettings';
import type { ThemeName } from '../../theme';

/** Another automatic palette than `current`, at random. */
export function nextAutoPalette(current: ThemeName, random = Math.random): ThemeName {
  const others = AUTO_PALETTES.filter((name) => name !== current);
  return others[Math.floor(random() * others.length)];
}

/** 10 to 119 whole minutes, in milliseconds. */
export function rotationDelayMs(random = Math.random): number {
  return (10 + Math.floor(random() * 110)) * 60_000;
}

/**
 * While the preference is "auto", moves the automatic palette on after a random 10–119 minutes,
 * again and again; `restartKey` changing starts a fresh timer.
 */
export function useAutoThemeRotation(restartKey: number): void {
  const { themePreference, autoThemeState, setAutoThemeState } = useApp();
  const currentRef = useRef(autoThemeState);
  currentRef.current = autoThemeState;
  useEffect(() => {
    if (themePreference !== 'auto') return;
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      timer = setTimeout(() => {
        setAutoThemeState(nextAutoPalette(currentRef.current));
        arm();
      }, rotationDelayMs());
    };
    arm();
    return () => clearTimeout(timer);
  }, [themePreference, setAutoThemeState, restartKey]);
}
