// The game window's page, for every path beginning with "/game": the lobby and the games. The
// window is only ever hidden, so the page and an open game live as long as the program.
import { useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { requestGameConfig } from '../gateway/gameConfig';
import { engineBridge } from './engineBridge';
import { askModel, type LlmConfig } from './llm';
import type { BotDeps } from './bots';
import { KlineBattle } from './kline/KlineBattle';
import { Lobby, type SelectedGame } from './Lobby';
import { ChessView } from './views/ChessView';
import { GoView } from './views/GoView';
import { XiangqiView } from './views/XiangqiView';

export function botDeps(llmConfig: LlmConfig | undefined): BotDeps {
  return {
    engine: engineBridge,
    ask: (prompt) => askModel(prompt, llmConfig),
    random: Math.random,
  };
}

// The window starts on the connection stored by the main window; the main window's answer to this
// request brings the connection it resolved, the token pair and any later change, each followed
// by `onConnection` (the app checks the sign-in again).
function useGameConnection(onConnection: () => Promise<void>) {
  useEffect(() => {
    return requestGameConfig(() => void onConnection());
    // Once per page: the main window pushes later changes itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

/** The address while a game is open, so that any other address set from outside differs from it. */
export const playPath = (game: SelectedGame) => `/game/play/${game.type}`;

export interface GamePageProps {
  /** Called after each connection the main window sends. */
  onConnection: () => Promise<void>;
}

export default function GamePage({ onConnection }: GamePageProps) {
  const [selected, setSelected] = useState<SelectedGame | null>(null);
  const location = useLocation();
  const navigate = useNavigate();
  useGameConnection(onConnection);

  // Any other address (the sign-out's "#/game", a re-targeted "/game/go") shows the lobby; the
  // open game's view goes away with its clean-up.
  useEffect(() => {
    setSelected((s) => (s && location.pathname === playPath(s) ? s : null));
  }, [location.key, location.pathname]);

  const deps = useMemo(() => botDeps(selected?.llmConfig), [selected]);
  const start = (game: SelectedGame) => {
    setSelected(game);
    navigate(playPath(game), { replace: true });
  };
  const exit = () => {
    setSelected(null);
    navigate('/game', { replace: true });
  };

  if (!selected) return <Lobby onStart={start} />;
  switch (selected.type) {
    case 'chinese-chess':
      return <XiangqiView mode={selected.mode} deps={deps} onExit={exit} />;
    case 'go':
      return <GoView mode={selected.mode} deps={deps} onExit={exit} />;
    case 'chess':
      return <ChessView mode={selected.mode} deps={deps} onExit={exit} />;
    case 'kline-battle':
      return <KlineBattle mode={selected.mode} llmConfig={selected.llmConfig} onExit={exit} />;
  }
}
