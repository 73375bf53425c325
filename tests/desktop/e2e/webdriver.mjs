// A small WebDriver client for WebKitWebDriver driving the real program (no browser download,
// no client library: the protocol is plain HTTP+JSON on the loopback interface).
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tool, until } from './x11.mjs';

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

function childrenOf(pid) {
  try {
    return tool('pgrep', ['-P', String(pid)])
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return []; // pgrep answers 1 when there are none
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Whether the process still runs (an ended one waiting to be reaped counts as gone). */
function running(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] !== 'Z';
  } catch {
    return false;
  }
}

export class Driver {
  static async start(env) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      // The suites talk to the hidden pet and game pages before anything shows them, so those
      // load at start-up as they would once shown; a test of the default says so in `env`.
      env: { ...process.env, VELMARO_PRELOAD_HIDDEN_PAGES: '1', ...env, VELMARO_AUTOMATION: '1' },
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const d = new Driver(proc, `http://127.0.0.1:${port}`);
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(`${d.base}/status`);
        if (r.ok) return d;
      } catch {
        /* not up yet */
      }
      await sleep(100);
    }
    proc.kill();
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(proc, base) {
    this.proc = proc;
    this.base = base;
  }

  // Ends the driver and every program it started: a program the driver leaves running would
  // outlive the test and hold its connections (and so the test process) open.
  // Ends the driver and the programs it started, and waits until they and their web processes
  // are gone: a web process still writing into the program's home would make the test's clean-up
  // of that folder fail.
  async stop() {
    const programs = childrenOf(this.proc.pid);
    const helpers = programs.flatMap(childrenOf);
    const exited = new Promise((r) =>
      this.proc.exitCode !== null ? r() : this.proc.once('exit', r),
    );
    this.proc.kill();
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 10000);
    await exited;
    clearTimeout(timer);
    for (const pid of programs) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
    const end = Date.now() + 10000;
    while ([...programs, ...helpers].some(running) && Date.now() < end) await sleep(50);
  }

  // Every request is bounded, so a stuck command fails with its name instead of running into
  // the whole suite's time-out.
  async request(method, path, body) {
    const r = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(150000),
    }).catch((e) => {
      throw new Error(`WebDriver ${method} ${path}: ${e.message}`);
    });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`${j.value.error}: ${j.value.message}`);
    return j.value;
  }
}

// A failed page script says which one it was: a time-out alone does not tell what the page
// was waiting for.
const inPage = (fn) => (e) => {
  e.message += ` (in the page: ${String(fn).replace(/\s+/g, ' ').slice(0, 200)})`;
  throw e;
};

export class Session {
  static async open(driver, binary) {
    const v = await driver.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: [] },
          // A page script (a 12 MiB fetch, a flood) can take a long while on a busy machine; the
          // request above still bounds it.
          timeouts: { script: 120000 },
        },
      },
    });
    return new Session(driver, v.sessionId);
  }

  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  req(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  async element(css) {
    return Object.values(
      await this.req('POST', '/element', { using: 'css selector', value: css }),
    )[0];
  }

  async type(css, text) {
    return this.req('POST', `/element/${await this.element(css)}/value`, { text });
  }

  // Clicks the element once it can take a click, within a minute. A page still settling refuses
  // the click without making it: an element that is there but not yet laid out (an editor
  // before its first layout has no box) is "not interactable", one under something else (a
  // start-up notice fading over a form) is "intercepted", one just drawn anew is "stale"; each
  // is tried again. Past the minute the error tells where the element was and what lay on it.
  async click(css) {
    const end = Date.now() + 60000;
    for (;;) {
      try {
        return await this.req('POST', `/element/${await this.element(css)}/click`, {});
      } catch (e) {
        if (!/intercepted|not interactable|stale element/.test(e.message)) throw e;
        if (Date.now() > end) {
          const over = await this.exec((c) => {
            const el = document.querySelector(c);
            if (!el) return 'and it is gone';
            const r = el.getBoundingClientRect();
            const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
            return `${JSON.stringify(r)} in ${innerWidth}x${innerHeight}: ${at?.outerHTML.slice(0, 300)}`;
          }, css);
          throw new Error(`clicking ${css}: ${e.message} ${over}`);
        }
        await sleep(200);
      }
    }
  }

  exec(fn, ...args) {
    return this.req('POST', '/execute/sync', {
      script: `return (${fn}).apply(null, arguments)`,
      args,
    }).catch(inPage(fn));
  }

  // Runs an async function in the page; its settled value (or "REJECTED: <reason>") comes back.
  run(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((v) => done({ ok: v }), (e) => done({ rejected: typeof e === 'string' ? e : String(e) }));`;
    return this.req('POST', '/execute/async', { script, args }).catch(inPage(fn));
  }

  invoke(cmd, args) {
    return this.run((c, a) => window.__VELMARO__.core.invoke(c, a), cmd, args ?? {});
  }

  // Waits for the page bridge in every window and names each window by its label
  // (`this.windows`); ends on main.
  async nameWindows(timeoutMs = 60000) {
    const bridge = () => this.exec(() => !!window.__VELMARO__);
    await this.until(bridge, 'the page bridge', timeoutMs);
    this.windows = {};
    for (const h of await this.handles()) {
      await this.switchTo(h);
      await this.until(bridge, 'the page bridge', timeoutMs);
      this.windows[await this.exec(() => window.__VELMARO__.window.label)] = h;
    }
    await this.switchTo(this.windows.main);
    return this.windows;
  }

  // Runs `fn` in the window named `label`, then comes back to main.
  async inWindow(label, fn, ...args) {
    await this.switchTo(this.windows[label]);
    try {
      return await this.run(fn, ...args);
    } finally {
      await this.switchTo(this.windows.main);
    }
  }

  url() {
    return this.req('GET', '/url');
  }

  navigate(url) {
    return this.req('POST', '/url', { url });
  }

  handles() {
    return this.req('GET', '/window/handles');
  }

  switchTo(handle) {
    return this.req('POST', '/window', { handle });
  }

  keys(actions) {
    return this.req('POST', '/actions', { actions });
  }

  until(fn, what, timeoutMs = 60000) {
    return until(fn, what, timeoutMs);
  }

  async close() {
    try {
      await this.req('DELETE', '');
    } catch {
      /* the program may already be gone */
    }
  }
}
