// One game's bot turns: every new game (restart, exit, a fresh view) gets a new generation, and
// an answer that arrives for an older generation is dropped, so a late bot move can never land
// on the next game's board.
import { useEffect, useMemo, useRef } from 'react';

export function useGeneration() {
  const generation = useRef(0);
  useEffect(
    () => () => {
      // Leaving the view ends its game.
      generation.current += 1;
    },
    [],
  );
  // One object for the view's whole life: the bot turn re-arms only when the position changes.
  return useMemo(
    () => ({
      next: () => {
        generation.current += 1;
        return generation.current;
      },
      current: () => generation.current,
    }),
    [],
  );
}

/**
 * Runs `decide` after `delayMs` while `active`, and hands its answer to `apply` only when the game
 * is still the one it was asked for. A change of `key` (the position) re-arms the turn.
 */
export function useBotTurn<T>(options: {
  active: boolean;
  key: unknown;
  delayMs: number;
  generation: { current: () => number };
  decide: () => Promise<T>;
  apply: (answer: T) => void;
  onThinking: (thinking: boolean) => void;
}) {
  const latest = useRef(options);
  latest.current = options;
  const { active, key, delayMs, generation } = options;
  useEffect(() => {
    if (!active) return;
    const asked = generation.current();
    const stillCurrent = () => generation.current() === asked;
    const timer = setTimeout(() => {
      if (!stillCurrent()) return;
      latest.current.onThinking(true);
      latest.current
        .decide()
        .then(
          (answer) => {
            if (stillCurrent()) latest.current.apply(answer);
          },
          (error) => console.error('[Game] bot turn failed:', error),
        )
        .finally(() => {
          if (stillCurrent()) latest.current.onThinking(false);
        });
    }, delayMs);
    return () => clearTimeout(timer);
  }, [active, key, delayMs, generation]);
}
