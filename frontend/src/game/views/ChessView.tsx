// Chess against the bot: chess.js keeps the game, the player is White, the bot answers as Black.
import { Chess, type Square } from 'chess.js';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { chessBotMove, type BotDeps, type BotMode } from '../bots';
import type { ChessCoordMove } from '../notation';
import { Body, Button, GameHeader, Page, ProgressBar, SidePanel, percentText } from './parts';
import { useEngineStart } from './useEngineStart';
import { useBotTurn, useGeneration } from './useBotTurn';

const FILES = 'abcdefgh';
const GLYPHS: Record<string, string> = {
  wk: '♔',
  wq: '♕',
  wr: '♖',
  wb: '♗',
  wn: '♘',
  wp: '♙',
  bk: '♚',
  bq: '♛',
  br: '♜',
  bb: '♝',
  bn: '♞',
  bp: '♟',
};
const PROMOTIONS = ['q', 'r', 'b', 'n'] as const;

interface ChessState {
  fen: string;
  /** The moves so far, as UCI texts and as SAN. */
  uci: string[];
  san: string[];
}

const START: ChessState = { fen: new Chess().fen(), uci: [], san: [] };

function applyMove(state: ChessState, move: ChessCoordMove): ChessState | null {
  const chess = new Chess(state.fen);
  try {
    const played = chess.move(move);
    return {
      fen: chess.fen(),
      uci: [...state.uci, played.from + played.to + (played.promotion ?? '')],
      san: [...state.san, played.san],
    };
  } catch {
    return null;
  }
}

const Board = styled.div`
  display: grid;
  grid-template-columns: repeat(8, 1fr);
  grid-template-rows: repeat(8, 1fr);
  width: min(520px, calc(100vw - 320px), calc(100vh - 130px));
  min-width: 280px;
  aspect-ratio: 1;
  border: 3px solid #6b4f2a;
  border-radius: 4px;
  user-select: none;
`;

const Square_ = styled.button<{ $dark: boolean; $selected: boolean; $last: boolean }>`
  position: relative;
  border: none;
  padding: 0;
  font-size: clamp(22px, 4.6vw, 44px);
  line-height: 1;
  cursor: pointer;
  color: #111;
  background: ${({ $dark, $selected, $last }) =>
    $selected
      ? '#f6e05e'
      : $last
        ? $dark
          ? '#c9b458'
          : '#e6d98a'
        : $dark
          ? '#b58863'
          : '#f0d9b5'};
  .dot {
    position: absolute;
    inset: 38%;
    border-radius: 50%;
    background: rgba(30, 64, 175, 0.45);
  }
  .ring {
    position: absolute;
    inset: 4%;
    border-radius: 50%;
    border: 4px solid rgba(30, 64, 175, 0.55);
  }
  .coord {
    position: absolute;
    left: 3px;
    bottom: 2px;
    font-size: 10px;
    color: rgba(0, 0, 0, 0.45);
  }
`;

const Side = styled(SidePanel)`
  h3 {
    font-size: 13px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
  }
  ol {
    max-height: 260px;
    overflow: auto;
    padding-left: 28px;
    font-family: ui-monospace, monospace;
    font-size: 13px;
    line-height: 1.7;
  }
`;

const PromotionChoice = styled.div`
  display: flex;
  gap: 6px;
  button {
    font-size: 28px;
    width: 44px;
    height: 44px;
    border-radius: 8px;
    cursor: pointer;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surfaceSoft};
  }
`;

