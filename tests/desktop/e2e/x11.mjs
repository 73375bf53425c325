// X11 helpers shared by the desktop tests: waiting, the small Xlib tool, window geometry.
import { execFileSync } from 'node:child_process';
import { basename } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// How long one X request (xwininfo, xprop, the Xlib tool) or process lookup may take. They
// answer in milliseconds; one that does not answer (a display whose server is held grabbed, a
// process table entry that cannot be read) fails the wait that asked, naming itself, instead of
// freezing the test process until CTest's limit ends it without a word.
const TOOL_MS = 30000;

// Runs a helper program and answers its output; a helper that outlives TOOL_MS is killed and
// the error says so.
export function tool(file, args) {
  try {
    return execFileSync(file, args.map(String), {
      encoding: 'utf8',
      timeout: TOOL_MS,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  } catch (e) {
    if (e.code === 'ETIMEDOUT')
      throw new Error(`${basename(file)} ${args.join(' ')} did not answer within ${TOOL_MS / 1000} s`);
    throw e;
  }
}

// A wait's try that never ends (a promise nobody settles) must not hold the wait for ever: past
// the wait's own limit a try gets this much more, then the wait fails.
const TRY_GRACE_MS = 60000;

// Polls until `fn` answers something truthy. A failing try counts as "not yet" (a window that
// is just starting to load its page can refuse one script; a window can vanish between two
// queries); the last failure is part of the time-out's message. The minute is for a machine
// busy with other builds, where a program can take that long to map its first window.
export async function until(fn, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    let timer;
    let stuck = false;
    const bound = new Promise((_, reject) => {
      const ms = Math.max(end - Date.now(), 0) + TRY_GRACE_MS;
      timer = setTimeout(() => {
        stuck = true;
        reject(new Error(`timed out waiting for ${what}: a try was still running after ${ms} ms`));
      }, ms);
    });
    try {
      const v = await Promise.race([Promise.resolve().then(fn), bound]);
      if (v) return v;
    } catch (e) {
      if (stuck) throw e;
      last = e;
    } finally {
      clearTimeout(timer);
    }
    if (Date.now() > end) {
      throw new Error(
        `timed out waiting for ${what}${last ? ` (last error: ${last.message})` : ''}`,
      );
    }
    await sleep(100);
  }
}

// The Xlib tool's answer, or null when it failed (a window not found, a request refused); a
// tool that is missing or did not answer at all is an error.
export function xtool(...args) {
  try {
    return tool(process.env.VELMARO_XTOOL, args).trim();
  } catch (e) {
    if (e.code === 'ENOENT' || /did not answer/.test(e.message)) throw e;
    return null;
  }
}

// Waits for the program to react to an X event (focus, activation), nudging its window on every
// try: under load a toolkit can leave the last event read but unhandled until more input arrives.
export const untilNudged = (id, fn, what, timeoutMs) =>
  until(
    () => {
      xtool('nudge', id);
      return fn();
    },
    what,
    timeoutMs,
  );

// Makes a window the active one and waits until it is. Under load a window manager can drop an
// activation request that arrives while it is busy, so the request is repeated until it holds.
// A time-out says what was active instead and whether a window manager runs at all.
export const activate = (id, what = 'the window active', timeoutMs) =>
  until(
    () => {
      if (xtool('active') === id) return true;
      xtool('activate', id);
      return false;
    },
    what,
    timeoutMs,
  ).catch((e) => {
    let manager = 'none';
    try {
      manager = tool('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).trim();
    } catch {
      // No window manager has set the property.
    }
    let state = 'unknown';
    try {
      state = xwininfo(id).mapped ? 'mapped' : 'not mapped';
    } catch {
      state = 'gone';
    }
    throw new Error(
      `${e.message}; active ${xtool('active')}, wanted ${id} (${state}); window manager: ${manager}`,
    );
  });

// Asks a window to close until `done` holds. Under a loaded machine a toolkit can leave a lone
// client message unread until the next input arrives, so the request is repeated every 1.5 s; a
// second request after the first took effect is harmless for every window we close. A failing
// check counts as "not yet" (`until`): while a window unmaps, the window manager destroys its
// frame, and a query that walks up to the frame can fail.
export function closeUntil(id, done, what, timeoutMs = 20000) {
  let resendAt = 0;
  return until(
    () => {
      if (Date.now() >= resendAt) {
        xtool('close', id);
        resendAt = Date.now() + 1500;
      }
      return done();
    },
    what,
    timeoutMs,
  );
}

// Minimises a window, asking again until the window manager has unmapped it.
export const minimise = (id, what = 'the window minimised') =>
  until(() => {
    if (!xwininfo(id).mapped) return true;
    xtool('iconify', id);
    return false;
  }, what);

// The newest process running `bin` itself. Other suites run the command harness (`velmaro-call`,
// whose path begins with the program's) at the same time, so the path must end the first word.
export function programPid(bin) {
  const pattern = `^${bin.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}( |$)`;
  return Number(tool('pgrep', ['-n', '-f', pattern]).trim());
}

export const xprop = (id, ...props) => tool('xprop', ['-id', id, ...props]);

export const findWindow = (pid, title) => {
  const id = xtool('find', pid, title);
  return id && id !== '0x0' ? id : null;
};

export function xwininfo(id) {
  const out = tool('xwininfo', ['-id', id]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    mapped: /Map State: IsViewable/.test(out),
  };
}
