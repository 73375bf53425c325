import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createKlineBot,
  engineInput,
  klinePrompt,
  normaliseAction,
  readModelReply,
  round2,
  type KlineBotDeps,
} from '../../../src/game/kline/bot';
import { newGame, visibleCandles } from '../../../src/game/kline/game';
import { UnsupportedOnWebError } from '../../../src/platform';
import { enUS, zhCN } from '../../../src/i18n/tables';
import type { BotQuery } from '../../../src/game/kline/types';
import { series } from './fixtures';

/** The translation of `key` in a table, as the page's `t` gives it. */
const translate = (table: unknown) => (key: string) =>
  key
    .split('.')
    .reduce((node: unknown, part) => (node as Record<string, unknown>)[part], table) as string;
const zh = translate(zhCN);
const en = translate(enUS);

let errors: string[];
beforeEach(() => {
  errors = [];
  const keep = (...args: unknown[]) => void errors.push(args.map(String).join(' '));
  vi.spyOn(console, 'error').mockImplementation(keep);
  vi.spyOn(console, 'warn').mockImplementation(keep);
});
afterEach(() => vi.restoreAllMocks());

describe('reading an action', () => {
  it('normalises what models and engines write', () => {
    const cases: [string, string][] = [
      [' Buy ', 'buy'],
      ['多', 'buy'],
      ['买入', 'buy'],
      ['SELL', 'sell'],
      ['空', 'sell'],
      ['卖出', 'sell'],
      ['做多', 'hold'],
      ['', 'hold'],
      ['strong buy signal', 'buy'],
    ];
    for (const [text, action] of cases) expect(normaliseAction(text), text).toBe(action);
  });

  it('reads the model reply from the first "{" to the first "}" after it', () => {
    const cases: [string, 0 | 1, object | null][] = [
      ['no braces at all', 0, null],
      ['{"action":"BUY","reason":"突破"}', 1, { action: 'hold', reason: '突破', confidence: 0 }],
      ['{"action":"sell","reason":"x"}', 0, { action: 'hold', reason: 'x', confidence: 0 }],
      [
        'Sure: {"action":"buy","confidence":"80"} trailing',
        0,
        { action: 'buy', reason: '大模型综合判断', confidence: 0 },
      ],
      [
        '{"action":"sell","reason":"顶背离","confidence":72}',
        1,
        { action: 'sell', reason: '顶背离', confidence: 72 },
      ],
      ['{"action":{"x":1}}', 0, null],
      ['{"reason":"no action"}', 0, null],
      ['{not json}', 0, null],
    ];
    for (const [text, position, decision] of cases) {
      expect(readModelReply(text, position, zh), text).toEqual(decision);
    }
  });

  it('rounds prices half up to two decimals', () => {
    const cases: [number, number][] = [
      [1.005, 1.01],
      [2.675, 2.68],
      [10.004, 10],
      [12.3, 12.3],
    ];
    for (const [x, want] of cases) expect(round2(x), String(x)).toBe(want);
  });
});

/** A fixed game: 10.125 + i × 0.1 closes, candles 0 … 29 shown. */
function fixedQuery(position: 0 | 1, round = 7): BotQuery {
  const game = newGame([series((i) => 10.125 + i * 0.1)], () => 0);
  return { candles: visibleCandles(game), position, round, total: 60 };
}

describe('the model prompt', () => {
  const candleLines = (zhText: boolean) =>
    Array.from({ length: 24 }, (_, k) => {
      const i = k + 6;
      const c = round2(10.125 + i * 0.1).toFixed(2);
      const h = round2(10.125 + i * 0.1 + 0.5).toFixed(2);
      const l = round2(10.125 + i * 0.1 - 0.5).toFixed(2);
      const v = 1000 + i;
      const line = zhText
        ? `#${i} 开${c} 高${h} 低${l} 收${c} 量${v}`
        : `#${i} O${c} H${h} L${l} C${c} V${v}`;
      return i === 29 ? `${line}${zhText ? ' ←最新' : ' ←latest'}` : line;
    });

  it('is written in Chinese for a zh page', () => {
    expect(klinePrompt(fixedQuery(0), 'zh-CN')).toBe(
      [
        '你是一名专业短线交易员，正在玩K线对战游戏。以下是某虚拟股票最近的K线数据（开高低收量）：',
        '',
        ...candleLines(true),
        '',
        '当前【空仓】（持有现金）。当前是第 7/60 回合。',
        '请基于技术分析（均线/MACD/RSI/KDJ/布林带/量价等）判断下一根K线的走势，决定本回合操作。',
        '',
        '只返回一行 JSON，不要任何多余文字，格式：',
        '{"action":"buy|sell|hold","reason":"简短中文理由(30字内)","confidence":0-100}',
        '',
        '规则：空仓时 action 只能是 buy 或 hold；持仓时 action 只能是 sell 或 hold。',
      ].join('\n'),
    );
    expect(klinePrompt(fixedQuery(1), 'zh-CN')).toContain(
      '当前【持仓中】（持有股票）。当前是第 7/60 回合。',
    );
  });

  it('is written in English otherwise', () => {
    expect(klinePrompt(fixedQuery(1, 12), 'en-US')).toBe(
      [
        'You are a professional short-term trader playing a K-line battle game. Below is recent OHLCV data of a virtual stock:',
        '',
        ...candleLines(false),
        '',
        'You are currently HOLDING a position (own shares). This is round 12/60.',
        'Use technical analysis (MA/MACD/RSI/KDJ/Bollinger/volume) to judge the next candle and decide your action.',
        '',
        'Return ONLY one line of JSON, no extra text, in this format:',
        '{"action":"buy|sell|hold","reason":"brief English reason (<=20 words)","confidence":0-100}',
        '',
        'Rules: when flat, action can only be buy or hold; when holding, action can only be sell or hold.',
      ].join('\n'),
    );
    expect(klinePrompt(fixedQuery(0), 'en-US')).toContain('You are currently FLAT (holding cash).');
  });
});

