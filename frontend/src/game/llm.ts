// The language-model players: one completion request per bot move, a prompt per game, and the
// readers that turn the model's reply into a move of the legal list (or into nothing, so the
// caller falls back to its own player).
import type { Chess } from 'chess.js';
import { apiClient } from '../gateway/catalogue';
import type { GoBoard, GoPoint } from './rules/go';
import { GO_SIZE } from './rules/go';
import type { XqBoard, XqMove, XqType } from './rules/xiangqi';
import { XQ_COLS, XQ_ROWS, sameXqMove } from './rules/xiangqi';

export interface LlmConfig {
  systemMode: boolean;
  modelId: string;
}

const TAG = '[LLMPlayer]';

/** The body of one completion request. */
export function completionBody(prompt: string, config: LlmConfig | undefined) {
  const body: Record<string, unknown> = {
    messages: [{ role: 'user', content: prompt }],
    stream: false,
    max_tokens: 256,
    enable_thinking: false,
  };
  if (config?.modelId) {
    body.system_mode = config.systemMode;
    body.model_id = config.modelId;
  }
  return body;
}

const str = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
const record = (v: unknown) =>
  v && typeof v === 'object' ? (v as Record<string, unknown>) : ({} as Record<string, unknown>);
const firstChoice = (holder: unknown) => {
  const choices = record(holder).choices;
  return Array.isArray(choices) ? record(choices[0]) : {};
};

/** The reply text: the first non-empty of the places a gateway may put it. */
export function answerText(answer: unknown): string {
  const a = record(answer);
  const data = record(a.data);
  const candidates = [
    record(firstChoice(a).message).content,
    record(firstChoice(data).message).content,
    data.content,
    a.content,
  ];
  for (const c of candidates) {
    const text = str(c);
    if (text) return text;
  }
  return '';
}

export type CompletionSender = (body: Record<string, unknown>) => Promise<unknown>;

export const sendToGateway: CompletionSender = (body) =>
  // Silent: a failing model is not the player's problem, the bot simply falls back.
  apiClient.post('/chat/completion', body, { timeoutMs: 120_000, silent: true });

/** Asks the model; the reply text, or null when the request failed or the reply is empty. */
export async function askModel(
  prompt: string,
  config: LlmConfig | undefined,
  send: CompletionSender = sendToGateway,
): Promise<string | null> {
  let answer: unknown;
  try {
    answer = await send(completionBody(prompt, config));
  } catch (error) {
    console.error(TAG, '调用大模型失败', error);
    return null;
  }
  const text = answerText(answer);
  if (!text) {
    const a = record(answer);
    const choice =
      firstChoice(a).finish_reason !== undefined ? firstChoice(a) : firstChoice(a.data);
    const raw = record(choice.message).content;
    console.warn(
      TAG,
      `LLM empty: finish=${String(choice.finish_reason)} contentLen=${typeof raw === 'string' ? raw.length : 0}`,
    );
    return null;
  }
  return text;
}

/** The first JSON object found: the whole text, a fenced block, or the outermost braces. */
export function readJsonObject(text: string): Record<string, unknown> | null {
  const attempts: string[] = [text];
  const fenced = /```(?:json)?\s*([\s\S]*?)```/i.exec(text);
  if (fenced) attempts.push(fenced[1]);
  const open = text.indexOf('{');
  const close = text.lastIndexOf('}');
  if (open >= 0 && close > open) attempts.push(text.slice(open, close + 1));
  for (const attempt of attempts) {
    try {
      const value: unknown = JSON.parse(attempt.trim());
      if (value && typeof value === 'object' && !Array.isArray(value)) {
        return value as Record<string, unknown>;
      }
    } catch {
      // Try the next form.
    }
  }
  return null;
}

function indexInto<T>(value: unknown, list: readonly T[]): T | null {
  const n = typeof value === 'string' ? Number(value.trim()) : value;
  if (typeof n !== 'number' || !Number.isInteger(n) || n < 1 || n > list.length) return null;
  return list[n - 1];
}

// ---- Chinese chess ----

const XQ_LETTERS: Record<XqType, string> = {
  general: 'K',
  advisor: 'A',
  elephant: 'B',
  horse: 'N',
  chariot: 'R',
  cannon: 'C',
  soldier: 'P',
};
const FILES = 'abcdefghi';

/** "b3c5": file and row counted from the top, as the prompt lists moves. */
export function xqPromptMove(move: XqMove): string {
  return `${FILES[move.fromCol]}${move.fromRow}${FILES[move.toCol]}${move.toRow}`;
}

function xqPromptMoveFrom(text: string): XqMove | null {
  const m = /^([a-i])([0-9])([a-i])([0-9])$/.exec(text.trim().toLowerCase());
  if (!m) return null;
  return {
    fromCol: FILES.indexOf(m[1]),
    fromRow: Number(m[2]),
    toCol: FILES.indexOf(m[3]),
    toRow: Number(m[4]),
  };
}

