// Start-up of the hidden windows. By default the pet and game windows have no page until they
// are first shown (a page costs a web process of its own); shown, they load the page asked for.
// Preloaded (the desktop suites' setting), they load theirs only after the main window's page
// has loaded (or, when it is slow, five seconds after start-up), so they do not slow it down.
// The pet, switched off, drops its page again after a while hidden.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { withProgram } from './program.mjs';
import { programPid } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');

/** The label of each window whose page has its bridge, by handle; a window without a page is left out. */
async function pagesByLabel(session) {
  const pages = {};
  for (const h of await session.handles()) {
    await session.switchTo(h);
    const label = await session
      .exec(() => window.__VELMARO__?.window.label ?? null)
      .catch(() => null);
    if (label) pages[label] = h;
  }
  return pages;
}

/** The main window's handle, once its page has its bridge. */
async function mainPage(session) {
  await session.until(
    () => session.exec(() => !!window.__VELMARO__).catch(() => false),
    "the main page's bridge",
  );
  return (await pagesByLabel(session)).main;
}

/** The web processes the program runs now. */
function webProcesses() {
  const pid = programPid(BIN);
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8')
    .trim()
    .split(/\s+/)
    .filter(Boolean);
  return children.filter((c) => {
    try {
      return readFileSync(`/proc/${c}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false; // ended meanwhile
    }
  }).length;
}

test('the pet and game windows load their pages when first shown, the game at the route asked for', async () => {
  await withProgram(
    BIN,
    async (session) => {
      const main = await mainPage(session);
      // Long enough for a preload (the main page has loaded; the deadline is five seconds).
      await new Promise((r) => setTimeout(r, 6000));
      assert.deepEqual(Object.keys(await pagesByLabel(session)), ['main']);
      assert.equal(webProcesses(), 1, "one web process: the main window's");

      await session.switchTo(main);
      assert.deepEqual(await session.invoke('open_game_window', { gameType: 'xiangqi' }), {
        ok: null,
      });
      assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: true }), { ok: null });
      const pages = await session.until(async () => {
        const p = await pagesByLabel(session);
        return p.game && p.pet && p;
      }, 'the game and pet pages');
      await session.switchTo(pages.game);
      await session.until(
        async () => (await session.exec(() => window.location.hash)) === '#/game/xiangqi',
        'the game page at the xiangqi route',
      );
      await session.switchTo(pages.pet);
      await session.until(
        () => session.exec(() => !!document.querySelector('#root > *')),
        'the pet page drawn',
      );
      assert.equal(webProcesses(), 3);
      await session.switchTo(main);
    },
    { VELMARO_PRELOAD_HIDDEN_PAGES: '0' },
  );
});

test('the pet switched off gives back its page and web process, and switched on shows it again', async () => {
  await withProgram(
    BIN,
    async (session) => {
      const main = await mainPage(session);
      const petDrawn = async () => {
        const pet = (await pagesByLabel(session)).pet;
        if (!pet) return false;
        await session.switchTo(pet);
        const drawn = await session
          .exec(() => !!document.querySelector('#root > *'))
          .catch(() => false);
        await session.switchTo(main);
        return drawn;
      };
      assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: true }), { ok: null });
      await session.until(petDrawn, 'the pet page drawn');
      assert.equal(webProcesses(), 2);
      // A terminal the pet page opened belongs to that page.
      await session.switchTo((await pagesByLabel(session)).pet);
      const terminal = (
        await session.invoke('fv_pty_spawn', { shell: 'sh', cols: 80, rows: 24, output: 'take' })
      ).ok;
      assert.ok(terminal);
      await session.switchTo(main);

      assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: false }), { ok: null });
      // Ten seconds hidden, then the page goes with its process, and its terminal with it.
      await session.until(() => webProcesses() === 1, "the pet's web process ended", 40000);
      assert.deepEqual(Object.keys(await pagesByLabel(session)), ['main']);
      await session.switchTo(main);
      await session.until(
        async () => !(await session.invoke('fv_pty_list')).ok.some((s) => s.id === terminal),
        "the pet page's terminal ended",
      );

      assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: true }), { ok: null });
      await session.until(petDrawn, 'the pet page drawn again');
      assert.equal(webProcesses(), 2);
    },
    { VELMARO_PRELOAD_HIDDEN_PAGES: '0' },
  );
});

test('preloaded, pet and game start loading after the main page has loaded', async () => {
  let launched;
  const pages = await withProgram(BIN, async (session, home) => {
    // The program's first log line: the hidden pages' deadline counts from after it.
    const log = readFileSync(join(home, 'Velmaro/logs/desktop.log'), 'utf8');
    const stamp = /^(\S+) (\S+) +INFO \[quorvel_lib\] Starting Velmaro Desktop/m.exec(log);
    assert.ok(stamp, log);
    launched = Date.parse(`${stamp[1]}T${stamp[2]}`); // the log's local time
    const pages = {};
    for (const h of await session.handles()) {
      await session.switchTo(h);
      // A page asked while it starts loading answers with an error: ask again.
      await session.until(
        () => session.exec(() => !!window.__VELMARO__).catch(() => false),
        'the page bridge',
      );
      const [label, start, loaded] = await session.exec(() => [
        window.__VELMARO__.window.label,
        performance.timeOrigin,
        performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd,
      ]);
      pages[label] = { start, loaded };
    }
    return pages;
  });
  assert.deepEqual(Object.keys(pages).sort(), ['game', 'main', 'pet']);
  // A few milliseconds between the log's clock and the pages' own.
  const earliest = Math.min(pages.main.loaded, launched + 5000) - 50;
  for (const label of ['pet', 'game'])
    assert.ok(
      pages[label].start >= earliest,
      `${label}: launched ${launched}, ${JSON.stringify(pages)}`,
    );
});
