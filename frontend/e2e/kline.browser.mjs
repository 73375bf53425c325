// The K-line duel in Debian's chromium: whole games against the real decision engine (the page's
// commands go to `velmaro-call --serve`), the same game twice giving the same decisions, the
// engine's reasons in the page's language, and a language-model bot against the fake gateway's
// scripted completion answers. The page's Math.random is a constant, so every new game picks the
// same generated series and start. VELMARO_SCREENSHOTS=<dir> keeps screenshots of every state.
import { bridgeCalls } from './fake-bridge.mjs';
import {
  assert,
  expectEqual,
  loopbackOnly,
  poll,
  releaseHeld,
  runCases,
  startAppBesideFake,
} from './harness.mjs';
import { nativeBridge } from './native-bridge.mjs';

const app = await startAppBesideFake();
const { browser, control, fake, site } = app;
const bridge = await nativeBridge(browser.context, { label: 'game' });
const screenshot = (page, name) => app.shot(page, `kline-${name}`);

/**
 * The game window, signed in against a freshly reset fake gateway, in `language`, with the duel
 * open; `completions`: the scripted model answers; `whileLoading(page)` runs while the price
 * series are held back. The previous page goes first: signed out by the reset, it would sign the
 * new one out too.
 */
async function openDuel({ language, mode, completions = [], whileLoading = null }) {
  for (const p of browser.context.pages()) await p.close();
  await control('POST', '/__test/reset', {});
  await control('POST', '/__test/completions', { answers: completions });
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1080, height: 760 });
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => console.log('page error:', e.message));
  const tokens = await control('POST', '/__test/tokens/issue', { expInSec: 3600 });
  // The gateway's own setting decides the language once the window asks it.
  const put = await fetch(`${fake.url}/api/v1/settings`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${tokens.accessToken}` },
    body: JSON.stringify({ language }),
  });
  assert(put.ok, 'language setting saved');
  await page.addInitScript(
    ({ entries }) => {
      Math.random = () => 0.5;
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      localStorage.clear();
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    },
    {
      entries: {
        'quorvel:token': JSON.stringify({
          accessToken: tokens.accessToken,
          refreshToken: tokens.refreshToken,
        }),
        'quorvel.language': language,
        // The gateway the main window stored: the game window follows it, not its address.
        current_gateway_url: fake.url,
      },
    },
  );
  const query = new URLSearchParams({ mode: 'direct', ep: fake.url }).toString();
  await page.goto(`${site.url}/index.html?${query}#/game`);
  await page.waitForSelector('[data-testid="game-lobby"]', { timeout: 60_000 });
  let release = () => {};
  if (whileLoading) {
    const held = new Promise((resolve) => (release = resolve));
    await page.route(/series\.data-[^/]*\.js$/, async (route) => {
      await held;
      await route.continue();
    });
  }
  await page.click('[data-game-card="kline-battle"]');
  await page.click(`[data-mode-card="${mode}"]`);
  if (mode === 'llm') {
    await poll(() => page.locator('text=free-model').count(), 'model list');
    await page.click('text=开始对战');
  }
  if (whileLoading) {
    await page.waitForSelector('[data-testid="kline-chart-loading"]', { timeout: 60_000 });
    await whileLoading(page);
    release();
  }
  await page.waitForSelector('[data-game="kline-battle"] [data-testid="kline-chart"]', {
    timeout: 60_000,
  });
  return { page, consoleLines };
}

const text = (page, id) => page.locator(`[data-testid="${id}"]`).innerText();

/** The duel before its series have loaded: the chart says so and nothing can be pressed. */
async function loadingState(page, loadingText, shot) {
  expectEqual(await text(page, 'kline-chart-loading'), loadingText, 'loading text');
  for (const id of ['kline-buy', 'kline-hold', 'kline-sell'])
    assert(
      await page.locator(`[data-testid="${id}"]`).isDisabled(),
      `${id} disabled while loading`,
    );
  await screenshot(page, shot);
}

/** Presses `action` and waits for the round to be played; the bot's decision as shown. */
async function playRound(page, action, round) {
  await page.click(`[data-testid="kline-${action}"]`);
  await poll(
    async () => (await text(page, 'kline-round')).endsWith(` ${round}/60`),
    `round ${round}`,
  );
  await poll(
    async () => (await page.locator('[data-testid="kline-thinking"]').count()) === 0,
    'bot done',
  );
  const decision = page.locator('[data-testid="kline-decision"]');
  return {
    action: await decision.getAttribute('data-action'),
    reason: await text(page, 'kline-decision-reason'),
  };
}

/** Plays rounds from `from` to 60 with `choose(round)`; the bot's decisions. `shoot`: a
 * screenshot's name for round 12. */
async function playRounds(page, from, choose, shoot = '') {
  const decisions = [];
  for (let round = from; round <= 60; round++) {
    decisions.push(await playRound(page, choose(round), round));
    if (round === 12 && shoot) await screenshot(page, shoot);
  }
  return decisions;
}