describe('the bot', () => {
  function deps(over: Partial<KlineBotDeps>): KlineBotDeps {
    return {
      mode: 'llm',
      lang: () => 'zh-CN',
      t: zh,
      invoke: () => Promise.reject(new Error('not here')),
      send: () => Promise.reject(new Error('not here')),
      ...over,
    };
  }

  it('sends the engine the last 60 candles rounded, its position, strength 1 and the language', async () => {
    const invoke = vi.fn(async () => ({
      action: 'buy',
      confidence: 42,
      score: 0.42,
      reason: '3 个策略看多',
      signals: [],
    }));
    const decide = createKlineBot(deps({ mode: 'engine', invoke, lang: () => 'en-US' }));
    const query = fixedQuery(0);
    expect(await decide(query)).toEqual({
      action: 'buy',
      reason: '3 个策略看多',
      confidence: 42,
      signals: [],
    });
    expect(invoke).toHaveBeenCalledWith('kline_engine_decide', {
      input: engineInput(query, 'en-US'),
    });
    const input = engineInput({ ...query, candles: Array(70).fill(query.candles[0]) }, 'zh-CN');
    expect(input.candles).toHaveLength(60);
    expect(input.candles[0]).toEqual({ o: 10.13, h: 10.63, l: 9.63, c: 10.13, v: 1000 });
    expect(input).toMatchObject({ position: 0, strength: 1, lang: 'zh-CN' });
  });

  it('holds with the right text for every failure', async () => {
    const webForm = () => {
      throw new UnsupportedOnWebError('invoke(kline_engine_decide)');
    };
    const cases: [string, Partial<KlineBotDeps>, string, string][] = [
      [
        'engine in the web form',
        { mode: 'engine', invoke: webForm },
        '决策服务异常，保守观望',
        'botDecide 失败，降级为观望',
      ],
      [
        'engine error',
        { mode: 'engine', invoke: () => Promise.reject('boom') },
        '决策服务异常，保守观望',
        'botDecide 失败',
      ],
      [
        'model request fails',
        { send: () => Promise.reject(new Error('500')) },
        '大模型调用失败，保守观望',
        'LLM 调用失败',
      ],
      [
        'model reply without JSON',
        { send: async () => ({ choices: [{ message: { content: '我觉得要涨' } }] }) },
        '大模型返回异常，保守观望',
        'LLM 解析失败，原文: 我觉得要涨',
      ],
      [
        'model in English',
        { t: en, send: () => Promise.reject(new Error('x')) },
        'LLM call failed, holding cautiously',
        'LLM 调用失败',
      ],
    ];
    for (const [what, over, reason, logged] of cases) {
      errors = [];
      expect(await createKlineBot(deps(over))(fixedQuery(0)), what).toEqual({
        action: 'hold',
        reason,
        confidence: 0,
      });
      expect(
        errors.some((e) => e.startsWith('[KlineBot]') && e.includes(logged)),
        what,
      ).toBe(true);
    }
  });

  it('asks the model with 200 tokens and the chosen model, and trades on its answer', async () => {
    const send = vi.fn(async () => ({
      data: { content: '```json\n{"action":"buy","reason":"放量突破","confidence":66}\n```' },
    }));
    const decide = createKlineBot(deps({ send, llmConfig: { systemMode: false, modelId: 'm7' } }));
    expect(await decide(fixedQuery(0))).toEqual({
      action: 'buy',
      reason: '放量突破',
      confidence: 66,
    });
    expect(send).toHaveBeenCalledWith({
      messages: [{ role: 'user', content: klinePrompt(fixedQuery(0), 'zh-CN') }],
      stream: false,
      max_tokens: 200,
      enable_thinking: false,
      system_mode: false,
      model_id: 'm7',
    });
  });
});
