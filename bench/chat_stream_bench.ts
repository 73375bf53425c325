// The chat stream's fold against its peer, parsing alone: a 20,000-event turn (1 MB of text, 200
// tool groups) as SSE bytes, read once by a `Session` (decode, split, parse and fold into its
// assistant message) and once by a loop that only decodes, splits and parses the same bytes. Same
// process, alternating runs, the fastest run of each. Targets: fold ≤ 3× parsing; the last 1,000
// events of the turn cost ≤ 1.5× its first 1,000 (nothing grows with the turn's length).
// Run: bench/run-chat.sh
import { JSDOM } from 'jsdom';

// The modules expect a page: a bare one, with Node's own fetch and streams.
const dom = new JSDOM('<!doctype html><html><body></body></html>', {
  url: 'http://127.0.0.1/',
});
Object.assign(globalThis, {
  window: dom.window,
  document: dom.window.document,
});
Object.defineProperty(globalThis, 'localStorage', {
  value: dom.window.localStorage,
});
const { Session } = await import('../frontend/src/chat/model/Session');
const { setGatewayUrl } = await import('../frontend/src/gateway/connection');

const EVENTS = 20_000;
const GROUPS = 200;
const TEXT_BYTES = 1_000_000;
const NET_CHUNK = 16 * 1024;
const RUNS = 9;

type Event = Record<string, unknown> & { type: string };

function turnEvents(): Event[] {
  const perGroup = 23; // start, 20 chunks, execute, result
  const contentEvents = EVENTS - GROUPS * perGroup - 1;
  const piece = 'x'.repeat(Math.round(TEXT_BYTES / contentEvents) - 2);
  const events: Event[] = [];
  let content = 0;
  for (let g = 0; g < GROUPS; g++) {
    const id = `g${g}`;
    events.push({
      type: 'tool_call_start',
      toolCall: { id, content: '', toolCalls: [] },
    });
    for (let c = 0; c < 20; c++)
      events.push({
        type: 'tool_call_start_chunk',
        id,
        chunk: `arg ${c} `,
        modelName: 'm',
      });
    events.push({
      type: 'tool_call_execute',
      toolCallId: id,
      id: `${id}-x`,
      toolName: 'shell',
      actionName: 'run',
      input: { command: `step ${g}` },
      modelName: 'm',
    });
    events.push({
      type: 'tool_call_result',
      toolCallId: id,
      id: `${id}-x`,
      status: 'success',
      output: 'ok',
    });
    const share = Math.round((contentEvents * (g + 1)) / GROUPS) - content;
    for (let c = 0; c < share; c++, content++)
      events.push({
        type: 'content',
        data: `${content % 10}${piece}\n`,
        modelName: 'm',
      });
  }
  events.push({ type: 'complete', status: 'success', modelName: 'm' });
  return events;
}

const encoder = new TextEncoder();

function sseLines(events: Event[]): Uint8Array[] {
  return [...events.map((e) => `data: ${JSON.stringify(e)}\n\n`), 'data: [DONE]\n\n'].map((line) =>
    encoder.encode(line),
  );
}

function joinInto(lines: Uint8Array[], size: number): Uint8Array[] {
  const total = lines.reduce((n, l) => n + l.length, 0);
  const all = new Uint8Array(total);
  let at = 0;
  for (const l of lines) {
    all.set(l, at);
    at += l.length;
  }
  const out: Uint8Array[] = [];
  for (let i = 0; i < total; i += size) out.push(all.subarray(i, i + size));
  return out;
}

/** A body that hands out one chunk per read and notes when each read was asked for. */
function body(chunks: Uint8Array[], pulls?: number[]): ReadableStream<Uint8Array> {
  let i = 0;
  return new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        pulls?.push(performance.now());
        if (i < chunks.length) controller.enqueue(chunks[i++]);
        else controller.close();
      },
    },
    { highWaterMark: 0 },
  );
}

