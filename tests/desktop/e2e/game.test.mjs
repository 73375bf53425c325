// The game window of the real program against real engines under Xvfb: chess against Debian's
// stockfish (leaving stops it 200 ms later, coming back in time keeps it), Go against GNU Go
// behind the KataGo file name, and Chinese chess against fairy-stockfish's xiangqi variant
// behind the Pikafish file name with a rank-shifting adapter. The engines sit in a private
// engines folder as a download would leave them; no download address outside loopback is set.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Driver, Session } from './webdriver.mjs';
import { findWindow, sleep, tool, until, xwininfo } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');
const here = dirname(fileURLToPath(import.meta.url));
const FIXTURES = join(here, '..', '..', 'engine', 'fixtures');

// The window follows the program's language, which a fresh profile takes from the system.
const GO_TURN = ['轮到你落子（黑方）', 'Your turn (Black)'];
const XQ_TURN = ['轮到你走棋（红方）', 'Your turn (Red)'];

// The program runs without arguments: its whole command line is the binary (a prefix match would
// also find the command harness, which other suites run meanwhile).
const appPid = () =>
  Number(tool('pgrep', ['-n', '-x', '-f', BIN]).trim());

/** Pids of the program's children whose command line contains `name`. */
function children(name) {
  try {
    return tool('pgrep', ['-P', String(appPid()), '-f', name])
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

function script(path, body) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, `#!/bin/sh\n${body}\n`);
  chmodSync(path, 0o755);
}

/** The three engines, placed as their downloads would place them. */
function placeEngines(home) {
  const engines = join(home, 'Velmaro', 'engines');
  const stockfish = join(engines, 'stockfish', 'Linux', 'stockfish');
  mkdirSync(dirname(stockfish), { recursive: true });
  copyFileSync('/usr/games/stockfish', stockfish);
  chmodSync(stockfish, 0o755);

  const katago = join(engines, 'katago');
  // GNU Go answers for KataGo; its answers are kept so the test can check where they landed.
  script(
    join(katago, 'katago'),
    `exec /usr/games/gnugo --mode gtp --level 1 | tee -a "${join(home, 'gtp-out.txt')}"`,
  );
  writeFileSync(join(katago, 'kata1-b18c384nbt.bin.gz'), 'not really a network');
  copyFileSync(join(FIXTURES, 'default_gtp.cfg'), join(katago, 'default_gtp.cfg'));

  script(
    join(engines, 'pikafish', 'Linux', 'pikafish-bmi2'),
    `exec "${process.execPath}" "${join(here, 'xiangqi-adapter.mjs')}" "${join(home, 'xiangqi-out.txt')}"`,
  );
}

// Page-side helpers (they run inside the game window).
const clickAll = (selectors) => {
  for (const s of selectors) {
    const el = document.querySelector(s);
    if (!el) return `missing ${s}`;
    el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  }
  return 'ok';
};
const statusText = () => document.querySelector('[data-testid="game-status"]')?.textContent ?? '';
const attr = (selector, name) => document.querySelector(selector)?.getAttribute(name) ?? null;
const watchErrors = () => {
  if (window.__gameErrors) return;
  window.__gameErrors = [];
  const original = console.error;
  console.error = (...args) => {
    window.__gameErrors.push(args.map(String).join(' '));
    original(...args);
  };
};

