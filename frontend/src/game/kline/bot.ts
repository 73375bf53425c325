// The duel's bot: the native decision engine or a language model behind the gateway. Either way
// a failure never blocks the game: the bot holds for the round and says why.
import { answerText, completionBody, type LlmConfig } from '../llm';
import type { Action, BotDecision, BotMode, BotQuery, Candle } from './types';

const TAG = '[KlineBot]';
export const ENGINE_CANDLES = 60;
export const PROMPT_CANDLES = 24;

/** Two decimals, halves rounded up (1.005 → 1.01 despite its binary form). */
export const round2 = (x: number) => Math.round(x * 100 + 1e-7) / 100;

/** "buy", "sell" or "hold" from whatever the model or engine wrote. */
export function normaliseAction(value: string): Action {
  const text = value.trim().toLowerCase();
  if (text.includes('buy') || text === '多' || text === '买入') return 'buy';
  if (text.includes('sell') || text === '空' || text === '卖出') return 'sell';
  return 'hold';
}

const isChinese = (lang: string) => lang.toLowerCase().startsWith('zh');

/** The engine command's input: the last 60 candles, prices to two decimals. */
export function engineInput(query: BotQuery, lang: string) {
  return {
    candles: query.candles.slice(-ENGINE_CANDLES).map((k) => ({
      o: round2(k.o),
      h: round2(k.h),
      l: round2(k.l),
      c: round2(k.c),
      v: k.v,
    })),
    position: query.position,
    strength: 1,
    lang,
  };
}

function candleLine(k: Candle, zh: boolean, newest: boolean) {
  const [o, h, l, c] = [k.o, k.h, k.l, k.c].map((x) => round2(x).toFixed(2));
  const line = zh
    ? `#${k.t} 开${o} 高${h} 低${l} 收${c} 量${k.v}`
    : `#${k.t} O${o} H${h} L${l} C${c} V${k.v}`;
  return newest ? `${line}${zh ? ' ←最新' : ' ←latest'}` : line;
}

/** The model's prompt: the last 24 candles, the bot's position and the round. */
export function klinePrompt(query: BotQuery, lang: string): string {
  const zh = isChinese(lang);
  const shown = query.candles.slice(-PROMPT_CANDLES);
  const lines = shown.map((k, i) => candleLine(k, zh, i === shown.length - 1));
  const holding = query.position !== 0;
  if (zh) {
    return [
      '你是一名专业短线交易员，正在玩K线对战游戏。以下是某虚拟股票最近的K线数据（开高低收量）：',
      '',
      ...lines,
      '',
      `${holding ? '当前【持仓中】（持有股票）' : '当前【空仓】（持有现金）'}。当前是第 ${query.round}/${query.total} 回合。`,
      '请基于技术分析（均线/MACD/RSI/KDJ/布林带/量价等）判断下一根K线的走势，决定本回合操作。',
      '',
      '只返回一行 JSON，不要任何多余文字，格式：',
      '{"action":"buy|sell|hold","reason":"简短中文理由(30字内)","confidence":0-100}',
      '',
      '规则：空仓时 action 只能是 buy 或 hold；持仓时 action 只能是 sell 或 hold。',
    ].join('\n');
  }
  const state = holding ? 'HOLDING a position (own shares)' : 'FLAT (holding cash)';
  return [
    'You are a professional short-term trader playing a K-line battle game. Below is recent OHLCV data of a virtual stock:',
    '',
    ...lines,
    '',
    `You are currently ${state}. This is round ${query.round}/${query.total}.`,
    'Use technical analysis (MA/MACD/RSI/KDJ/Bollinger/volume) to judge the next candle and decide your action.',
    '',
    'Return ONLY one line of JSON, no extra text, in this format:',
    '{"action":"buy|sell|hold","reason":"brief English reason (<=20 words)","confidence":0-100}',
    '',
    'Rules: when flat, action can only be buy or hold; when holding, action can only be sell or hold.',
  ].join('\n');
}

export type Translate = (key: string) => string;

/** A direction the bot cannot take (buy while holding, sell while flat) becomes hold. */
const possible = (action: Action, position: 0 | 1): Action =>
  (action === 'buy' && position !== 0) || (action === 'sell' && position === 0) ? 'hold' : action;

/** The model's reply read as a decision, or null when it holds no usable JSON object. */
export function readModelReply(text: string, position: 0 | 1, t: Translate): BotDecision | null {
  const open = text.indexOf('{');
  const close = open >= 0 ? text.indexOf('}', open) : -1;
  if (close < 0) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text.slice(open, close + 1));
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const reply = parsed as Record<string, unknown>;
  if (typeof reply.action !== 'string') return null;
  return {
    action: possible(normaliseAction(reply.action), position),
    reason: typeof reply.reason === 'string' ? reply.reason : t('game.kline.botFallbackLlm'),
    confidence: typeof reply.confidence === 'number' ? reply.confidence : 0,
  };
}

export interface KlineBotDeps {
  mode: BotMode;
  llmConfig?: LlmConfig;
  /** The page's language now ("zh-CN" or "en-US"). */
  lang: () => string;
  t: Translate;
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  send: (body: Record<string, unknown>) => Promise<unknown>;
}

const hold = (reason: string): BotDecision => ({ action: 'hold', reason, confidence: 0 });

async function askEngine(deps: KlineBotDeps, query: BotQuery): Promise<BotDecision> {
  const answer = (await deps.invoke('kline_engine_decide', {
    input: engineInput(query, deps.lang()),
  })) as Record<string, unknown>;
  return {
    action: possible(normaliseAction(String(answer.action ?? '')), query.position),
    reason: typeof answer.reason === 'string' ? answer.reason : '',
    confidence: typeof answer.confidence === 'number' ? answer.confidence : 0,
    signals: answer.signals,
  };
}

async function askModel(deps: KlineBotDeps, query: BotQuery): Promise<BotDecision> {
  const body = {
    ...completionBody(klinePrompt(query, deps.lang()), deps.llmConfig),
    max_tokens: 200,
  };
  let answer: unknown;
  try {
    answer = await deps.send(body);
  } catch (error) {
    console.error(TAG, 'LLM 调用失败', error);
    return hold(deps.t('game.kline.botCallError'));
  }
  const text = answerText(answer);
  const decision = readModelReply(text, query.position, deps.t);
  if (decision) return decision;
  console.warn(TAG, 'LLM 解析失败，原文:', text);
  return hold(deps.t('game.kline.botParseError'));
}

/** The bot's decision for one round; never rejects. */
export function createKlineBot(deps: KlineBotDeps) {
  return async (query: BotQuery): Promise<BotDecision> => {
    try {
      return deps.mode === 'engine' ? await askEngine(deps, query) : await askModel(deps, query);
    } catch (error) {
      console.error(TAG, 'botDecide 失败，降级为观望', error);
      return hold(deps.t('game.kline.botServiceError'));
    }
  };
}