export function xqPrompt(board: XqBoard, legal: readonly XqMove[]): string {
  const lines = [
    '你是中国象棋大师。当前黑方(小写)走棋。',
    '棋盘(K帅A仕B相N马R车C炮P兵,黑方小写,.空):',
  ];
  lines.push('  abcdefghi');
  for (let r = 0; r < XQ_ROWS; r++) {
    let row = `${r} `;
    for (let c = 0; c < XQ_COLS; c++) {
      const p = board[r][c];
      row += p ? (p.color === 'red' ? XQ_LETTERS[p.type] : XQ_LETTERS[p.type].toLowerCase()) : '.';
    }
    lines.push(row);
  }
  lines.push('合法走法(列a-i行0-9,格式如b3c5):');
  lines.push(
    legal
      .slice(0, 50)
      .map((m, i) => `${i + 1}.${xqPromptMove(m)}`)
      .join(' '),
  );
  lines.push(`共${legal.length}个合法走法。`);
  lines.push('只返回JSON,不要解释:{"move":"走法"}或{"index":序号}');
  return lines.join('\n');
}

export function readXqAnswer(text: string, legal: readonly XqMove[]): XqMove | null {
  const named = (m: XqMove | null) => (m ? (legal.find((l) => sameXqMove(l, m)) ?? null) : null);
  const json = readJsonObject(text);
  if (json) {
    if (typeof json.move === 'string') {
      const move = named(xqPromptMoveFrom(json.move));
      if (move) return move;
    }
    const byIndex = indexInto(json.index, legal);
    if (byIndex) return byIndex;
  }
  for (const m of text.toLowerCase().matchAll(/[a-i][0-9][a-i][0-9]/g)) {
    const move = named(xqPromptMoveFrom(m[0]));
    if (move) return move;
  }
  console.warn(TAG, 'LLM chess unparseable', text);
  return null;
}

// ---- Go ----

/** At most 50 of the legal points, spread evenly over the list. */
export function goCandidates(legal: readonly GoPoint[]): GoPoint[] {
  if (legal.length <= 50) return legal.slice();
  const step = Math.ceil(legal.length / 50);
  return legal.filter((_, i) => i % step === 0).slice(0, 50);
}

export function goPrompt(
  board: GoBoard,
  lastMove: GoPoint | null,
  candidates: readonly GoPoint[],
  legalCount: number,
): string {
  const last = lastMove ? `对方上步:${lastMove[0]},${lastMove[1]}` : '第一步';
  const lines = [`你是围棋大师。当前白方(O)走棋。${last}。`, '棋盘(X黑O白.空,行0-18列0-18):'];
  let header = '  ';
  for (let c = 0; c < GO_SIZE; c++) header += String(c % 10);
  lines.push(header);
  for (let r = 0; r < GO_SIZE; r++) {
    let row = String(r).padStart(2, ' ');
    for (let c = 0; c < GO_SIZE; c++) {
      const v = board[r][c];
      row += v === 'black' ? 'X' : v === 'white' ? 'O' : '.';
    }
    lines.push(row);
  }
  lines.push('可选落子点(部分):');
  lines.push(candidates.map(([r, c], i) => `${i + 1}.${r},${c}`).join(' '));
  lines.push(`共${legalCount}个合法点。`);
  lines.push('只返回JSON,不要解释:{"row":行,"col":列}或{"index":序号}');
  return lines.join('\n');
}

export function readGoAnswer(text: string, candidates: readonly GoPoint[]): GoPoint | null {
  const json = readJsonObject(text);
  if (json) {
    const row = Number(json.row);
    const col = Number(json.col);
    if (json.row !== undefined && json.col !== undefined) {
      const hit = candidates.find(([r, c]) => r === row && c === col);
      if (hit) return hit;
    }
    const byIndex = indexInto(json.index, candidates);
    if (byIndex) return byIndex;
  }
  console.warn(TAG, 'LLM go unparseable', text);
  return null;
}

// ---- chess ----

export function chessPrompt(fen: string, sanHistory: readonly string[]): string {
  return [
    '你是国际象棋大师，执黑方。当前局面FEN:',
    fen,
    `已走历史(SAN): ${sanHistory.length > 0 ? sanHistory.join(' ') : '(开局，尚无走子)'}`,
    '轮到黑方走棋。只返回一步合法走法，不要任何解释。',
    '格式二选一：坐标格式(如e7e5、兵升变e7e8q) 或 SAN记谱(如Nf6、O-O、exd5)。',
    '只返回走法本身，单独一行。',
  ].join('\n');
}

export type ChessAnswer =
  { kind: 'coord'; from: string; to: string; promotion?: string } | { kind: 'san'; san: string };

export function readChessAnswer(text: string): ChessAnswer | null {
  const coord = /\b([a-h][1-8])([a-h][1-8])([qrbn])?\b/i.exec(text);
  if (coord) {
    const move: ChessAnswer = {
      kind: 'coord',
      from: coord[1].toLowerCase(),
      to: coord[2].toLowerCase(),
    };
    if (coord[3]) move.promotion = coord[3].toLowerCase();
    return move;
  }
  const line = text.split(/\r?\n/).find((l) => l.trim() !== '');
  if (line) {
    const stripped = line.replace(/^[-*>\d.\s"'`“”‘’]+/, '');
    const word = (stripped.split(/\s+/)[0] ?? '').replace(/["'`“”‘’,.;:!?]+$/, '');
    if (word) return { kind: 'san', san: word };
  }
  console.warn(TAG, 'LLM chess unparseable', text);
  return null;
}

/** Plays a model's answer on `chess` when it is legal; whether it was played. */
export function playChessAnswer(chess: Chess, answer: ChessAnswer | null): boolean {
  if (!answer) return false;
  try {
    if (answer.kind === 'coord') {
      chess.move({ from: answer.from, to: answer.to, promotion: answer.promotion ?? 'q' });
    } else {
      chess.move(answer.san);
    }
    return true;
  } catch {
    return false;
  }
}