try {
  const guard = await loopbackOnly(browser.context);

  await runCases([
    [
      'engine bot: 60 rounds end in the result panel, the same game gives the same decisions',
      async () => {
        const { page } = await openDuel({
          language: 'zh-CN',
          mode: 'engine',
          whileLoading: (p) => loadingState(p, '加载行情中…', 'loading-zh'),
        });
        expectEqual(await text(page, 'kline-mode'), '专业引擎', 'mode badge');
        expectEqual(await text(page, 'kline-round'), '回合 0/60', 'round 0');
        const code = await text(page, 'kline-code');
        assert(/^SIM\d{3}$/.test(code), `generated code: ${code}`);
        assert(
          (await page.locator('[data-testid="kline-chart-panel"]').innerText()).includes(
            '模拟行情（程序生成，非真实数据）',
          ),
          'marked as generated',
        );
        expectEqual(
          await page.locator('[data-testid="kline-chart"]').getAttribute('data-candles'),
          '30',
          '30 candles at the start',
        );
        assert(await page.locator('[data-testid="kline-sell"]').isDisabled(), 'no sell while flat');
        expectEqual(
          await page.locator('[data-testid="kline-decision"]').count(),
          0,
          'no decision yet',
        );
        await screenshot(page, 'start-zh');

        // The first game: the player buys, later sells, holds otherwise.
        const first = [await playRound(page, 'buy', 1)];
        assert((await text(page, 'kline-position-player')).startsWith('持仓 @'), 'player holds');
        assert(
          await page.locator('[data-testid="kline-buy"]').isDisabled(),
          'no buy while holding',
        );
        first.push(
          ...(await playRounds(page, 2, (r) => (r === 20 ? 'sell' : 'hold'), 'midgame-zh')),
        );
        await page.waitForSelector('[data-testid="kline-result"]');
        expectEqual(await page.locator('[data-testid="kline-buy"]').count(), 0, 'buttons gone');
        const result = await text(page, 'kline-result');
        assert(result.includes(code), 'result names the series');
        assert(result.includes('模拟行情（程序生成，非真实数据）'), 'result marked as generated');
        assert(/数据区间：2024-\d\d-\d\d ~ 2024-\d\d-\d\d/.test(result), `data range: ${result}`);
        await screenshot(page, 'result-zh');

        // The same game again, holding throughout: the bot decides exactly as before.
        await page.click('text=重新开始');
        await poll(async () => (await text(page, 'kline-round')) === '回合 0/60', 'restarted');
        expectEqual(await text(page, 'kline-code'), code, 'same series');
        const second = await playRounds(page, 1, () => 'hold');
        expectEqual(second, first, 'the same 60 decisions');
        assert(
          first.every((d) => /建议/.test(d.reason)),
          `Chinese reasons: ${first.map((d) => d.reason).join(' | ')}`,
        );
        const outcome = await page
          .locator('[data-testid="kline-result"]')
          .getAttribute('data-outcome');
        const finals = [
          await text(page, 'kline-final-player'),
          await text(page, 'kline-final-bot'),
        ];
        assert(finals[0].includes('¥10000.00'), `holding throughout keeps the cash: ${finals[0]}`);
        const heading = {
          win: '🎉 恭喜，你跑赢了机器人！',
          lose: '😢 机器人收益更高，再来一局？',
          draw: '🤝 势均力敌，平局！',
        }[outcome];
        assert(
          (await text(page, 'kline-result')).startsWith(heading),
          `result heading for ${outcome}`,
        );

        const calls = await bridgeCalls(page, 'kline_engine_decide');
        const input = calls[calls.length - 1].args.input;
        expectEqual(
          [input.candles.length, input.strength, input.lang, Object.keys(input.candles[0])],
          [60, 1, 'zh-CN', ['o', 'h', 'l', 'c', 'v']],
          'the engine input of round 60',
        );
        await page.click('text=返回大厅');
        await page.waitForSelector('[data-testid="game-lobby"]');
      },
    ],
    [
      'engine bot in English: reasons and texts follow the page language',
      async () => {
        const { page } = await openDuel({
          language: 'en-US',
          mode: 'engine',
          whileLoading: (p) => loadingState(p, 'Loading market…', 'loading-en'),
        });
        expectEqual(await text(page, 'kline-mode'), 'Pro Engine', 'mode badge');
        assert(
          (await page.locator('[data-testid="kline-chart-panel"]').innerText()).includes(
            'Simulated prices (generated, not real market data)',
          ),
          'marked as generated',
        );
        await screenshot(page, 'start-en');
        const decisions = await playRounds(
          page,
          1,
          (r) => (r === 1 ? 'buy' : r === 30 ? 'sell' : 'hold'),
          'midgame-en',
        );
        assert(
          decisions.every((d) => /suggest (BUY|SELL|HOLD)/.test(d.reason)),
          `English reasons: ${decisions.map((d) => d.reason).join(' | ')}`,
        );
        const result = await text(page, 'kline-result');
        assert(/Data range：2024-\d\d-\d\d ~ 2024-\d\d-\d\d/.test(result), `data range: ${result}`);
        assert(/\$\d+\.\d\d/.test(await text(page, 'kline-final-bot')), 'dollar sign');
        await screenshot(page, 'result-en');
        const calls = await bridgeCalls(page, 'kline_engine_decide');
        expectEqual(calls[0].args.input.lang, 'en-US', 'engine asked in English');
      },
    ],
    ...['zh-CN', 'en-US'].map((language) => [
      `model bot (${language}): a BUY answer buys, a 500 and a reply without JSON hold`,
      async () => {
        const zh = language === 'zh-CN';
        const { page, consoleLines } = await openDuel({
          language,
          mode: 'llm',
          completions: [
            'Here: {"action":"BUY","reason":"放量突破","confidence":70}',
            { status: 500, body: { success: false, error: 'model down' } },
            'I would wait and see.',
          ],
        });
        expectEqual(await text(page, 'kline-mode'), zh ? 'AI 大模型' : 'AI Model', 'mode badge');
        // The first answer waits until the thinking state has been seen.
        await control('POST', '/__test/fault', { path: '/api/v1/chat/completion', hold: true });
        await page.click('[data-testid="kline-hold"]');
        await poll(
          async () => (await text(page, 'kline-thinking')).includes(zh ? '思考中…' : 'Thinking…'),
          'thinking',
        );
        for (const id of ['kline-buy', 'kline-hold', 'kline-sell'])
          assert(
            await page.locator(`[data-testid="${id}"]`).isDisabled(),
            `${id} disabled while thinking`,
          );
        await screenshot(page, `thinking-${language}`);
        await releaseHeld(control);
        await poll(async () => (await text(page, 'kline-round')).endsWith(' 1/60'), 'round 1');
        assert(
          (await text(page, 'kline-position-bot')).startsWith(zh ? '持仓 @' : 'Holding @'),
          'the bot bought',
        );
        expectEqual(
          [
            await text(page, 'kline-decision-action'),
            await text(page, 'kline-decision-confidence'),
            await text(page, 'kline-decision-reason'),
          ],
          zh ? ['买入', '（70%）', '放量突破'] : ['Buy', '(70%)', '放量突破'],
          'decision bar',
        );
        await screenshot(page, `model-buy-${language}`);

        await playRound(page, 'hold', 2);
        expectEqual(
          await text(page, 'kline-decision-reason'),
          zh ? '大模型调用失败，保守观望' : 'LLM call failed, holding cautiously',
          'a failed request holds',
        );
        expectEqual(
          await page.locator('[data-testid="kline-decision-confidence"]').count(),
          0,
          'no confidence',
        );
        await playRound(page, 'hold', 3);
        expectEqual(
          await text(page, 'kline-decision-reason'),
          zh ? '大模型返回异常，保守观望' : 'LLM response invalid, holding cautiously',
          'an unreadable reply holds',
        );
        assert(
          consoleLines.some((l) => l.includes('[KlineBot]') && l.includes('LLM 解析失败，原文:')),
          'the unreadable reply is logged',
        );
        await screenshot(page, `model-error-${language}`);

        const requests = (await control('GET', '/__test/requests')).requests.filter(
          (r) => r.method === 'POST' && r.path.endsWith('/chat/completion'),
        );
        expectEqual(requests.length, 3, 'one request per round');
        const body = requests[0].body;
        expectEqual(
          [body.stream, body.max_tokens, body.enable_thinking, body.system_mode, body.model_id],
          [false, 200, false, true, 'sm1'],
          'request body',
        );
        const prompt = body.messages[0].content;
        assert(
          prompt.startsWith(
            zh ? '你是一名专业短线交易员' : 'You are a professional short-term trader',
          ),
          'prompt language',
        );
        assert(
          prompt.includes(zh ? '当前是第 1/60 回合。' : 'This is round 1/60.'),
          'prompt round',
        );
        assert(
          requests[1].body.messages[0].content.includes(
            zh ? '当前【持仓中】' : 'HOLDING a position',
          ),
          'the bot holds in round 2',
        );
      },
    ]),
    [
      'model bot without a usable answer holds all game: equal totals give the draw',
      async () => {
        const { page } = await openDuel({ language: 'en-US', mode: 'llm' });
        // The fake echoes the prompt back: no JSON object, so the bot holds every round.
        const decisions = await playRounds(page, 1, () => 'hold');
        assert(
          decisions.every((d) => d.reason === 'LLM response invalid, holding cautiously'),
          'every round held',
        );
        const result = page.locator('[data-testid="kline-result"]');
        expectEqual(await result.getAttribute('data-outcome'), 'draw', 'outcome');
        assert((await result.innerText()).includes("🤝 It's a Draw"), 'draw text');
        expectEqual(
          [await text(page, 'kline-final-player'), await text(page, 'kline-final-bot')],
          ['You\n$10000.00', 'Quant Bot\n$10000.00'],
          'equal final assets',
        );
        await screenshot(page, 'result-draw-en');
      },
    ],
  ]);
  guard.check();
} finally {
  await bridge.close();
  await app.close();
}
