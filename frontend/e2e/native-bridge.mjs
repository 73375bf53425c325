// The page bridge backed by the real command handlers: one `velmaro-call --serve` per test,
// reached from the page through an exposed function, its events forwarded to the page as they
// come. A recording `xdg-open` comes first on the harness's PATH, so nothing is opened for real.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { fakeBridgeInit } from './fake-bridge.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const CALL_MS = 300_000;
const CLOSE_MS = 30_000;

/** The harness: $VELMARO_CALL (set by CTest), else the checkout's build folder. */
export function velmaroCallPath() {
  const p = process.env.VELMARO_CALL || path.join(here, '..', '..', 'build', 'velmaro-call');
  if (!existsSync(p)) throw new Error(`velmaro-call not found at ${p} (build it first)`);
  return p;
}

/**
 * Starts the harness for the window `label` and wires it into `context` (before any page of it
 * loads). `answers`: commands the test answers itself (dialogs, window buttons).
 */
export async function nativeBridge(context, { label = 'main', answers = {}, env = {} } = {}) {
  const bin = mkdtempSync(path.join(tmpdir(), 'velmaro-bin-'));
  const opened = path.join(bin, 'opened.txt');
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  const child = spawn(velmaroCallPath(), ['--window', label, '--serve'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, ...env },
  });
  const waiting = new Map();
  const events = [];
  const pages = new Set();
  const log = [];
  let nextId = 1;
  createInterface({ input: child.stdout }).on('line', (text) => {
    let line;
    try {
      line = JSON.parse(text);
    } catch {
      return;
    }
    if ('event' in line) {
      if (line.target && line.target !== label) return;
      events.push(line);
      for (const page of pages)
        page
          .evaluate(([e, p]) => window.__fakeBridge?.emit(e, p), [line.event, line.payload])
          .catch(() => {});
      return;
    }
    const done = waiting.get(line.id);
    if (!done) return;
    waiting.delete(line.id);
    if ('error' in line) done({ error: line.error });
    else if ('bytes' in line) done({ base64: line.bytes.base64 });
    else done({ ok: line.ok });
  });
  // Commands held by the test: a call waits until the hold is released, then runs.
  const holds = new Map();
  // Every call ends: with its answer, with an error once the harness has ended without one, or
  // with an error past CALL_MS (none takes that long; one that does would otherwise hold the
  // page, and the test waiting on it, until CTest's limit).
  let ended = null;
  const send = (cmd, args) =>
    new Promise((resolve) => {
      if (ended) {
        resolve({ error: `${ended} before ${cmd} was called` });
        return;
      }
      const id = nextId++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        resolve({ error: `velmaro-call gave no answer to ${cmd} within ${CALL_MS / 1000} s` });
      }, CALL_MS);
      waiting.set(id, (answer) => {
        clearTimeout(timer);
        resolve(answer);
      });
      child.stdin.write(`${id} ${cmd} ${JSON.stringify(args ?? {})}\n`);
    });
  child.stdin.on('error', () => {}); // a harness that ended: its calls end below
  child.once('exit', (code, signal) => {
    ended = `velmaro-call ended (${signal ?? code})`;
    for (const [id, done] of waiting) {
      waiting.delete(id);
      done({ error: `${ended} without answering` });
    }
  });
  const call = async (cmd, args) => {
    log.push({ cmd, args });
    const hold = holds.get(cmd);
    if (hold) {
      hold.reached();
      await hold.opened;
    }
    return send(cmd, args);
  };
  await context.exposeFunction('__velmaroNative', call);
  await context.addInitScript(fakeBridgeInit, { label, answers, native: true });
  context.on('page', (page) => {
    pages.add(page);
    page.on('close', () => pages.delete(page));
  });
  for (const page of context.pages()) pages.add(page);
  return {
    call,
    events,
    /** Every command called so far, by the page or the test, in order. */
    log,
    /**
     * Holds the calls of `cmd` from now on: `reached` settles when the first one arrives,
     * `release()` lets every held call run and ends the hold.
     */
    hold(cmd) {
      let open = () => {};
      let reached = () => {};
      const opened = new Promise((r) => (open = r));
      const arrived = new Promise((r) => (reached = r));
      holds.set(cmd, { opened, reached });
      return {
        reached: arrived,
        release() {
          holds.delete(cmd);
          open();
        },
      };
    },
    /** What the recording xdg-open was asked to open, one line per call. */
    opened: () =>
      existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [],
    // Ends the harness: at the end of its input it waits for the answers still due, and a
    // command that never ends (a child process that waits) would keep it, so it is killed past
    // a while.
    async close() {
      child.stdin.end();
      await new Promise((r) => {
        if (child.exitCode !== null || child.signalCode !== null) return r();
        const kill = setTimeout(() => child.kill('SIGKILL'), CLOSE_MS);
        child.once('exit', () => {
          clearTimeout(kill);
          r();
        });
      });
      rmSync(bin, { recursive: true, force: true });
    },
  };
}
