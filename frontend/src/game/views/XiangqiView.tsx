// Chinese chess against the bot: the player is Red and moves first, the bot answers as Black.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { BOT_DELAY_MS, xiangqiBotMove, type BotDeps, type BotMode } from '../bots';
import {
  applyXqMove,
  initialXqBoard,
  isLegalXqMove,
  pieceChar,
  xqPieceMoves,
  xqWinner,
  XQ_COLS,
  XQ_ROWS,
  type XqBoard,
  type XqColor,
  type XqMove,
} from '../rules/xiangqi';
import { Body, Button, EngineOverlay, GameHeader, Page } from './parts';
import { useEngineStart } from './useEngineStart';
import { useBotTurn, useGeneration } from './useBotTurn';

const CELL = 56;
const MARGIN = 40;
const W = MARGIN * 2 + CELL * (XQ_COLS - 1);
const H = MARGIN * 2 + CELL * (XQ_ROWS - 1);
const px = (col: number) => MARGIN + col * CELL;
const py = (row: number) => MARGIN + row * CELL;

interface XqState {
  board: XqBoard;
  turn: XqColor;
  history: XqMove[];
  winner: XqColor | null;
}

const freshGame = (): XqState => ({
  board: initialXqBoard(),
  turn: 'red',
  history: [],
  winner: null,
});

function play(state: XqState, move: XqMove): XqState {
  const board = applyXqMove(state.board, move);
  return {
    board,
    turn: state.turn === 'red' ? 'black' : 'red',
    history: [...state.history, move],
    winner: xqWinner(board),
  };
}

const Svg = styled.svg`
  width: min(100%, ${W}px);
  max-height: calc(100vh - 110px);
  user-select: none;
  .grid {
    stroke: #7a4a1d;
    stroke-width: 1.4;
  }
  .river {
    font-size: 22px;
    fill: #7a4a1d;
    font-family: 'KaiTi', 'STKaiti', serif;
  }
  .piece {
    cursor: pointer;
  }
  .piece text {
    font-size: 26px;
    font-weight: 600;
    dominant-baseline: central;
    text-anchor: middle;
    pointer-events: none;
  }
`;

function BoardLines() {
  const lines = [];
  for (let r = 0; r < XQ_ROWS; r++) {
    lines.push(<line key={`r${r}`} x1={px(0)} y1={py(r)} x2={px(8)} y2={py(r)} />);
  }
  for (let c = 0; c < XQ_COLS; c++) {
    if (c === 0 || c === 8) {
      lines.push(<line key={`c${c}`} x1={px(c)} y1={py(0)} x2={px(c)} y2={py(9)} />);
    } else {
      lines.push(<line key={`ct${c}`} x1={px(c)} y1={py(0)} x2={px(c)} y2={py(4)} />);
      lines.push(<line key={`cb${c}`} x1={px(c)} y1={py(5)} x2={px(c)} y2={py(9)} />);
    }
  }
  for (const [top, bottom] of [
    [0, 2],
    [7, 9],
  ]) {
    lines.push(<line key={`p${top}a`} x1={px(3)} y1={py(top)} x2={px(5)} y2={py(bottom)} />);
    lines.push(<line key={`p${top}b`} x1={px(5)} y1={py(top)} x2={px(3)} y2={py(bottom)} />);
  }
  return <g className="grid">{lines}</g>;
}

