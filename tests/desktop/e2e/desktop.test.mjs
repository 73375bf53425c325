// The real program under Xvfb with openbox: its windows as the X server sees them, its log, and
// its pages driven through WebKitWebDriver with the real native commands behind them.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir, hostname } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { activate, closeUntil, findWindow, minimise, programPid, sleep, until, untilNudged, xprop, xtool, xwininfo } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
const XTOOL = process.env.VELMARO_XTOOL;
assert.ok(BIN && XTOOL, 'VELMARO_BINARY and VELMARO_XTOOL must be set');

function freshHome(name) {
  const dir = mkdtempSync(join(tmpdir(), `velmaro-${name}-`));
  return { dir, env: { LOCALAPPDATA: dir, XDG_CONFIG_HOME: join(dir, 'config') } };
}

const readLog = (dir) => {
  const p = join(dir, 'Velmaro/logs/desktop.log');
  return existsSync(p) ? readFileSync(p, 'utf8') : '';
};

// Found again on every try: before the real window exists, a toolkit's leader window carries
// the same name.
const mappedWindow = (pid, title) =>
  until(() => {
    const id = findWindow(pid, title);
    return id && xwininfo(id).mapped && id;
  }, `${title} mapped`);

const appPid = () =>
  programPid(BIN);


