import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLogger, padModuleName } from '../src/logging/logger';
import {
  BATCH_SIZE,
  ConsoleMirror,
  FAILURE_LIMIT,
  splitConsoleArgs,
  stripAnsi,
  type ClientLogEntry,
} from '../src/logging/consoleMirror';
import { redactSecrets } from '../src/logging/redact';
import { installFakeBridge, removeFakeBridge } from './platform.fakeBridge';

const ESC = '\u001b[';

describe('module names', () => {
  it.each([
    ['Session', '------Session-------'],
    ['AppContext', '-----AppContext-----'],
    ['api', '--------api---------'],
    ['', '--------------------'],
    ['ExactlyTwentyChars__', 'ExactlyTwentyChars__'],
    ['AVeryLongModuleNameIndeed', 'AVeryLongModuleNameIndeed'],
  ])('%j → %j', (name, want) => {
    expect(padModuleName(name)).toBe(want);
    expect(padModuleName(name).length).toBe(Math.max(20, name.length));
  });
});

describe('module logger', () => {
  afterEach(() => vi.restoreAllMocks());

  it('prints a dated, labelled prefix and the JSON texts of the values in the level colour', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    createLogger('Session').info('x', { a: 1 }, null, undefined, 3);
    expect(info).toHaveBeenCalledTimes(1);
    const [prefix, text] = info.mock.calls[0];
    expect(stripAnsi(prefix as string)).toMatch(
      /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} {2}INF {2}\[------Session-------\]$/,
    );
    expect(prefix).toContain(`${ESC}36m INF ${ESC}0m`);
    expect(text).toBe(`${ESC}36m"x" {"a":1} null undefined 3${ESC}0m`);
  });

  it('uses the console method and label of each level', () => {
    const spies = {
      debug: vi.spyOn(console, 'debug').mockImplementation(() => {}),
      warn: vi.spyOn(console, 'warn').mockImplementation(() => {}),
      error: vi.spyOn(console, 'error').mockImplementation(() => {}),
    };
    const log = createLogger('M');
    log.debug('d');
    log.warn('w');
    log.error('e');
    expect(spies.debug.mock.calls[0][0]).toContain(`${ESC}2m DBG ${ESC}0m`);
    expect(spies.warn.mock.calls[0][0]).toContain(`${ESC}1m${ESC}33m WRN ${ESC}0m`);
    expect(spies.error.mock.calls[0][0]).toContain(`${ESC}1m${ESC}31m ERR ${ESC}0m`);
    expect(spies.error.mock.calls[0][1]).toBe(`${ESC}31m"e"${ESC}0m`);
  });

  it('hands empty objects, empty lists and unserialisable values over raw', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    for (const odd of [{}, [], circular]) {
      createLogger('M').info('x', odd);
      const [, rest] = info.mock.calls.at(-1)!;
      expect(rest).toEqual(['x', odd]);
    }
  });

  it('shows an error by name, message and stack', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const e = new TypeError('bad');
    createLogger('M').error(e);
    const text = stripAnsi(error.mock.calls[0][1] as string);
    expect(JSON.parse(text)).toEqual({ name: 'TypeError', message: 'bad', stack: e.stack });
  });

  it('skips levels below its threshold', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const log = createLogger('M', 'warn');
    log.info('hidden');
    log.warn('shown');
    expect(info).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe('splitting console arguments', () => {
  it.each<[unknown[], { module: string; message: string }]>([
    [['plain', 1, null, undefined], { module: '', message: 'plain 1 null undefined' }],
    [[new Error('boom')], { module: '', message: 'Error: boom' }],
    [['obj', { a: [1] }], { module: '', message: 'obj {"a":[1]}' }],
    [[Symbol.for('s')], { module: '', message: 'Symbol(s)' }],
    [
      ['2024-01-02 03:04:05.678  INF  [-----AppContext-----]', '"x"'],
      { module: 'AppContext', message: '"x"' },
    ],
    [
      ['2024-01-02 03:04:05.678 no brackets here'],
      { module: '', message: '2024-01-02 03:04:05.678 no brackets here' },
    ],
    [['2024-01-02x not a prefix'], { module: '', message: '2024-01-02x not a prefix' }],
  ])('%j', (args, want) => {
    expect(splitConsoleArgs(args)).toEqual(want);
  });
});

describe('console mirror', () => {
  let sent: ClientLogEntry[][];
  let answer: () => Promise<unknown>;
  let target: Console;
  let originals: { info: ReturnType<typeof vi.fn>; error: ReturnType<typeof vi.fn> };
  let mirror: ConsoleMirror;

  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    answer = () => Promise.resolve(null);
    originals = { info: vi.fn(), error: vi.fn() };
    target = { ...originals, warn: vi.fn(), log: vi.fn() } as unknown as Console;
    mirror = new ConsoleMirror({
      send: (entries) => {
        sent.push(entries);
        return answer();
      },
      console: target,
    });
    mirror.install();
  });
  afterEach(() => vi.useRealTimers());

  it('forwards info, warnings and errors after calling the original method, and nothing else', async () => {
    target.info('hello', 1);
    target.warn('careful');
    target.error(new RangeError('out'));
    target.log('not mirrored');
    expect(originals.info).toHaveBeenCalledWith('hello', 1);
    await vi.advanceTimersByTimeAsync(400);
    expect(sent).toEqual([
      [
        { level: 'INFO', module: '', message: 'hello 1' },
        { level: 'WARN', module: '', message: 'careful' },
        { level: 'ERROR', module: '', message: 'RangeError: out' },
      ],
    ]);
  });

  it('sends 19 entries 400 ms after the first, and the 20th at once', async () => {
    for (let i = 0; i < BATCH_SIZE - 1; i++) target.info(`m${i}`);
    await vi.advanceTimersByTimeAsync(399);
    expect(sent).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toHaveLength(19);

    for (let i = 0; i < BATCH_SIZE; i++) target.info(`n${i}`);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toHaveLength(20);
    expect(sent[1][19].message).toBe('n19');
    // The timer of that batch was cancelled: nothing more goes out.
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toHaveLength(2);
  });

  it('mirrors nothing while a batch is in flight', async () => {
    let release!: () => void;
    answer = () => new Promise<void>((r) => (release = r));
    target.info('first');
    await vi.advanceTimersByTimeAsync(400);
    expect(sent).toHaveLength(1);
    target.warn('during the send');
    expect(mirror.pending).toHaveLength(0);
    const second = mirror.flush();
    await second;
    expect(sent).toHaveLength(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    target.warn('after');
    await vi.advanceTimersByTimeAsync(400);
    expect(sent.map((b) => b.map((e) => e.message))).toEqual([['first'], ['after']]);
  });

  it('switches itself off after ten failed sends in a row; a success resets the count', async () => {
    const send = async (n: number) => {
      for (let i = 0; i < n; i++) {
        target.info(`x${i}`);
        await vi.advanceTimersByTimeAsync(400);
      }
    };
    answer = () => Promise.reject('write failed');
    await send(FAILURE_LIMIT - 1);
    answer = () => Promise.resolve(null);
    await send(1);
    answer = () => Promise.reject('write failed');
    await send(FAILURE_LIMIT - 1);
    expect(mirror.switchedOff).toBe(false);
    await send(1);
    expect(mirror.switchedOff).toBe(true);
    const before = sent.length;
    target.error('lost for good');
    expect(mirror.pending).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1000);
    await mirror.flush();
    expect(sent.length).toBe(before);
    // The page's own console still works.
    expect(originals.error).toHaveBeenCalledWith('lost for good');
  });

  it('drops messages that are empty after colour removal and trimming', async () => {
    target.info(`${ESC}36m   ${ESC}0m`);
    target.info('');
    expect(mirror.pending).toHaveLength(0);
  });

  it('takes the module from a module logger line and strips its colours', async () => {
    // Route the module logger's output into the mirrored console.
    const info = vi
      .spyOn(console, 'info')
      .mockImplementation((...a: unknown[]) => target.info(...a));
    createLogger('AppContext').info('x', { a: 1 });
    info.mockRestore();
    expect(mirror.pending).toEqual([
      { level: 'INFO', module: 'AppContext', message: '"x" {"a":1}' },
    ]);
  });

  it('redacts credentials before a line is queued', () => {
    target.info('connect ws://127.0.0.1:3001/ws?token=s3cr3t&client=1');
    target.warn('approval', { approvalToken: 'apv-123', approved: true });
    expect(mirror.pending.map((e) => e.message)).toEqual([
      'connect ws://127.0.0.1:3001/ws?token=[REDACTED]&client=1',
      'approval {"approvalToken":"[REDACTED]","approved":true}',
    ]);
  });
});

