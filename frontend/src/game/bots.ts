// How each board game's bot finds its move: the engine or the language model first, then every
// fallback down to the built-in players. The views decide when to ask and whether the answer
// still belongs to the game on the board.
import { Chess } from 'chess.js';
import type { EngineBridge } from './engineBridge';
import { errorText } from './engineBridge';
import {
  chessPrompt,
  goCandidates,
  goPrompt,
  playChessAnswer,
  readChessAnswer,
  readGoAnswer,
  readXqAnswer,
  xqPrompt,
} from './llm';
import {
  chessMoveFromUci,
  goMoveText,
  goPointFromVertex,
  xqMoveFromUci,
  xqMoveToUci,
  type ChessCoordMove,
} from './notation';
import { goLocalMove, legalGoPoints, placeStone, type GoGame, type GoPoint } from './rules/go';
import {
  isLegalXqMove,
  xqColorMoves,
  xqLocalMove,
  type RandomSource,
  type XqBoard,
  type XqMove,
} from './rules/xiangqi';

export type BotMode = 'llm' | 'engine';
export const BOT_DELAY_MS = 800;

export interface BotDeps {
  engine: Pick<EngineBridge, 'chessMove' | 'goMove'>;
  /** Asks the language model; the reply text or null. */
  ask: (prompt: string) => Promise<string | null>;
  random: RandomSource;
}

/** Black's move in Chinese chess, or null when the bot has none at all (the player wins). */
export async function xiangqiBotMove(
  board: XqBoard,
  history: readonly XqMove[],
  mode: BotMode,
  deps: BotDeps,
): Promise<XqMove | null> {
  let move: XqMove | null = null;
  if (mode === 'engine') {
    try {
      move = xqMoveFromUci(await deps.engine.chessMove('xiangqi', history.map(xqMoveToUci)));
    } catch (error) {
      console.error('[EnginePlayer] chess engine error:', error);
    }
  } else {
    const legal = xqColorMoves(board, 'black');
    if (legal.length > 0) {
      try {
        const text = await deps.ask(xqPrompt(board, legal));
        move = text ? readXqAnswer(text, legal) : null;
      } catch (error) {
        console.error('[LLMPlayer] 调用大模型失败', error);
      }
    }
  }
  if (move && !isLegalXqMove(board, move, 'black')) {
    console.warn('[ChineseChess] 机器人返回非法走法，丢弃并回退本地AI:', xqMoveToUci(move));
    move = null;
  }
  if (!move) move = xqLocalMove(board, 'black', 'hard', deps.random);
  if (!move) console.warn('[ChineseChess] 机器人无合法走法，判玩家胜');
  return move;
}

/** White's point in Go, or null for a pass. */
export async function goBotMove(
  game: GoGame,
  mode: BotMode,
  deps: BotDeps,
): Promise<GoPoint | null> {
  const board = game.board;
  const playable = (p: GoPoint | null) =>
    p !== null && placeStone(board, p[0], p[1], 'white').valid;
  const local = () => goLocalMove(board, 'white', 'hard', deps.random);
  if (mode === 'engine') {
    let answer: string;
    try {
      answer = await deps.engine.goMove(game.history.map((m) => goMoveText(m.color, m.point)));
    } catch (error) {
      console.error('[EnginePlayer] go engine error:', error);
      // The engine refuses a replayed ko recapture, and would refuse every later request the
      // same way: let the built-in player keep the game going instead of passing forever.
      return errorText(error).startsWith('GTP 错误') ? local() : null;
    }
    const point = goPointFromVertex(answer);
    return playable(point) ? point : null;
  }
  const legal = legalGoPoints(board, 'white');
  if (legal.length === 0) return null;
  try {
    const candidates = goCandidates(legal);
    const text = await deps.ask(goPrompt(board, game.lastMove, candidates, legal.length));
    const point = text ? readGoAnswer(text, candidates) : null;
    if (!point) return null;
    return playable(point) ? point : local();
  } catch (error) {
    console.error('大模型走棋失败，回退本地AI:', error);
    return local();
  }
}

function randomChessMove(chess: Chess, random: RandomSource): ChessCoordMove | null {
  const moves = chess.moves({ verbose: true });
  if (moves.length === 0) return null;
  const m = moves[Math.min(moves.length - 1, Math.floor(random() * moves.length))];
  return m.promotion
    ? { from: m.from, to: m.to, promotion: m.promotion }
    : { from: m.from, to: m.to };
}

function lastMoveOf(probe: Chess): ChessCoordMove {
  const last = probe.history({ verbose: true }).at(-1)!;
  return last.promotion
    ? { from: last.from, to: last.to, promotion: last.promotion }
    : { from: last.from, to: last.to };
}

/** Black's move in chess (from the position after `uciHistory`), or null when none is legal. */
export async function chessBotMove(
  fen: string,
  uciHistory: readonly string[],
  sanHistory: readonly string[],
  mode: BotMode,
  deps: BotDeps,
): Promise<ChessCoordMove | null> {
  const probe = new Chess(fen);
  if (mode === 'engine') {
    try {
      const move = chessMoveFromUci(await deps.engine.chessMove('chess', [...uciHistory]));
      if (move) {
        try {
          probe.move(move);
          return lastMoveOf(probe);
        } catch {
          // Not playable here: a random move below.
        }
      }
    } catch (error) {
      console.error('[EnginePlayer] stockfish engine error:', error);
      console.error('[ChessGame] stockfish move error:', error);
    }
    return randomChessMove(probe, deps.random);
  }
  let text: string | null = null;
  try {
    text = await deps.ask(chessPrompt(fen, sanHistory));
  } catch (error) {
    console.error('[LLMPlayer] 调用大模型失败', error);
  }
  if (text && playChessAnswer(probe, readChessAnswer(text))) return lastMoveOf(probe);
  return randomChessMove(probe, deps.random);
}
