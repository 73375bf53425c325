// The game window in Debian's chromium: the lobby and the model panel against the fake gateway,
// a language-model game of Chinese chess with scripted completion answers, the engine overlay
// and slow-start text under a controlled clock, engine games through the test bridge, a late
// engine answer after a restart, and the sign-out's "#/game" back to the lobby. Only loopback
// addresses are ever reached. VELMARO_SCREENSHOTS=<dir> keeps screenshots of the screens.
import { bridgeCalls, fakeBridgeInit } from './fake-bridge.mjs';
import {
  assert,
  expectEqual,
  loopbackOnly,
  poll,
  runCases,
  startAppBesideFake,
} from './harness.mjs';

const app = await startAppBesideFake();
const { browser, control, fake, site } = app;
const screenshot = app.shot;

/**
 * The game window signed in, opened as the pet's menu opens it (`mode`/`ep` in the address), on
 * the gateway and token pair the main window stored. Options: `language`, `clock` (install the
 * page clock), `ep` (the address's gateway), `web` (no page bridge: the web form).
 */
async function openGame(options = {}) {
  for (const p of browser.context.pages()) await p.close();
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 960, height: 720 });
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => console.log('page error:', e.message));
  // Requests to any origin but the site and the stored gateway: the window must never ask a
  // default gateway, nor the one its address names.
  const strays = [];
  const known = new Set([new URL(site.url).origin, new URL(fake.url).origin]);
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.protocol.startsWith('http') && !known.has(url.origin)) strays.push(r.url());
  });
  const installedAt = Date.parse('2026-03-01T08:00:00Z');
  if (options.clock) await page.clock.install({ time: installedAt });
  const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
  // The gateway's own setting decides the language once the window asks it.
  const language = options.language ?? 'zh-CN';
  const put = await fetch(`${fake.url}/api/v1/settings`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${tokens.accessToken}` },
    body: JSON.stringify({ language }),
  });
  assert(put.ok, 'language setting saved');
  const storage = {
    'quorvel:token': JSON.stringify({
      accessToken: tokens.accessToken,
      refreshToken: tokens.refreshToken,
    }),
    'quorvel.language': language,
    current_gateway_url: fake.url,
  };
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  if (!options.web) await page.addInitScript(fakeBridgeInit, { label: 'game', answers: {} });
  const query = new URLSearchParams({ mode: 'direct', ep: options.ep ?? fake.url }).toString();
  await page.goto(`${site.url}/index.html?${query}#/game`);
  await page.waitForSelector('[data-testid="game-lobby"]', { timeout: 30_000 });
  // From here on the page's time moves only when a case runs the clock.
  if (options.clock) await page.clock.pauseAt(installedAt + 10 * 60_000);
  return { page, consoleLines, strays };
}

const text = (page, selector) => page.locator(selector).innerText();
const status = (page) => text(page, '[data-testid="game-status"]');
const pieceAt = (page, id) => page.locator(`[data-testid="${id}"]`).getAttribute('data-piece');
const stoneAt = (page, id) => page.locator(`[data-testid="${id}"]`).getAttribute('data-stone');

async function chooseGame(page, game, mode) {
  await page.click(`[data-game-card="${game}"]`);
  await page.click(`[data-mode-card="${mode}"]`);
}

const completionRequests = async () =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.method === 'POST' && r.path.endsWith('/chat/completion'),
  );

