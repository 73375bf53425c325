// Go against the bot: the player is Black and moves first, the bot (White) gets 7.5 komi.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { BOT_DELAY_MS, goBotMove, type BotDeps, type BotMode } from '../bots';
import {
  GO_SIZE,
  STAR_POINTS,
  newGoGame,
  passGo,
  playGoStone,
  resignGo,
  type GoGame,
  type GoPoint,
} from '../rules/go';
import { Body, Button, EngineOverlay, GameHeader, Page, SidePanel } from './parts';
import { useEngineStart } from './useEngineStart';
import { useBotTurn, useGeneration } from './useBotTurn';

const CELL = 30;
const MARGIN = 26;
const SIZE = MARGIN * 2 + CELL * (GO_SIZE - 1);
const at = (i: number) => MARGIN + i * CELL;

const Svg = styled.svg`
  width: min(100%, ${SIZE}px);
  max-height: calc(100vh - 110px);
  user-select: none;
  .grid {
    stroke: #5b4220;
    stroke-width: 1;
  }
  .point {
    cursor: pointer;
  }
`;

const Side = styled(SidePanel)`
  .result {
    font-weight: 600;
    color: ${({ theme }) => theme.primary};
  }
`;

export function GoView(props: { mode: BotMode; deps: BotDeps; onExit: () => void }) {
  const { t } = useTranslation();
  const [game, setGame] = useState<GoGame>(newGoGame);
  const [thinking, setThinking] = useState(false);
  const generation = useGeneration();
  const engine = useEngineStart('go', props.mode === 'engine');

  const over = game.result !== null;
  const canMove = !over && !engine.starting && game.toMove === 'black' && !thinking;

  useBotTurn({
    active: !over && game.toMove === 'white',
    key: game,
    delayMs: BOT_DELAY_MS,
    generation,
    decide: () => goBotMove(game, props.mode, props.deps),
    apply: (point: GoPoint | null) =>
      setGame((g) => (point ? (playGoStone(g, point[0], point[1]) ?? passGo(g)) : passGo(g))),
    onThinking: setThinking,
  });

  const restart = () => {
    generation.next();
    setThinking(false);
    setGame(newGoGame());
  };

  const onPoint = (row: number, col: number) => {
    if (!canMove) return;
    const next = playGoStone(game, row, col);
    if (next) setGame(next);
  };

  const pass = () => canMove && setGame(passGo(game));
  const resign = () => {
    if (over) return;
    generation.next();
    setThinking(false);
    setGame(resignGo(game));
  };

  const result = game.result;
  let status: string;
  let tone: 'win' | 'lose' | undefined;
  if (result) {
    if (result.resigned) {
      status = t('game.go.blackResign');
      tone = 'lose';
    } else if (result.black > result.white) {
      status = t('game.go.blackWin', { diff: (result.black - result.white).toFixed(1) });
      tone = 'win';
    } else {
      status = t('game.go.whiteWin', { diff: (result.white - result.black).toFixed(1) });
      tone = 'lose';
    }
  } else if (engine.starting) {
    status = engine.slow ? t('game.engine.slowStart') : t('game.engine.starting');
  } else if (game.toMove === 'white') {
    const playerPassed = game.history.at(-1)?.point === null;
    status = playerPassed ? t('game.go.waitingBot') : t('game.common.botThinking');
  } else {
    status = t('game.go.yourTurn');
  }

  const grid = [];
  for (let i = 0; i < GO_SIZE; i++) {
    grid.push(<line key={`h${i}`} x1={at(0)} y1={at(i)} x2={at(GO_SIZE - 1)} y2={at(i)} />);
    grid.push(<line key={`v${i}`} x1={at(i)} y1={at(0)} x2={at(i)} y2={at(GO_SIZE - 1)} />);
  }
  const stars = STAR_POINTS.flatMap((r) =>
    STAR_POINTS.map((c) => (
      <circle key={`s${r}-${c}`} cx={at(c)} cy={at(r)} r={3.5} fill="#5b4220" />
    )),
  );
  const points = [];
  for (let r = 0; r < GO_SIZE; r++) {
    for (let c = 0; c < GO_SIZE; c++) {
      const stone = game.board[r][c];
      const last = game.lastMove?.[0] === r && game.lastMove?.[1] === c;
      points.push(
        <g
          key={`${r}-${c}`}
          className="point"
          data-testid={`go-${r}-${c}`}
          data-stone={stone ?? undefined}
          onClick={() => onPoint(r, c)}
        >
          <rect
            x={at(c) - CELL / 2}
            y={at(r) - CELL / 2}
            width={CELL}
            height={CELL}
            fill="transparent"
          />
          {stone && (
            <circle
              cx={at(c)}
              cy={at(r)}
              r={CELL / 2 - 1.5}
              fill={stone === 'black' ? 'url(#go-black)' : 'url(#go-white)'}
              stroke={stone === 'black' ? '#000' : '#999'}
              strokeWidth={0.8}
            />
          )}
          {stone && last && (
            <circle cx={at(c)} cy={at(r)} r={4.5} fill={stone === 'black' ? '#fff' : '#c0392b'} />
          )}
        </g>,
      );
    }
  }

  return (
    <Page data-game="go">
      <GameHeader title={t('game.games.go.name')} status={status} tone={tone}>
        <Button onClick={pass} disabled={!canMove}>
          {t('game.go.pass')}
        </Button>
        <Button onClick={resign} disabled={over}>
          {t('game.go.resign')}
        </Button>
        <Button onClick={restart}>{t('game.common.restart')}</Button>
        <Button onClick={props.onExit}>{t('game.go.exit')}</Button>
      </GameHeader>
      <Body>
        <Svg viewBox={`0 0 ${SIZE} ${SIZE}`} role="img" aria-label={t('game.games.go.name')}>
          <defs>
            <radialGradient id="go-black" cx="35%" cy="35%" r="70%">
              <stop offset="0%" stopColor="#666" />
              <stop offset="100%" stopColor="#111" />
            </radialGradient>
            <radialGradient id="go-white" cx="35%" cy="35%" r="70%">
              <stop offset="0%" stopColor="#fff" />
              <stop offset="100%" stopColor="#d6d6d6" />
            </radialGradient>
          </defs>
          <rect x={0} y={0} width={SIZE} height={SIZE} rx={10} fill="#dcb36a" />
          <g className="grid">{grid}</g>
          {stars}
          {points}
        </Svg>
        <Side>
          <div>{t('game.go.blackLabel')}</div>
          <div>{t('game.go.whiteLabel')}</div>
          <div className="muted" data-testid="go-move-count">
            {t('game.go.moveCount', { count: game.moveCount })}
          </div>
          {result && (
            <>
              <div data-testid="go-black-score">
                {t('game.go.blackScore', { score: result.black.toFixed(1) })}
              </div>
              <div data-testid="go-white-score">
                {t('game.go.whiteScore', { score: result.white.toFixed(1) })}
              </div>
              <div className="result">{status}</div>
            </>
          )}
        </Side>
        {engine.starting && engine.progress && (
          <EngineOverlay progress={engine.progress} engineName="KataGo" hint />
        )}
      </Body>
    </Page>
  );
}