describe('redaction', () => {
  const jwt =
    'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEiLCJleHAiOjE3MDAwMDAwMDB9.c2lnbmF0dXJlLWJ5dGVz';
  it.each([
    ['GET /api/x?token=abc123&page=2', 'GET /api/x?token=[REDACTED]&page=2'],
    ['/relay?ticket=T-99#frag', '/relay?ticket=[REDACTED]#frag'],
    ['login password=hunter2 ok', 'login password=[REDACTED] ok'],
    ['refresh_token=r1; access_token=a1', 'refresh_token=[REDACTED]; access_token=[REDACTED]'],
    ['Authorization: Bearer abc.def-ghi', 'Authorization: Bearer [REDACTED]'],
    [
      '{"accessToken":"a1","refreshToken" : "r\\"1","user":"u"}',
      '{"accessToken":"[REDACTED]","refreshToken" : "[REDACTED]","user":"u"}',
    ],
    [
      '{"type":"approval_response","payload":{"token":"apv_1","approved":true}}',
      '{"type":"approval_response","payload":{"token":"[REDACTED]","approved":true}}',
    ],
    [`jwt ${jwt} end`, 'jwt [REDACTED] end'],
    // Words about tokens, counters and ordinary values stay.
    ['maxTokens=4096 tokens used: 12', 'maxTokens=4096 tokens used: 12'],
    ['{"totalTokens":5,"name":"token"}', '{"totalTokens":5,"name":"token"}'],
    ['session=abc model=gpt', 'session=abc model=gpt'],
  ])('%s', (input, want) => {
    expect(redactSecrets(input)).toBe(want);
  });
});

describe('page mirror', () => {
  afterEach(() => {
    removeFakeBridge();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('is not installed in the web form', async () => {
    vi.resetModules();
    const before = console.info;
    const { installConsoleMirror } = await import('../src/logging');
    installConsoleMirror();
    expect(console.info).toBe(before);
  });

  it('writes batches through write_client_log in the desktop form, installed once', async () => {
    vi.useFakeTimers();
    const fake = installFakeBridge('main');
    fake.handlers.set('write_client_log', () => null);
    vi.resetModules();
    const saved = { info: console.info, warn: console.warn, error: console.error };
    console.info = () => {};
    try {
      const { installConsoleMirror, flushClientLog } = await import('../src/logging');
      installConsoleMirror();
      installConsoleMirror();
      console.info('from the page');
      await flushClientLog();
      expect(fake.calls).toEqual([
        {
          cmd: 'write_client_log',
          args: { entries: [{ level: 'INFO', module: '', message: 'from the page' }] },
        },
      ]);
    } finally {
      Object.assign(console, saved);
    }
  });
});