function startProgram(env, unset = []) {
  const all = { ...process.env, ...env };
  for (const name of unset) delete all[name];
  const child = spawn(BIN, [], { env: all, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderrText = '';
  child.stderr.on('data', (b) => (child.stderrText += b));
  child.exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  return child;
}

// Closes main and waits for the program to end; the exit status is what it answers.
async function closeAndWait(app, main) {
  let end = null;
  app.exited.then((e) => (end = e));
  await closeUntil(main, () => end !== null, 'exit after closing main');
  return end;
}

describe('start-up and the windows', () => {
  test('main is centred, visible and undecorated; pet and game exist hidden; closing main exits 0', async () => {
    const home = freshHome('windows');
    const app = startProgram(home.env);
    try {
      const main = await mappedWindow(app.pid, 'Velmaro');
      const geo = xwininfo(main);
      assert.deepEqual(
        { x: geo.x, y: geo.y, width: geo.width, height: geo.height },
        { x: 360, y: 140, width: 1200, height: 800 },
      );
      assert.match(xprop(main, '_MOTIF_WM_HINTS'), /= 0x2, 0x0,/, 'no native frame');

      const pet = await until(() => findWindow(app.pid, '桌宠'), 'the pet window');
      const game = await until(() => findWindow(app.pid, '来一局游戏'), 'the game window');
      assert.equal(xwininfo(pet).mapped, false);
      assert.equal(xwininfo(game).mapped, false);

      await until(() => readLog(home.dir).includes('Velmaro app setup complete'), 'setup line');
      const log = readLog(home.dir);
      assert.ok(
        log.indexOf('Starting Velmaro Desktop...') < log.indexOf('Velmaro app setup complete'),
        log,
      );

      assert.deepEqual(await closeAndWait(app, main), { code: 0, signal: null });
      assert.match(readLog(home.dir), /INFO \[quorvel_lib\] Main window closing, exiting app\.\.\.\n/);
    } finally {
      app.kill('SIGKILL');
    }
  });

  test('the start-up line follows the log filter', async () => {
    for (const [filter, logged] of [
      [undefined, true],
      ['warn', false],
      ['', false],
      ['info', true],
    ]) {
      const home = freshHome('filter');
      const env = { ...home.env };
      if (filter !== undefined) env.QUORVEL_LOG = filter;
      const app = startProgram(env, filter === undefined ? ['QUORVEL_LOG'] : []);
      try {
        const main = await mappedWindow(app.pid, 'Velmaro');
        assert.equal((await closeAndWait(app, main)).code, 0, `${filter}: ${app.stderrText}`);
        const log = readLog(home.dir);
        assert.equal(
          log.includes('  INFO [quorvel_lib] Starting Velmaro Desktop...\n'),
          logged,
          `${filter}: ${log}`,
        );
      } finally {
        app.kill('SIGKILL');
      }
    }
  });

  test('without a log folder the program says so on standard error and still starts', async () => {
    const home = freshHome('nolog');
    const app = startProgram({ ...home.env, LOCALAPPDATA: '' });
    try {
      const main = await mappedWindow(app.pid, 'Velmaro');
      await closeAndWait(app, main);
      assert.ok(app.stderrText.includes('[desktop-log] 无法打开日志文件: \n'), app.stderrText);
    } finally {
      app.kill('SIGKILL');
    }
  });
});

// An outside web site on the loopback interface, reached by a name that is not an address, as
// a gateway on another computer would be; it also answers WebSocket upgrades.
function startOutsideSite() {
  const server = createServer((req, res) => {
    if (req.url.startsWith('/data')) {
      res.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' });
      res.end('gateway-data');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>outside</title><p id="outside">outside page</p>');
  });
  server.on('upgrade', (req, socket) => {
    const accept = createHash('sha1')
      .update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11')
      .digest('base64');
    socket.write(
      'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    const text = Buffer.from('ws-hello');
    socket.write(Buffer.concat([Buffer.from([0x81, text.length]), text]));
    socket.on('error', () => {});
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

describe('pages through WebDriver', () => {
  let driver;
  let session;
  let home;
  let site;

  const record = () => {
    window.__got = [];
    for (const name of ['main-window-visibility', 'main-window-visibility-changed', 'e2e-all', 'e2e-one'])
      window.__VELMARO__.event.listen(name, (e) => window.__got.push([e.event, e.payload]));
    return true;
  };
  const got = () => window.__got;

  async function openSession() {
    session = await Session.open(driver, BIN);
    await session.nameWindows();
  }

  before(async () => {
    home = freshHome('webdriver');
    site = await startOutsideSite();
    driver = await Driver.start(home.env);
    await openSession();
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
    if (site) site.close();
  });

  test('invoke answers JSON, rejects with the bare error text, and receives an ArrayBuffer', async () => {
    assert.deepEqual(await session.invoke('get_log_dir'), { ok: join(home.dir, 'Velmaro/logs') });
    assert.deepEqual(await session.invoke('mkdir', {}), {
      rejected: 'invalid args `path` for command `mkdir`: command mkdir missing required key path',
    });
    assert.deepEqual(await session.invoke('no_such_command'), { rejected: 'Command no_such_command not found' });

    const file = join(home.dir, 'blob.bin');
    const bytes = randomBytes(300 * 1024);
    writeFileSync(file, bytes);
    const r = await session.run(async (path) => {
      const b = await window.__VELMARO__.core.invoke('fv_read_binary', { path });
      const digest = await crypto.subtle.digest('SHA-256', b);
      return [b instanceof ArrayBuffer, b.byteLength, Array.from(new Uint8Array(digest))];
    }, file);
    assert.deepEqual(r.ok, [true, bytes.length, Array.from(createHash('sha256').update(bytes).digest())]);
  });

  test('built-in commands outside the permissions, and native-only events, are refused', async () => {
    const call = (fn) => session.run(fn);
    assert.deepEqual(await call(() => window.__VELMARO__.window.getCurrent().setTitle('x')), {
      rejected: 'window.set_title not allowed',
    });
    assert.deepEqual(await call(() => window.__VELMARO__.window.getCurrent().setDecorations(true)), {
      rejected: 'window.set_decorations not allowed',
    });
    assert.deepEqual(await call(() => window.__VELMARO__.fs.readTextFile('/etc/hostname')), {
      rejected: 'forbidden path: /etc/hostname',
    });
    assert.deepEqual(await call(() => window.__VELMARO__.shell.execute('sh', ['-c', 'true'])), {
      rejected: 'shell.execute not allowed',
    });
    assert.deepEqual(await call(() => window.__VELMARO__.shell.open('file:///etc/passwd')), {
      rejected: 'Scoped shell IO error: the path is not allowed',
    });
    assert.deepEqual(
      await call(() => window.__VELMARO__.event.emit('notification-approval', { approved: true })),
      { rejected: 'event notification-approval may only be emitted by the application' },
    );
    assert.deepEqual(await call(() => window.__VELMARO__.event.emit('rtc://data', { peer: 1 })), {
      rejected: 'event rtc://data may only be emitted by the application',
    });
    // Peer connections belong to the main window's page alone.
    assert.deepEqual(
      await session.inWindow('game', () =>
        window.__VELMARO__.core.invoke('rtc_peer_create', { iceServers: [] }),
      ),
      { rejected: 'only the main window may open peer connections' },
    );
    assert.deepEqual(await call(() => window.__VELMARO__.app.getVersion()), { ok: '1.2.1' });
  });

  test('events reach every window, or only the one named', async () => {
    assert.deepEqual(Object.keys(session.windows).sort(), ['game', 'main', 'pet']);
    for (const label of ['main', 'pet', 'game']) await session.inWindow(label, record);

    await session.invoke('show_main_window');
    await session.run(() => window.__VELMARO__.event.emitTo('game', 'e2e-one', 7));
    await session.run(() => window.__VELMARO__.event.emit('e2e-all', { n: 1 }));
    for (const label of ['main', 'pet', 'game']) {
      const events = (await until(async () => {
        const g = (await session.inWindow(label, got)).ok;
        return g.some(([e]) => e === 'e2e-all') && g;
      }, `events in ${label}`));
      assert.ok(events.some(([e, p]) => e === 'main-window-visibility-changed' && p === true), label);
      assert.ok(events.some(([e, p]) => e === 'e2e-all' && p.n === 1), label);
      assert.equal(events.some(([e]) => e === 'e2e-one'), label === 'game', label);
    }

    // A resize of main reports visibility to the pet alone.
    await session.run(() => window.__VELMARO__.window.getCurrent().setSize({ width: 1100, height: 760 }));
    await untilNudged(findWindow(appPid(), 'Velmaro'), async () => (await session.inWindow('pet', got)).ok.some(([e]) => e === 'main-window-visibility'), 'visibility at the pet');
    assert.deepEqual(
      (await session.inWindow('pet', got)).ok.filter(([e]) => e === 'main-window-visibility').at(-1),
      ['main-window-visibility', true],
    );
    for (const label of ['main', 'game'])
      assert.ok(!(await session.inWindow(label, got)).ok.some(([e]) => e === 'main-window-visibility'), label);
  });

  test('the pet, shown, sits in the bottom-right corner, above, without a taskbar entry', async () => {
    const pid = appPid();
    await session.run(() => window.__VELMARO__.window.getByLabel('pet').show());
    const pet = await until(() => findWindow(pid, '桌宠'), 'the pet window');
    const geo = await until(() => {
      const g = xwininfo(pet);
      return g.mapped && g;
    }, 'pet mapped');
    assert.deepEqual({ x: geo.x, y: geo.y, width: geo.width, height: geo.height }, { x: 1735, y: 855, width: 165, height: 165 });
    const state = await until(() => {
      const s = xprop(pet, '_NET_WM_STATE');
      return s.includes('_NET_WM_STATE_ABOVE') && s;
    }, 'pet above');
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(xprop(pet, '_MOTIF_WM_HINTS'), /= 0x2, 0x0,/);
  });

  test('a foreign active window makes main count as hidden for the pet', async () => {
    const pid = appPid();
    const main = findWindow(pid, 'Velmaro');
    await activate(main, 'main active');
    // Recording starts before the foreign window exists: the window manager may give it the
    // focus as soon as it appears.
    await session.inWindow('pet', record);
    const foreign = spawn('xmessage', ['-name', 'foreign', 'foreign window'], { stdio: 'ignore' });
    try {
      const fx = await until(() => findWindow(0, 'xmessage') ?? findWindow(0, 'foreign'), 'xmessage');
      await activate(fx, 'the foreign window active');
      await untilNudged(main, async () => (await session.inWindow('pet', got)).ok.some(([e, p]) => e === 'main-window-visibility' && p === false), 'visibility false at the pet');
      assert.deepEqual(await session.invoke('is_main_window_visible'), { ok: false });
      await activate(main, 'main active again');
      await untilNudged(main, async () => (await session.invoke('is_main_window_visible')).ok === true, 'main in front again');
    } finally {
      foreign.kill();
    }
  });

  test('minimising main makes it count as hidden for the pet', async () => {
    const main = findWindow(appPid(), 'Velmaro');
    await activate(main, 'main active');
    await session.inWindow('pet', record);
    await minimise(main, 'main minimised');
    await untilNudged(
      main,
      async () =>
        (await session.inWindow('pet', got)).ok.some(([e, p]) => e === 'main-window-visibility' && p === false),
      'visibility false at the pet',
    );
    assert.deepEqual(await session.invoke('is_main_window_visible'), { ok: false });
    await activate(main, 'main back');
    await untilNudged(main, async () => (await session.invoke('is_main_window_visible')).ok === true, 'main shown again');
  });

  test('closing the game window only hides it', async () => {
    const pid = appPid();
    await session.run(() => window.__VELMARO__.window.getByLabel('game').show());
    const game = await until(() => findWindow(pid, '来一局游戏'), 'the game window');
    await until(() => xwininfo(game).mapped, 'game mapped');
    await closeUntil(game, () => !xwininfo(game).mapped, 'game unmapped');
    assert.deepEqual(await session.run(() => window.__VELMARO__.window.getByLabel('game').isVisible()), { ok: false });
    assert.deepEqual(await session.inWindow('game', () => window.__VELMARO__.window.label), { ok: 'game' });
  });

  test('fetch and WebSocket from the app origin reach an http gateway by name', async () => {
    const port = site.address().port;
    const host = hostname();
    const r = await session.run(async (base, wsUrl) => {
      const text = await (await fetch(`${base}/data`)).text();
      const message = await new Promise((resolve, reject) => {
        const ws = new WebSocket(wsUrl);
        ws.onmessage = (e) => resolve(e.data);
        ws.onerror = () => reject('websocket failed');
      });
      return [text, message];
    }, `http://${host}:${port}`, `ws://${host}:${port}/ws`);
    assert.deepEqual(r, { ok: ['gateway-data', 'ws-hello'] });
  });

  test('main follows an outside link, the outside page reaches no command, Alt+Left comes back', async () => {
    const outside = `http://127.0.0.1:${site.address().port}/outside.html`;
    await session.exec((u) => {
      window.location.href = u;
    }, outside);
    await until(async () => (await session.url()) === outside, 'the outside page');
    await until(() => session.exec(() => !!document.getElementById('outside')), 'outside content');
    assert.equal(await session.exec(() => typeof window.__VELMARO__), 'undefined');
    const forged = await session.run(() =>
      window.webkit.messageHandlers.velmaro.postMessage({ s: 'guess', c: 'get_log_dir', a: '{}' }),
    );
    assert.deepEqual(forged, { ok: 'Ethe command bridge refused the message' });

    // A real key press: the automation's own key input goes to the page, not through GTK.
    const main = findWindow(appPid(), 'Velmaro');
    await activate(main, 'main active');
    // A key press sent while the focus is still moving can be lost; press again until the page
    // changes (one Alt+Left more on the app's first page changes nothing).
    for (let i = 0; i < 5 && !(await session.url()).startsWith('quorvel://'); i++) {
      xtool('key', 'Left', 'alt');
      await sleep(1000);
    }
    await until(async () => (await session.url()).startsWith('quorvel://localhost/'), 'back in the app');
    await until(() => session.exec(() => !!window.__VELMARO__), 'the bridge again');
  });

  test('local storage is shared between windows and survives a restart', async () => {
    await session.exec(() => window.localStorage.setItem('velmaro.e2e', 'kept'));
    await until(
      async () => (await session.inWindow('game', () => window.localStorage.getItem('velmaro.e2e'))).ok === 'kept',
      'the value in the game window',
    );
    const pid = appPid();
    await closeUntil(findWindow(pid, 'Velmaro'), () => {
      try {
        process.kill(pid, 0);
        return false;
      } catch {
        return true;
      }
    }, 'the program to end');
    await session.close();
    await openSession();
    assert.equal(await session.exec(() => window.localStorage.getItem('velmaro.e2e')), 'kept');
  });
});