export function XiangqiView(props: { mode: BotMode; deps: BotDeps; onExit: () => void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<XqState>(freshGame);
  const [selected, setSelected] = useState<[number, number] | null>(null);
  const [thinking, setThinking] = useState(false);
  const generation = useGeneration();
  const engine = useEngineStart('xiangqi', props.mode === 'engine');

  const over = state.winner !== null;
  const canMove = !over && !engine.starting && state.turn === 'red' && !thinking;

  useBotTurn({
    active: !over && state.turn === 'black',
    key: state,
    delayMs: BOT_DELAY_MS,
    generation,
    decide: () => xiangqiBotMove(state.board, state.history, props.mode, props.deps),
    apply: (move) => setState((s) => (move ? play(s, move) : { ...s, winner: 'red' })),
    onThinking: setThinking,
  });

  const targets = useMemo(
    () => (selected && canMove ? xqPieceMoves(state.board, selected[0], selected[1]) : []),
    [selected, canMove, state.board],
  );

  const restart = () => {
    generation.next();
    setThinking(false);
    setSelected(null);
    setState(freshGame());
  };

  const onPoint = (row: number, col: number) => {
    if (!canMove) return;
    const piece = state.board[row][col];
    if (piece?.color === 'red') {
      setSelected(selected && selected[0] === row && selected[1] === col ? null : [row, col]);
      return;
    }
    if (!selected) return;
    const move = { fromRow: selected[0], fromCol: selected[1], toRow: row, toCol: col };
    if (!isLegalXqMove(state.board, move, 'red')) return;
    setSelected(null);
    setState(play(state, move));
  };

  let status: string;
  let tone: 'win' | 'lose' | undefined;
  if (state.winner === 'red') {
    status = t('game.chineseChess.youWin');
    tone = 'win';
  } else if (state.winner === 'black') {
    status = t('game.chineseChess.botWin');
    tone = 'lose';
  } else if (engine.starting) {
    status = engine.slow ? t('game.engine.slowStart') : t('game.engine.starting');
  } else if (state.turn === 'black') {
    status = t('game.common.botThinking');
  } else {
    status = t('game.chineseChess.yourTurn');
  }

  const last = state.history.at(-1);
  const points = [];
  for (let r = 0; r < XQ_ROWS; r++) {
    for (let c = 0; c < XQ_COLS; c++) {
      const piece = state.board[r][c];
      const isTarget = targets.some((m) => m.toRow === r && m.toCol === c);
      const isSelected = selected?.[0] === r && selected?.[1] === c;
      points.push(
        <g
          key={`${r}-${c}`}
          className="piece"
          data-testid={`xq-${r}-${c}`}
          data-piece={piece ? `${piece.color}-${piece.type}` : undefined}
          onClick={() => onPoint(r, c)}
        >
          <circle cx={px(c)} cy={py(r)} r={CELL / 2 - 2} fill="transparent" />
          {piece && (
            <>
              <circle
                cx={px(c)}
                cy={py(r)}
                r={CELL / 2 - 4}
                fill="#fbe9c8"
                stroke={isSelected ? '#2563eb' : piece.color === 'red' ? '#c0392b' : '#222'}
                strokeWidth={isSelected ? 4 : 2}
              />
              <circle
                cx={px(c)}
                cy={py(r)}
                r={CELL / 2 - 9}
                fill="none"
                stroke={piece.color === 'red' ? '#c0392b' : '#222'}
                strokeWidth={1}
              />
              <text x={px(c)} y={py(r)} fill={piece.color === 'red' ? '#c0392b' : '#222'}>
                {pieceChar(piece)}
              </text>
            </>
          )}
          {isTarget && (
            <circle
              cx={px(c)}
              cy={py(r)}
              r={piece ? CELL / 2 - 2 : 8}
              fill={piece ? 'none' : 'rgba(37,99,235,0.55)'}
              stroke={piece ? 'rgba(37,99,235,0.8)' : 'none'}
              strokeWidth={3}
            />
          )}
        </g>,
      );
    }
  }

  return (
    <Page data-game="chinese-chess">
      <GameHeader title={t('game.games.chineseChess.name')} status={status} tone={tone}>
        <Button onClick={restart}>{t('game.common.restart')}</Button>
        <Button onClick={props.onExit}>{t('game.common.exit')}</Button>
      </GameHeader>
      <Body>
        <Svg viewBox={`0 0 ${W} ${H}`} role="img" aria-label={t('game.games.chineseChess.name')}>
          <rect x={0} y={0} width={W} height={H} rx={14} fill="#e8c48a" />
          <BoardLines />
          <text
            className="river"
            x={px(2)}
            y={(py(4) + py(5)) / 2}
            dominantBaseline="central"
            textAnchor="middle"
          >
            {t('game.chineseChess.riverLeft')}
          </text>
          <text
            className="river"
            x={px(6)}
            y={(py(4) + py(5)) / 2}
            dominantBaseline="central"
            textAnchor="middle"
          >
            {t('game.chineseChess.riverRight')}
          </text>
          {last && (
            <>
              <rect
                x={px(last.fromCol) - 6}
                y={py(last.fromRow) - 6}
                width={12}
                height={12}
                fill="rgba(37,99,235,0.35)"
              />
              <rect
                x={px(last.toCol) - CELL / 2}
                y={py(last.toRow) - CELL / 2}
                width={CELL}
                height={CELL}
                fill="none"
                stroke="rgba(37,99,235,0.6)"
                strokeDasharray="6 4"
              />
            </>
          )}
          {points}
        </Svg>
        {engine.starting && engine.progress && (
          <EngineOverlay progress={engine.progress} engineName="Pikafish" hint={false} />
        )}
      </Body>
    </Page>
  );
}