/** The peer: decode, split and parse, nothing else. */
async function parseOnly(chunks: Uint8Array[], pulls?: number[]): Promise<number> {
  const reader = body(chunks, pulls).getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  let parsed = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const text = decoder.decode(value, { stream: true });
    if (text.indexOf('\n') < 0) {
      buffer += text;
      continue;
    }
    const lines = (buffer + text).split('\n');
    buffer = lines.pop() ?? '';
    for (const line of lines) {
      if (!line.startsWith('data: ')) continue;
      const data = line.slice(6).trim();
      if (data === '[DONE]') return parsed;
      JSON.parse(data);
      parsed++;
    }
  }
  return parsed;
}

let streamChunks: Uint8Array[] = [];
let streamPulls: number[] | undefined;

globalThis.fetch = (async (input: RequestInfo | URL) => {
  const url = String(input);
  if (url.endsWith('/stream')) {
    return new Response(body(streamChunks, streamPulls), {
      status: 200,
      headers: { 'Content-Type': 'text/event-stream' },
    });
  }
  return new Response(JSON.stringify({ success: true, data: [], pagination: { hasMore: false } }), {
    status: 200,
    headers: { 'Content-Type': 'application/json' },
  });
}) as typeof fetch;

async function fold(chunks: Uint8Array[], pulls?: number[]): Promise<number> {
  streamChunks = chunks;
  streamPulls = pulls;
  const session = new Session({ id: 'bench', agentId: 'a' }, 'a');
  session.isCurrent = true;
  let length = 0;
  session.addCompleteListener(() => {
    length = session.messages[session.messages.length - 1].content.length;
  });
  await session.sendMessage('go');
  return length;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function timed(run: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

async function main() {
  setGatewayUrl('http://127.0.0.1:9');
  const quiet = console.info;
  console.info = () => {};
  const lines = sseLines(turnEvents());
  const netChunks = joinInto(lines, NET_CHUNK);
  const bytes = netChunks.reduce((n, c) => n + c.length, 0);

  // Warm both paths up.
  for (let i = 0; i < 2; i++) {
    await parseOnly(netChunks);
    await fold(netChunks);
  }
  const parseTimes: number[] = [];
  const foldTimes: number[] = [];
  let textLength = 0;
  for (let i = 0; i < RUNS; i++) {
    parseTimes.push(await timed(() => parseOnly(netChunks)));
    foldTimes.push(await timed(async () => (textLength = await fold(netChunks))));
  }

  // One event per read: the time between reads is the time one event took.
  const firstLast = (pulls: number[]) => {
    const first = pulls[1000] - pulls[0];
    const last = pulls[EVENTS] - pulls[EVENTS - 1000];
    return { first, last };
  };
  const foldRatios: number[] = [];
  const parseRatios: number[] = [];
  let sample = { first: 0, last: 0 };
  for (let i = 0; i < RUNS; i++) {
    const pulls: number[] = [];
    await fold(lines, pulls);
    sample = firstLast(pulls);
    foldRatios.push(sample.last / sample.first);
    const parsePulls: number[] = [];
    await parseOnly(lines, parsePulls);
    const p = firstLast(parsePulls);
    parseRatios.push(p.last / p.first);
  }
  console.info = quiet;

  // The fastest of the runs: on a busy machine the other runs measure the neighbours too.
  const parseMs = Math.min(...parseTimes);
  const foldMs = Math.min(...foldTimes);
  const ratio = foldMs / parseMs;
  const growth = median(foldRatios);
  console.log(
    `turn: ${EVENTS} events, ${GROUPS} tool groups, ${(bytes / 1e6).toFixed(2)} MB of SSE, text ${textLength} characters`,
  );
  console.log(
    `parse only: ${parseMs.toFixed(1)} ms   Session fold: ${foldMs.toFixed(1)} ms   ratio ${ratio.toFixed(2)} (target ≤ 3)`,
  );
  console.log(
    `last 1,000 / first 1,000 events (one event per read): Session ${growth.toFixed(2)} (target ≤ 1.5), parse only ${median(parseRatios).toFixed(2)}`,
  );
  const pass = ratio <= 3 && growth <= 1.5;
  console.log(pass ? 'PASS' : 'FAIL');
  process.exitCode = pass ? 0 : 1;
}

void main();