export function ChessView(props: { mode: BotMode; deps: BotDeps; onExit: () => void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<ChessState>(START);
  const [selected, setSelected] = useState<Square | null>(null);
  const [pendingPromotion, setPendingPromotion] = useState<{ from: Square; to: Square } | null>(
    null,
  );
  const [illegal, setIllegal] = useState(false);
  const [thinking, setThinking] = useState(false);
  const generation = useGeneration();
  const engine = useEngineStart('chess', props.mode === 'engine');

  const chess = useMemo(() => new Chess(state.fen), [state.fen]);
  const over = chess.isGameOver();
  const botTurn = chess.turn() === 'b';

  useBotTurn({
    active: !over && botTurn,
    key: state,
    delayMs: 0,
    generation,
    decide: () => chessBotMove(state.fen, state.uci, state.san, props.mode, props.deps),
    apply: (move) => {
      if (move) setState((s) => applyMove(s, move) ?? s);
    },
    onThinking: setThinking,
  });

  const targets = useMemo(
    () => (selected ? chess.moves({ square: selected, verbose: true }) : []),
    [chess, selected],
  );

  const restart = () => {
    generation.next();
    setThinking(false);
    setSelected(null);
    setPendingPromotion(null);
    setIllegal(false);
    setState(START);
  };

  const tryMove = (move: ChessCoordMove) => {
    const next = applyMove(state, move);
    setSelected(null);
    setPendingPromotion(null);
    if (!next) {
      setIllegal(true);
      return;
    }
    setIllegal(false);
    setState(next);
  };

  const onSquare = (square: Square) => {
    if (over || botTurn || pendingPromotion) return;
    const piece = chess.get(square);
    if (piece?.color === 'w') {
      setSelected(selected === square ? null : square);
      setIllegal(false);
      return;
    }
    if (!selected) return;
    const moving = chess.get(selected);
    const lastRank = square[1] === '8';
    if (moving?.type === 'p' && lastRank && targets.some((m) => m.to === square)) {
      setPendingPromotion({ from: selected, to: square });
      return;
    }
    tryMove({ from: selected, to: square });
  };

  let status: string;
  let tone: 'win' | 'lose' | undefined;
  if (chess.isCheckmate()) {
    const whiteMated = chess.turn() === 'w';
    status = whiteMated ? t('game.chess.checkmateLose') : t('game.chess.checkmateWin');
    tone = whiteMated ? 'lose' : 'win';
  } else if (chess.isDraw() || chess.isStalemate() || over) {
    status = t('game.chess.draw');
  } else if (thinking) {
    status = t('game.chess.botThinking');
  } else if (chess.inCheck() && !botTurn) {
    status = t('game.chess.inCheck');
  } else {
    status = botTurn ? t('game.chess.botTurn') : t('game.chess.yourTurn');
  }

  const lastUci = state.uci.at(-1);
  const squares = [];
  for (let rank = 8; rank >= 1; rank--) {
    for (let f = 0; f < 8; f++) {
      const square = `${FILES[f]}${rank}` as Square;
      const piece = chess.get(square);
      const target = targets.find((m) => m.to === square);
      squares.push(
        <Square_
          key={square}
          type="button"
          data-testid={`sq-${square}`}
          data-piece={piece ? piece.color + piece.type : undefined}
          $dark={(f + rank) % 2 === 1}
          $selected={selected === square}
          $last={!!lastUci && (lastUci.slice(0, 2) === square || lastUci.slice(2, 4) === square)}
          onClick={() => onSquare(square)}
        >
          {piece ? GLYPHS[piece.color + piece.type] : ''}
          {target && <span className={piece ? 'ring' : 'dot'} />}
          {f === 0 && <span className="coord">{rank}</span>}
        </Square_>,
      );
    }
  }

  const pairs: string[] = [];
  for (let i = 0; i < state.san.length; i += 2) {
    pairs.push(`${state.san[i]}${state.san[i + 1] ? ` ${state.san[i + 1]}` : ''}`);
  }

  return (
    <Page data-game="chess">
      <GameHeader title={t('game.games.chess.name')} status={status} tone={tone}>
        <Button onClick={restart}>{t('game.chess.restart')}</Button>
        <Button onClick={props.onExit}>{t('game.chess.backToLobby')}</Button>
      </GameHeader>
      <Body>
        <Board>{squares}</Board>
        <Side>
          {illegal && <div className="error">{t('game.chess.illegalMove')}</div>}
          {engine.failed && (
            <div className="error" data-testid="chess-engine-failed">
              {t('game.chess.engineStartFailed')}
            </div>
          )}
          {engine.progress && (
            <div data-testid="chess-engine-progress">
              <div className="muted">{t('game.chess.engineDownloading')}</div>
              <ProgressBar
                percent={
                  engine.progress.phase === 'extracting'
                    ? 100
                    : Number(engine.progress.percent) || 0
                }
              />
              <div className="muted">
                {engine.progress.phase === 'extracting'
                  ? t('game.chess.engineExtracting')
                  : percentText(engine.progress)}
              </div>
            </div>
          )}
          {pendingPromotion && (
            <PromotionChoice data-testid="chess-promotion">
              {PROMOTIONS.map((p) => (
                <button
                  key={p}
                  type="button"
                  data-promotion={p}
                  onClick={() => tryMove({ ...pendingPromotion, promotion: p })}
                >
                  {GLYPHS[`w${p}`]}
                </button>
              ))}
            </PromotionChoice>
          )}
          <div>
            {t('game.chess.youAre')}: ♔ {t('game.chess.white')} · {t('game.chess.botIs')}: ♚{' '}
            {t('game.chess.black')}
          </div>
          <h3>{t('game.chess.moveHistory')}</h3>
          {pairs.length === 0 ? (
            <div className="muted">{t('game.chess.noMoves')}</div>
          ) : (
            <ol data-testid="chess-history">
              {pairs.map((pair, i) => (
                <li key={i}>{pair}</li>
              ))}
            </ol>
          )}
        </Side>
      </Body>
    </Page>
  );
}