describe('board games against real engines', () => {
  let driver;
  let session;
  let home;

  const inGame = (fn, ...args) => session.exec(fn, ...args);
  const click = async (...selectors) => assert.equal(await inGame(clickAll, selectors), 'ok');
  const status = () => inGame(statusText);
  // The engine lines of the page's console errors (a missing gateway adds lines of its own).
  const errors = () =>
    inGame(() => window.__gameErrors.filter((e) => /engine|stockfish|走法|引擎/i.test(e)));

  async function enter(game) {
    // From wherever the previous test left the window, as signing out does.
    await inGame(() => {
      if (!document.querySelector('[data-testid="game-lobby"]')) window.location.hash = '#/game';
    });
    await until(
      () => inGame(() => !!document.querySelector('[data-testid="game-lobby"]')),
      'lobby',
    );
    await click('[data-testid="game-lobby"] [data-game-card="' + game + '"]');
    await click('[data-mode-card="engine"]');
  }

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'velmaro-game-'));
    placeEngines(home);
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      ENGINE_DOWNLOAD_BASE_URL: 'http://127.0.0.1:9',
    });
    session = await Session.open(driver, BIN);
    await session.nameWindows();
    assert.deepEqual(await session.invoke('open_game_window'), { ok: null });
    const game = await until(() => findWindow(appPid(), '来一局游戏'), 'the game window');
    await until(() => xwininfo(game).mapped, 'game mapped');
    await session.switchTo(session.windows.game);
    await until(
      () => inGame(() => !!document.querySelector('[data-testid="game-lobby"]')),
      'lobby',
      60000,
    );
    await inGame(watchErrors);
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
  });

  test('chess against stockfish: a legal reply; leaving stops it, coming back within 200 ms keeps it', async () => {
    await enter('chess');
    await click('[data-testid="sq-e2"]', '[data-testid="sq-e4"]');
    await until(
      () =>
        inGame(
          () =>
            document.querySelectorAll('[data-testid="chess-history"] li').length === 1 &&
            document.querySelector('[data-testid="chess-history"] li').textContent.split(' ')
              .length === 2,
        ),
      'the engine reply',
      60000,
    );
    assert.deepEqual(await errors(), [], 'no engine error: the reply is the engine move');
    const [first] = children('stockfish');
    assert.ok(first, 'stockfish runs');

    // Back to the lobby and straight into chess again, within one task of the page.
    const reentered = await session.run(async () => {
      const fire = (s) =>
        document.querySelector(s).dispatchEvent(new MouseEvent('click', { bubbles: true }));
      const settle = async () => {
        for (let i = 0; i < 50; i++) await Promise.resolve();
      };
      fire('[data-game="chess"] header button:last-child');
      await settle();
      fire('[data-game-card="chess"]');
      await settle();
      fire('[data-mode-card="engine"]');
      await settle();
      return !!document.querySelector('[data-game="chess"]');
    });
    assert.deepEqual(reentered, { ok: true });
    await sleep(1500);
    assert.deepEqual(children('stockfish'), [first], 'the same stockfish keeps running');

    await click('[data-game="chess"] header button:last-child');
    await until(() => children('stockfish').length === 0, 'stockfish stopped after leaving', 20000);
    assert.ok(await inGame(() => !!document.querySelector('[data-testid="game-lobby"]')));
  });

  test('Go against GNU Go behind the KataGo name: its answer lands where its vertex says', async () => {
    await enter('go');
    await until(async () => GO_TURN.includes(await status()), 'go engine ready', 60000);
    await click('[data-testid="go-15-3"]');
    await until(
      async () =>
        GO_TURN.includes(await status()) &&
        (await inGame(() => document.querySelectorAll('[data-stone="white"]').length)) === 1,
      'the engine stone',
      60000,
    );
    // Answers carry the request's number: "=12 Q16".
    const answers = [
      ...readFileSync(join(home, 'gtp-out.txt'), 'utf8').matchAll(/^=\d* ([A-T]\d{1,2})\s*$/gm),
    ];
    assert.ok(answers.length > 0, 'GNU Go answered a vertex');
    const vertex = answers.at(-1)[1];
    const col = 'ABCDEFGHJKLMNOPQRST'.indexOf(vertex[0]);
    const row = 19 - Number(vertex.slice(1));
    assert.equal(
      await inGame(attr, `[data-testid="go-${row}-${col}"]`, 'data-stone'),
      'white',
      vertex,
    );
    assert.deepEqual(
      (await errors()).filter((e) => e.includes('go engine error')),
      [],
    );
    await click('[data-game="go"] header button:last-child');
  });

  test('Chinese chess against fairy-stockfish behind the Pikafish name: its move is played', async () => {
    await enter('chinese-chess');
    await until(async () => XQ_TURN.includes(await status()), 'xiangqi engine ready', 60000);
    await click('[data-testid="xq-7-7"]', '[data-testid="xq-7-4"]');
    await until(
      () => {
        try {
          return readFileSync(join(home, 'xiangqi-out.txt'), 'utf8').trim().length > 0;
        } catch {
          return false;
        }
      },
      'the engine move',
      60000,
    );
    const move = readFileSync(join(home, 'xiangqi-out.txt'), 'utf8').trim().split('\n')[0];
    const files = 'abcdefghi';
    const [fromRow, fromCol] = [9 - Number(move[1]), files.indexOf(move[0])];
    const [toRow, toCol] = [9 - Number(move[3]), files.indexOf(move[2])];
    await until(async () => XQ_TURN.includes(await status()), 'back to the player', 30000);
    assert.equal(
      await inGame(attr, `[data-testid="xq-${fromRow}-${fromCol}"]`, 'data-piece'),
      null,
      move,
    );
    assert.match(
      await inGame(attr, `[data-testid="xq-${toRow}-${toCol}"]`, 'data-piece'),
      /^black-/,
      move,
    );
    const problems = (await errors()).filter((e) => e.includes('chess engine error'));
    assert.deepEqual(problems, []);
  });
});