try {
  const guard = await loopbackOnly(browser.context);

  await runCases([
    [
      'lobby → mode choice → model panel; a failing custom list counts as empty',
      async () => {
        await control('POST', '/__test/reset', {});
        await control('POST', '/__test/fault', { path: '/api/v1/models', status: 500 });
        const { page, strays } = await openGame();
        const cards = await page
          .locator('[data-game-card]')
          .evaluateAll((els) => els.map((e) => e.getAttribute('data-game-card')));
        expectEqual(cards, ['chinese-chess', 'go', 'kline-battle', 'chess'], 'card order');
        assert((await text(page, 'h1')) === '🎮 休闲一局', 'lobby title');
        await screenshot(page, 'lobby-zh');
        await chooseGame(page, 'go', 'llm');
        const panel = page.locator('[data-testid="llm-panel"]');
        await poll(async () => (await panel.innerText()).includes('free-model'), 'system list');
        assert(
          (await page.locator('[role="option"][aria-selected="true"]').innerText()) ===
            'free-model',
          'first system model preselected',
        );
        await screenshot(page, 'llm-panel-zh');
        await page.click('text=自定义模式');
        await poll(
          async () => (await panel.innerText()).includes('暂无自定义模型，请先在主窗口设置中添加'),
          'empty custom list text',
        );
        assert(await page.locator('text=开始对战').isDisabled(), 'start disabled without a model');
        await page.click('text=← 返回');
        await page.waitForSelector('[data-testid="game-lobby"]');
        expectEqual(strays, [], 'requests to a gateway the window was not opened for');
      },
    ],
    [
      'a gateway in the address moves nothing: the stored one keeps the connection and the tokens',
      async () => {
        // The relay listener stands for any other server a link could name.
        const other = fake.relayUrl;
        for (const web of [true, false]) {
          await control('POST', '/__test/reset', {});
          const { page } = await openGame({ web, ep: other });
          const form = web ? 'web form' : 'desktop';
          await poll(
            async () =>
              (await control('GET', '/__test/requests')).requests.some((r) =>
                r.path.endsWith('/auth/isAuth'),
              ),
            `the sign-in check (${form})`,
          );
          expectEqual(
            await page.evaluate(() => ({
              url: localStorage.getItem('current_gateway_url'),
              mode: localStorage.getItem('connection_mode'),
            })),
            { url: fake.url, mode: null },
            `the stored connection (${form})`,
          );
          // Neither token of the pair (the refresh included) went there.
          const reached = (await control('GET', '/__test/requests')).requests.filter(
            (r) => r.server === 'relay',
          );
          expectEqual(
            reached.map((r) => `${r.method} ${r.path} ${r.headers.authorization ?? ''}`),
            [],
            `requests to the address's server (${form})`,
          );
          await chooseGame(page, 'go', 'llm');
          await poll(() => page.locator('text=free-model').count(), 'the stored gateway answers');
        }
      },
    ],
    [
      'the window asks the main window for the connection and re-checks the sign-in on the answer',
      async () => {
        await control('POST', '/__test/reset', {});
        const { page, consoleLines } = await openGame();
        await poll(
          async () =>
            (await bridgeCalls(page, 'plugin:event|emit')).some(
              (c) => c.args.event === 'game-config-request',
            ),
          'game-config-request sent',
        );
        await control('DELETE', '/__test/requests');
        const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
        await page.evaluate((payload) => window.__fakeBridge.emit('game-config-sync', payload), {
          mode: 'direct',
          httpBase: fake.url,
          token: { accessToken: tokens.accessToken, refreshToken: tokens.refreshToken },
        });
        await poll(
          async () =>
            (await control('GET', '/__test/requests')).requests.some((r) =>
              r.path.endsWith('/auth/isAuth'),
            ),
          'sign-in re-checked',
        );
        assert(
          consoleLines.some((l) => l.includes('游戏窗口配置已同步:')),
          'the applied configuration is logged',
        );
        // The synced pair is the one in use: the re-check (or the refresh before it) carries it.
        const after = (await control('GET', '/__test/requests')).requests;
        assert(
          after.some(
            (r) =>
              r.headers.authorization === `Bearer ${tokens.accessToken}` ||
              r.body?.refreshToken === tokens.refreshToken,
          ),
          'the synced tokens are used',
        );
      },
    ],
    [
      'a language-model game of Chinese chess: a legal JSON move is played, an illegal one and a 500 fall back',
      async () => {
        await control('POST', '/__test/reset', {});
        await control('POST', '/__test/completions', {
          answers: [
            '```json\n{"move":"h2e2"}\n```',
            '{"move":"a0a5"}',
            { status: 500, body: { success: false, error: 'model down' } },
          ],
        });
        const { page, consoleLines } = await openGame();
        await chooseGame(page, 'chinese-chess', 'llm');
        await poll(() => page.locator('text=free-model').count(), 'model list');
        await page.click('text=开始对战');
        await page.waitForSelector('[data-game="chinese-chess"]');
        assert((await status(page)) === '轮到你走棋（红方）', 'player first');
        await screenshot(page, 'xiangqi-zh');

        const blackPieces = () =>
          page
            .locator('[data-piece^="black-"]')
            .evaluateAll((els) => els.map((e) => e.getAttribute('data-testid')).join(','));
        // Red cannon h2e2; the model answers with the mirrored black cannon move.
        await page.click('[data-testid="xq-7-7"]');
        await page.click('[data-testid="xq-7-4"]');
        await poll(
          async () => (await pieceAt(page, 'xq-2-4')) === 'black-cannon',
          'model move played',
        );
        assert((await pieceAt(page, 'xq-2-7')) === null, 'the cannon left h7');
        await poll(async () => (await status(page)) === '轮到你走棋（红方）', 'back to the player');

        // An illegal answer: the local player moves instead.
        let before = await blackPieces();
        await page.click('[data-testid="xq-6-0"]');
        await page.click('[data-testid="xq-5-0"]');
        await poll(
          async () => (await blackPieces()) !== before,
          'fallback after an illegal answer',
        );
        await poll(async () => (await status(page)) === '轮到你走棋（红方）', 'player again');

        // A failing request: the local player moves again.
        before = await blackPieces();
        await page.click('[data-testid="xq-6-8"]');
        await page.click('[data-testid="xq-5-8"]');
        await poll(async () => (await blackPieces()) !== before, 'fallback after a 500');

        const requests = await completionRequests();
        expectEqual(requests.length, 3, 'one completion request per bot move');
        const body = requests[0].body;
        expectEqual(
          [body.stream, body.max_tokens, body.enable_thinking, body.system_mode, body.model_id],
          [false, 256, false, true, 'sm1'],
          'request body',
        );
        assert(body.messages[0].content.startsWith('你是中国象棋大师。'), 'the prompt');
        assert(
          consoleLines.some(
            (l) => l.includes('[LLMPlayer]') && l.includes('LLM chess unparseable'),
          ),
          'the unparseable answer is logged',
        );
        assert(
          consoleLines.some((l) => l.includes('[LLMPlayer]') && l.includes('调用大模型失败')),
          'the failed request is logged',
        );
      },
    ],
    [
      'engine overlay: percent, extracting, gone 1500 ms after "done"; slow-start text after 30 s; a KataGo answer is played',
      async () => {
        await control('POST', '/__test/reset', {});
        const { page } = await openGame({ clock: true });
        await page.evaluate(() => {
          window.__startEngine = null;
          window.__fakeBridge.handle(
            'engine_start',
            () => new Promise((resolve) => (window.__startEngine = resolve)),
          );
          // The engine takes a second to answer, longer than the bot's delay.
          window.__fakeBridge.handle(
            'engine_go_move',
            () => new Promise((resolve) => setTimeout(() => resolve('Q16'), 1000)),
          );
        });
        await chooseGame(page, 'go', 'engine');
        await page.waitForSelector('[data-game="go"]');
        assert((await status(page)) === '引擎启动中…', 'starting text');
        const emit = (payload) =>
          page.evaluate((p) => window.__fakeBridge.emit('engine-download-progress', p), payload);
        const overlay = page.locator('[data-testid="engine-overlay"]');
        await emit({
          engine: 'katago',
          phase: 'downloading',
          percent: 42.4,
          downloaded: 1,
          total: 2,
        });
        await poll(() => overlay.isVisible(), 'overlay');
        const overlayText = await overlay.innerText();
        assert(overlayText.includes('引擎下载中 KataGo'), `overlay title: ${overlayText}`);
        assert(overlayText.includes('首次使用需下载引擎，请稍候'), 'first download hint');
        assert(overlayText.includes('42%'), 'percent');
        await screenshot(page, 'go-overlay-zh');
        await emit({
          engine: 'katago',
          phase: 'extracting',
          percent: 100,
          downloaded: 2,
          total: 2,
        });
        await poll(
          async () =>
            (await text(page, '[data-testid="engine-overlay-label"]')) === '正在解压引擎文件…',
          'extracting label',
        );
        await emit({ engine: 'katago', phase: 'done', percent: 100, downloaded: 2, total: 2 });
        await page.clock.runFor(1400);
        assert(await overlay.isVisible(), 'overlay kept before 1500 ms');
        await page.clock.runFor(100);
        await poll(async () => !(await overlay.isVisible()), 'overlay gone 1500 ms after done');
        assert((await status(page)) === '引擎启动中…', 'still starting');
        await page.clock.runFor(30_000);
        await poll(
          async () => (await status(page)) === '引擎启动有点慢，请耐心等待…',
          'slow start',
        );
        await page.evaluate(() => window.__startEngine(null));
        await poll(async () => (await status(page)) === '轮到你落子（黑方）', 'player may move');

        await page.click('[data-testid="go-15-3"]');
        await page.clock.runFor(800);
        await poll(async () => (await bridgeCalls(page, 'engine_go_move')).length === 1, 'asked');
        await page.clock.runFor(1000);
        await poll(
          async () => (await stoneAt(page, 'go-3-15')) === 'white',
          'Q16 at row 3, column 15',
        );
        const moves = await bridgeCalls(page, 'engine_go_move');
        expectEqual(
          moves[0].args,
          { sessionId: 'go-engine', color: 'white', moves: ['B D4'] },
          'go move request',
        );
        expectEqual((await bridgeCalls(page, 'engine_start')).length, 1, 'one start');
        // One request per bot turn, however often the view draws meanwhile.
        await page.clock.runFor(3000);
        expectEqual((await bridgeCalls(page, 'engine_go_move')).length, 1, 'one move request');
        await poll(
          async () => (await text(page, '[data-testid="go-move-count"]')) === '第 2 手',
          'move count',
        );
      },
    ],
    [
      'an engine answer that arrives after a restart is not played on the new board',
      async () => {
        const { page } = await openGame({ clock: true });
        await page.evaluate(() => {
          window.__fakeBridge.handle('engine_start', () => null);
          window.__fakeBridge.handle(
            'engine_go_move',
            () => new Promise((resolve) => (window.__answerGo = resolve)),
          );
        });
        await chooseGame(page, 'go', 'engine');
        await poll(async () => (await status(page)) === '轮到你落子（黑方）', 'ready');
        await page.click('[data-testid="go-15-3"]');
        await page.clock.runFor(800);
        await poll(
          () => page.evaluate(() => typeof window.__answerGo === 'function'),
          'request sent',
        );
        await page.click('text=重新开始');
        await page.evaluate(() => window.__answerGo('Q16'));
        await page.clock.runFor(2000);
        assert((await stoneAt(page, 'go-3-15')) === null, 'late answer dropped');
        assert((await stoneAt(page, 'go-15-3')) === null, 'fresh board');
        assert((await status(page)) === '轮到你落子（黑方）', 'the player moves first again');
      },
    ],
    [
      'chess against the engine in English; leaving stops Stockfish 200 ms later; "#/game" returns to the lobby',
      async () => {
        const { page } = await openGame({ clock: true, language: 'en-US' });
        assert((await text(page, 'h1')) === '🎮 Casual Games', 'English lobby');
        await screenshot(page, 'lobby-en');
        await page.evaluate(() => {
          window.__fakeBridge.handle('engine_start', () => null);
          window.__fakeBridge.handle('engine_chess_move', () => 'e7e5');
          window.__fakeBridge.handle('engine_stop', () => null);
        });
        await chooseGame(page, 'chess', 'engine');
        await page.waitForSelector('[data-game="chess"]');
        await page.click('[data-testid="sq-e2"]');
        await page.click('[data-testid="sq-e4"]');
        await page.clock.runFor(10);
        await poll(async () => (await pieceAt(page, 'sq-e5')) === 'bp', 'engine reply played');
        await poll(
          async () => (await text(page, '[data-testid="chess-history"]')) === 'e4 e5',
          'history',
        );
        assert((await status(page)) === 'Your turn (White)', 'status');
        await page.clock.runFor(1000);
        expectEqual((await bridgeCalls(page, 'engine_chess_move')).length, 1, 'one move request');
        await screenshot(page, 'chess-en');
        expectEqual(
          (await bridgeCalls(page, 'engine_chess_move'))[0].args,
          { sessionId: 'stockfish-engine', moves: ['e2e4'], movetimeMs: 1500 },
          'chess move request',
        );
        await page.click('text=Back to Lobby');
        await page.waitForSelector('[data-testid="game-lobby"]');
        await page.clock.runFor(199);
        expectEqual((await bridgeCalls(page, 'engine_stop')).length, 0, 'no stop before 200 ms');
        await page.clock.runFor(1);
        await poll(async () => (await bridgeCalls(page, 'engine_stop')).length === 1, 'stop');
        expectEqual(
          (await bridgeCalls(page, 'engine_stop'))[0].args,
          { sessionId: 'stockfish-engine' },
          'stop request',
        );

        // Signing out sets "#/game" in the window: an open game goes back to the lobby.
        await chooseGame(page, 'chinese-chess', 'engine');
        await page.waitForSelector('[data-game="chinese-chess"]');
        await screenshot(page, 'xiangqi-en');
        await page.evaluate(() => (window.location.hash = '#/game'));
        await page.waitForSelector('[data-testid="game-lobby"]');
      },
    ],
  ]);
  guard.check();
} finally {
  await app.close();
}
