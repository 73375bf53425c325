// One duel over time: the game, the busy and thinking flags and the bot's last decision, changed
// only through `play`, `restart` and `leave`. Every new game (and leaving) starts a new
// generation; a bot answer that arrives for an older one is dropped, so a decision still pending
// can never trade in a later game.
import { ROUNDS, botMoveAndReveal, botPosition, newGame, playerMove, visibleCandles } from './game';
import type { Action, BotDecision, BotQuery, DuelGame, PriceSeries } from './types';

export interface DuelView {
  game: DuelGame;
  busy: boolean;
  thinking: boolean;
  /** The bot's decision of the last round; null before the first. */
  decision: BotDecision | null;
}

export interface DuelDeps {
  series: readonly PriceSeries[];
  random: () => number;
  /** The bot; expected to settle every failure into a decision of its own. */
  decide: (query: BotQuery) => Promise<BotDecision>;
  /** The decision when `decide` rejects all the same. */
  failed: () => BotDecision;
}

export function createDuel(deps: DuelDeps) {
  let generation = 0;
  let view: DuelView = fresh();
  const listeners = new Set<() => void>();

  function fresh(): DuelView {
    return {
      game: newGame(deps.series, deps.random),
      busy: false,
      thinking: false,
      decision: null,
    };
  }

  function set(next: DuelView) {
    view = next;
    for (const listener of listeners) listener();
  }

  async function play(action: Action) {
    if (view.busy || view.thinking || view.game.over) return;
    const asked = generation;
    const moved = playerMove(view.game, action);
    set({ ...view, game: moved, busy: true, thinking: true });
    const query: BotQuery = {
      candles: visibleCandles(moved),
      position: botPosition(moved),
      round: moved.round + 1,
      total: ROUNDS,
    };
    let decision: BotDecision;
    try {
      decision = await deps.decide(query);
    } catch {
      decision = deps.failed();
    }
    if (asked !== generation) return;
    set({
      game: botMoveAndReveal(view.game, decision),
      decision,
      thinking: false,
      busy: false,
    });
  }

  return {
    get: () => view,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    play,
    /** A new game at any time, also while the bot thinks. */
    restart() {
      generation += 1;
      set(fresh());
    },
    /** The duel is left: whatever the bot still answers is dropped. */
    leave() {
      generation += 1;
      listeners.clear();
    },
  };
}

export type Duel = ReturnType<typeof createDuel>;
