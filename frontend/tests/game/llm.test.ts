import { Chess } from 'chess.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  answerText,
  askModel,
  chessPrompt,
  completionBody,
  goCandidates,
  goPrompt,
  playChessAnswer,
  readChessAnswer,
  readGoAnswer,
  readJsonObject,
  readXqAnswer,
  xqPrompt,
} from '../../src/game/llm';
import { emptyGoBoard, type GoPoint } from '../../src/game/rules/go';
import { initialXqBoard, xqColorMoves } from '../../src/game/rules/xiangqi';

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('completion request and answer', () => {
  it('sends the model only when one is chosen', () => {
    expect(completionBody('p', { systemMode: true, modelId: 'sm1' })).toEqual({
      messages: [{ role: 'user', content: 'p' }],
      stream: false,
      max_tokens: 256,
      enable_thinking: false,
      system_mode: true,
      model_id: 'sm1',
    });
    expect(completionBody('p', { systemMode: false, modelId: '' })).not.toHaveProperty('model_id');
  });

  it.each([
    [{ choices: [{ message: { content: ' a ' } }] }, 'a'],
    [
      {
        choices: [{ message: { content: '  ' } }],
        data: { choices: [{ message: { content: 'b' } }] },
      },
      'b',
    ],
    [{ data: { content: 'c' } }, 'c'],
    [{ content: 'd' }, 'd'],
    [{ data: null }, ''],
    [undefined, ''],
  ])('answer text of %j', (answer, text) => {
    expect(answerText(answer)).toBe(text);
  });

  it('gives no answer for an empty reply or a failed request', async () => {
    const empty = { choices: [{ message: { content: '' }, finish_reason: 'length' }] };
    expect(await askModel('p', undefined, async () => empty)).toBeNull();
    expect(warn).toHaveBeenCalledWith('[LLMPlayer]', 'LLM empty: finish=length contentLen=0');
    expect(
      await askModel('p', undefined, async () => {
        throw new Error('500');
      }),
    ).toBeNull();
    expect(await askModel('p', undefined, async () => ({ content: 'x' }))).toBe('x');
  });
});

describe('JSON reading order', () => {
  it.each([
    ['{"move":"b7b4"}', { move: 'b7b4' }],
    ['```json\n{"index": 3}\n```', { index: 3 }],
    ['sure:\n```\n{"row":3,"col":15}\n```', { row: 3, col: 15 }],
    ['I pick {"move": "h9g7"} because', { move: 'h9g7' }],
    ['no json here', null],
    ['[1,2]', null],
  ])('%j', (text, expected) => {
    expect(readJsonObject(text)).toEqual(expected);
  });
});

describe('Chinese chess prompt and reader', () => {
  const board = initialXqBoard();
  const legal = xqColorMoves(board, 'black');

  it('lists the board and the first 50 moves in the prompt', () => {
    const prompt = xqPrompt(board, legal).split('\n');
    expect(prompt[0]).toBe('你是中国象棋大师。当前黑方(小写)走棋。');
    expect(prompt[2]).toBe('  abcdefghi');
    expect(prompt[3]).toBe('0 rnbakabnr');
    expect(prompt[5]).toBe('2 .c.....c.');
    expect(prompt[12]).toBe('9 RNBAKABNR');
    expect(prompt[14].split(' ')).toHaveLength(44);
    expect(prompt[14].startsWith('1.a0a1 2.a0a2')).toBe(true);
    expect(prompt[15]).toBe('共44个合法走法。');
    expect(prompt[16]).toBe('只返回JSON,不要解释:{"move":"走法"}或{"index":序号}');
  });

  const cannonOut = { fromRow: 2, fromCol: 1, toRow: 2, toCol: 4 };
  it.each([
    ['a move', '{"move":"b2e2"}', cannonOut],
    ['an index', '{"index": 1}', legal[0]],
    ['an index as text', '```json\n{"index":"2"}\n```', legal[1]],
    ['an illegal move, then the pattern in the text', '{"move":"a0a5"} or b2e2', cannonOut],
    ['a pattern only', 'I would play B2E2.', cannonOut],
    ['an index out of range', '{"index": 45}', null],
    ['nothing usable', 'pass', null],
  ])('%s', (_name, text, expected) => {
    expect(readXqAnswer(text, legal)).toEqual(expected);
  });
});

describe('Go prompt and reader', () => {
  it('thins out long candidate lists to every k-th point', () => {
    const many: GoPoint[] = Array.from({ length: 361 }, (_, i) => [Math.floor(i / 19), i % 19]);
    const candidates = goCandidates(many);
    expect(candidates).toHaveLength(46); // every 8th of 361
    expect(candidates[1]).toEqual(many[8]);
    expect(goCandidates(many.slice(0, 50))).toHaveLength(50);
  });

  it('writes the board with X, O and column digits', () => {
    const board = emptyGoBoard();
    board[3][15] = 'black';
    board[0][0] = 'white';
    const lines = goPrompt(
      board,
      [3, 15],
      [
        [0, 1],
        [1, 0],
      ],
      359,
    ).split('\n');
    expect(lines[0]).toBe('你是围棋大师。当前白方(O)走棋。对方上步:3,15。');
    expect(lines[2]).toBe('  0123456789012345678');
    expect(lines[3]).toBe(' 0O..................');
    expect(lines[6]).toBe(' 3...............X...');
    expect(lines[21]).toBe('18...................');
    expect(lines[23]).toBe('1.0,1 2.1,0');
    expect(lines[24]).toBe('共359个合法点。');
    expect(goPrompt(board, null, [], 0).split('\n')[0]).toBe(
      '你是围棋大师。当前白方(O)走棋。第一步。',
    );
  });

  const candidates: GoPoint[] = [
    [3, 15],
    [4, 4],
  ];
  it.each([
    ['a listed point', '{"row":4,"col":4}', [4, 4]],
    ['an index', 'ok {"index":1}', [3, 15]],
    ['a point not listed', '{"row":0,"col":0}', null],
    ['no JSON', '4,4', null],
  ])('%s', (_name, text, expected) => {
    expect(readGoAnswer(text, candidates)).toEqual(expected);
  });
});

describe('chess prompt and reader', () => {
  it('writes the history or the opening note', () => {
    const lines = chessPrompt('fen', []).split('\n');
    expect(lines[2]).toBe('已走历史(SAN): (开局，尚无走子)');
    expect(chessPrompt('fen', ['e4', 'e5']).split('\n')[2]).toBe('已走历史(SAN): e4 e5');
  });

  it.each([
    ['a coordinate move in a sentence', 'I play e7e5 now', { kind: 'coord', from: 'e7', to: 'e5' }],
    ['a promotion', 'E2E1Q', { kind: 'coord', from: 'e2', to: 'e1', promotion: 'q' }],
    ['SAN with a move number and a flourish', '1... Nf6!', { kind: 'san', san: 'Nf6' }],
    ['SAN in a list and quotes', '- "O-O", castling', { kind: 'san', san: 'O-O' }],
    ['nothing', '  \n  ', null],
  ])('%s', (_name, text, expected) => {
    expect(readChessAnswer(text)).toEqual(expected);
  });

  it('plays a legal answer and refuses an illegal one', () => {
    const chess = new Chess();
    chess.move('e4');
    expect(playChessAnswer(chess, readChessAnswer('1... Nf6!'))).toBe(true);
    expect(playChessAnswer(chess, readChessAnswer('e2e5'))).toBe(false);
    expect(playChessAnswer(chess, null)).toBe(false);
    expect(chess.history()).toEqual(['e4', 'Nf6']);
  });
});