describe('the first chess game on a new machine', () => {
  let driver;
  let session;
  let home;
  let server;
  let requests = [];

  /** A body sent in `pieces` parts, `pauseMs` apart, so the page can watch the progress. */
  function dribble(res, body, pieces, pauseMs) {
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'content-length': body.length,
    });
    const size = Math.ceil(body.length / pieces);
    let at = 0;
    const next = () => {
      if (at >= body.length) return res.end();
      res.write(body.subarray(at, at + size));
      at += size;
      setTimeout(next, pauseMs);
    };
    next();
  }

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'velmaro-game-download-'));
    // The archive as the download server keeps it: the engine and some incompressible filler.
    const pack = join(home, 'pack');
    script(join(pack, 'Linux', 'stockfish'), 'exec /usr/games/stockfish');
    writeFileSync(join(pack, 'Linux', 'noise.bin'), randomBytes(400_000));
    execFileSync('/usr/bin/7zz', ['a', '-mx=0', join(home, 'stockfish.7z'), 'Linux'], {
      cwd: pack,
      stdio: 'ignore',
    });
    // The unpacking of a small archive takes a few milliseconds, and two progress events that
    // close together may be drawn as one; the served tool holds the unpacking for a moment so the
    // extracting text stands long enough to be seen. The padding keeps it above the size under
    // which a download counts as an error page.
    const tool =
      '#!/bin/sh\nif [ "$1" = x ]; then sleep 1; fi\nexec /usr/bin/7zz "$@"\n' +
      `#${' '.repeat(8192)}\n`;
    const files = {
      '/velmaro/engines/7zr': Buffer.from(tool),
      '/velmaro/engines/stockfish.7z': readFileSync(join(home, 'stockfish.7z')),
    };
    server = createServer((req, res) => {
      requests.push(req.url);
      const body = files[new URL(req.url, 'http://127.0.0.1').pathname];
      if (!body) return res.writeHead(404).end();
      dribble(res, body, 20, 150);
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      ENGINE_DOWNLOAD_BASE_URL: `http://127.0.0.1:${server.address().port}/`,
    });
    session = await Session.open(driver, BIN);
    await session.nameWindows();
    await session.switchTo(session.windows.game);
    await until(
      () => session.exec(() => !!document.querySelector('[data-testid="game-lobby"]')),
      'lobby',
      60000,
    );
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
    if (server) server.close();
  });

  test('the side panel shows the download percent and the extracting text, then the engine plays', async () => {
    // Every text the progress box shows is kept, however briefly it stood there.
    await session.exec(() => {
      window.__progressTexts = [];
      new MutationObserver(() => {
        const box = document.querySelector('[data-testid="chess-engine-progress"]');
        const text = box?.textContent;
        if (text && window.__progressTexts.at(-1) !== text) window.__progressTexts.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await session.exec(clickAll, ['[data-game-card="chess"]', '[data-mode-card="engine"]']);
    await session.exec(clickAll, ['[data-testid="sq-e2"]', '[data-testid="sq-e4"]']);
    await until(
      () =>
        session.exec(
          () =>
            document.querySelector('[data-testid="chess-history"] li')?.textContent.split(' ')
              .length === 2,
        ),
      'the engine reply after the download',
      120000,
    );
    const texts = await session.exec(() => window.__progressTexts);
    assert.ok(
      texts.some((t) => /[1-9]\d?%$/.test(t)),
      `a percent between 0 and 100: ${JSON.stringify(texts)}`,
    );
    assert.ok(
      texts.some((t) => /解压中…|Extracting…/.test(t)),
      `the extracting text: ${JSON.stringify(texts)}`,
    );
    assert.ok(requests.includes('/velmaro/engines/stockfish.7z'), requests.join(' '));
    // The finished download's box goes away.
    await until(
      () => session.exec(() => !document.querySelector('[data-testid="chess-engine-progress"]')),
      'progress box gone after "done"',
    );
  });
});
