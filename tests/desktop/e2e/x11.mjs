// X11 helpers shared by the desktop tests: waiting, the small Xlib tool, window geometry.
import { execFileSync } from 'node:child_process';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls until `fn` answers something truthy. A failing try counts as "not yet" (a window that
// is just starting to load its page can refuse one script; a window can vanish between two
// queries); the last failure is part of the time-out's message. The minute is for a machine
// busy with other builds, where a program can take that long to map its first window.
export async function until(fn, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      throw new Error(
        `timed out waiting for ${what}${last ? ` (last error: ${last.message})` : ''}`,
      );
    }
    await sleep(100);
  }
}

export function xtool(...args) {
  try {
    return execFileSync(process.env.VELMARO_XTOOL, args.map(String), { encoding: 'utf8' }).trim();
  } catch {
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
      manager = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
        encoding: 'utf8',
      }).trim();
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
  return Number(execFileSync('pgrep', ['-n', '-f', pattern], { encoding: 'utf8' }).trim());
}

export const findWindow = (pid, title) => {
  const id = xtool('find', pid, title);
  return id && id !== '0x0' ? id : null;
};

export function xwininfo(id) {
  const out = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    mapped: /Map State: IsViewable/.test(out),
  };
}
