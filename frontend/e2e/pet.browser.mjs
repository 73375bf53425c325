// The pet window's page in Debian's chromium with SwiftShader's WebGL and a fake page bridge:
// the committed model loads and the first greeting leaves the mouth; every skin draws; without
// WebGL the 2D picture stands in; the hover chat opens only while the pet stands in for a hidden
// main window, and shows the relayed snapshot as plain text; the menu's entries call their
// commands. With VELMARO_PET_SHOTS set, screenshots go to that folder.
import { cpSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { bridgeCalls, fakeBridgeInit } from './fake-bridge.mjs';
import {
  CHROMIUM_ARGS,
  assert,
  distDir,
  expectEqual,
  launchBrowser,
  loopbackOnly,
  poll,
  runCases,
  serveStatic,
} from './harness.mjs';

const root = mkdtempSync(path.join(tmpdir(), 'velmaro-pet-e2e-'));
cpSync(distDir(), root, { recursive: true });
const site = await serveStatic(root);
const shots = process.env.VELMARO_PET_SHOTS || '';
if (shots) mkdirSync(shots, { recursive: true });

// SwiftShader gives headless chromium a software WebGL.
const WEBGL_ARGS = [
  ...CHROMIUM_ARGS.filter((a) => a !== '--disable-gpu'),
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

// A high-density screen, as the pet's pixel ratio cap of 2 allows.
const browser3d = await launchBrowser({ args: WEBGL_ARGS, deviceScaleFactor: 2 });
const browser2d = await launchBrowser({
  args: [...CHROMIUM_ARGS, '--disable-3d-apis'],
  deviceScaleFactor: 2,
});

const BASE_ANSWERS = {
  get_pet_skin: 'light',
  is_main_window_visible: true,
  set_pet_window_bounds: null,
  show_main_window: null,
  open_game_window: null,
  set_pet_enabled: null,
  'plugin:window|is_always_on_top': true,
  'plugin:window|scale_factor': 1,
  'plugin:window|outer_position': { x: 1600, y: 700 },
};

/** The pet page as the desktop program's `pet` window (a 165 × 165 view). */
async function openPet(browser, { answers = {}, language = 'zh-CN', viewport } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport ?? { width: 165, height: 165 });
  const logs = [];
  page.on('console', (m) => logs.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => logs.push(`pageerror: ${e.message}`));
  await page.addInitScript((lang) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    localStorage.setItem('quorvel.language', lang);
  }, language);
  await page.addInitScript(fakeBridgeInit, {
    label: 'pet',
    answers: { ...BASE_ANSWERS, ...answers },
  });
  await page.goto(`${site.url}/index.html#/pet`);
  await page.waitForSelector('[data-pet-container]', { timeout: 30_000 });
  return { page, logs };
}

/** Counters of the running character (the view hangs its renderer on the canvas). */
const character = (page) =>
  page.evaluate(() => {
    const canvas = document.querySelector('.pet-body canvas');
    return canvas?.petRenderer ? { ...canvas.petRenderer.state } : null;
  });

const emitted = (calls, event) =>
  calls.filter((c) => c.cmd === 'plugin:event|emit' && c.args.event === event);

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`), omitBackground: true });
}

try {
  const guard3d = await loopbackOnly(browser3d.context);
  const guard2d = await loopbackOnly(browser2d.context);

  await runCases([
    [
      'the model loads, ready is reported and "你好呀" leaves the mouth a character at a time',
      async () => {
        const { page, logs } = await openPet(browser3d);
        await poll(
          () => page.locator('[data-pet3d="ready"]').count(),
          `3D ready (${logs.join(' | ')})`,
        );
        const atReady = await character(page);
        expectEqual(atReady.emitted, 0, 'no line before the greeting');
        // 1.5 s after ready the line starts; its 3 characters leave 0.5 s apart. On a loaded
        // machine a slow poll can miss it before a mood line follows: the page notes each line
        // (its talk length and the characters it let out) every frame.
        await page.evaluate(() => {
          const renderer = document.querySelector('.pet-body canvas').petRenderer;
          const lines = (window.__petLines = []);
          const note = () => {
            const s = renderer.state;
            const last = lines.at(-1);
            if (
              s.talkLength &&
              (!last || last.talkLength !== s.talkLength || s.emitted < last.emitted)
            )
              lines.push({ talkLength: s.talkLength, emitted: s.emitted });
            else if (last) last.emitted = Math.max(last.emitted, s.emitted);
            requestAnimationFrame(note);
          };
          note();
        });
        // "你好呀": 3 characters, a talk of 0.66 s.
        const isGreeting = (l) => Math.round(l.talkLength * 100) / 100 === 0.66 && l.emitted === 3;
        await poll(
          async () => (await page.evaluate(() => window.__petLines)).some(isGreeting),
          'the greeting spoken',
        );
        await page.waitForTimeout(300);
        await shot(page, 'pet-3d-greeting');
        const bounds = await bridgeCalls(page, 'set_pet_window_bounds');
        assert(
          bounds.some((c) => c.args.width === 165 && c.args.height === 165),
          `base window requested: ${JSON.stringify(bounds)}`,
        );
        await page.close();
      },
    ],
    [
      'every skin draws the character (light, dark, summer, cyan and an unknown name)',
      async () => {
        const { page, logs } = await openPet(browser3d);
        await poll(() => page.locator('[data-pet3d="ready"]').count(), `ready (${logs})`);
        for (const skin of ['light', 'dark', 'summer', 'cyan', 'no-such-skin']) {
          await page.evaluate((s) => window.__fakeBridge.emit('pet-skin-changed', s), skin);
          await page.waitForTimeout(400);
          // Render a frame now and read it back before the buffer is handed to the compositor.
          const pixels = await page.evaluate(() => {
            const c = document.querySelector('.pet-body canvas');
            c.petRenderer.tick(performance.now());
            const probe = document.createElement('canvas');
            probe.width = c.width;
            probe.height = c.height;
            const ctx = probe.getContext('2d');
            ctx.drawImage(c, 0, 0);
            const data = ctx.getImageData(0, 0, c.width, c.height).data;
            let opaque = 0;
            for (let i = 3; i < data.length; i += 4) if (data[i] > 200) opaque++;
            return opaque;
          });
          assert(pixels > 2000, `skin ${skin}: the character is drawn (${pixels} opaque pixels)`);
          await shot(page, `pet-skin-${skin}`);
        }
        assert(!logs.some((l) => l.startsWith('pageerror')), `no page errors: ${logs}`);
        await page.close();
      },
    ],
    [
      'without WebGL the 2D picture stands in and the warning is logged',
      async () => {
        for (const [language, alt] of [
          ['zh-CN', '桌宠'],
          ['en-US', 'Pet'],
        ]) {
          const { page, logs } = await openPet(browser2d, { language });
          await page.waitForSelector('[data-pet-2d] img', { timeout: 30_000 });
          expectEqual(await page.locator('[data-pet-2d] img').getAttribute('alt'), alt, 'alt');
          assert(
            logs.some((l) => l.includes('[Pet3D] 回退到 2D 渲染:') && l.includes('WebGL 不可用')),
            `fallback warning: ${logs.join(' | ')}`,
          );
          // Clicks still react; the menu still opens.
          await page.locator('.pet-body').click({ force: true });
          await page.locator('.pet-body').click({ button: 'right', force: true });
          await page.waitForSelector('[data-pet-menu]');
          await shot(page, `pet-2d-menu-${language}`);
          await page.close();
        }
      },
    ],
    [
      'hover opens the chat only while the pet is on top and the main window is hidden',
      async () => {
        const cases = [
          { visible: true, onTop: true, opens: false },
          { visible: false, onTop: false, opens: false },
          { visible: false, onTop: true, opens: true },
        ];
        for (const { visible, onTop, opens } of cases) {
          const { page } = await openPet(browser2d, {
            answers: {
              is_main_window_visible: visible,
              'plugin:window|is_always_on_top': onTop,
            },
          });
          await page.waitForSelector('[data-pet-2d]');
          await page.mouse.move(5, 5);
          await page.mouse.move(120, 120);
          if (opens) {
            await page.waitForSelector('[data-pet-chat]', { timeout: 10_000 });
            const calls = await bridgeCalls(page);
            assert(emitted(calls, 'pet-chat-subscribe').length > 0, 'the chat subscribed');
            assert(emitted(calls, 'pet-status-subscribe').length > 0, 'the status subscribed');
          } else {
            await page.waitForTimeout(800);
            expectEqual(
              await page.locator('[data-pet-chat]').count(),
              0,
              `chat for ${visible}/${onTop}`,
            );
          }
          await page.close();
        }
      },
    ],
    [
      'the chat relays a send, shows the snapshot as plain text and its error, and grows the window',
      async () => {
        for (const language of ['zh-CN', 'en-US']) {
          const { page } = await openPet(browser2d, {
            language,
            answers: { is_main_window_visible: false },
          });
          await page.waitForSelector('[data-pet-2d]');
          await page.mouse.move(120, 120);
          await page.waitForSelector('[data-pet-chat] input');
          // The native side would grow the window to the left and upward.
          await page.setViewportSize({ width: 445, height: 320 });
          await page.locator('[data-pet-chat] input').fill('  hi <b>there</b>  ');
          await page.keyboard.press('Enter');
          const send = await poll(async () => {
            const list = emitted(await bridgeCalls(page), 'pet-chat-send');
            return list.length ? list : null;
          }, 'pet-chat-send');
          expectEqual(send[0].args.payload, { content: 'hi <b>there</b>' }, 'sent text');
          await page.evaluate((lang) => {
            window.__fakeBridge.emit('pet-chat-update', {
              messages: [
                { id: 'u1', role: 'user', content: 'hi <b>there</b>' },
                {
                  id: 'a1',
                  role: 'assistant',
                  content: lang === 'zh-CN' ? '你好！<img src=x onerror=alert(1)>' : 'Hello!',
                },
              ],
              isLoading: true,
              plan: [
                { step: 'Read', status: 'completed' },
                { step: 'Write', status: 'in_progress' },
                { step: 'Check', status: 'pending' },
              ],
              error: lang === 'zh-CN' ? '我正在回复中，请稍等一下哦～' : "I'm still replying",
            });
          }, language);
          await page.waitForSelector('[data-pet-chat] [data-pet-typing]');
          const userText = await page.locator('[data-pet-chat] [data-role="user"]').innerText();
          expectEqual(userText, 'hi <b>there</b>', 'user text shown as text');
          expectEqual(await page.locator('[data-pet-chat] img').count(), 0, 'no HTML from a reply');
          await page.waitForSelector('[data-pet-chat] [role="alert"]');
          await page.waitForSelector('[data-pet-plan]');
          // The stop button replaces send while loading.
          const stopTitle = language === 'zh-CN' ? '停止生成' : 'Stop generating';
          await page.locator(`[data-pet-chat] button[title="${stopTitle}"]`).click();
          await poll(
            async () => emitted(await bridgeCalls(page), 'pet-chat-stop').length,
            'pet-chat-stop',
          );
          const grown = await poll(async () => {
            const list = await bridgeCalls(page, 'set_pet_window_bounds');
            return list.find((c) => c.args.width === 445);
          }, 'chat window size');
          expectEqual(grown.args.anchor, 'bottom-right', 'anchor with room above');
          await page.waitForTimeout(300);
          await shot(page, `pet-chat-${language}`);
          // The error goes after 4 s.
          await page.waitForSelector('[data-pet-chat] [role="alert"]', {
            state: 'detached',
            timeout: 15_000,
          });
          await page.close();
        }
      },
    ],
    [
      'the menu entries call their commands',
      async () => {
        const { page } = await openPet(browser2d, { viewport: { width: 240, height: 400 } });
        await page.waitForSelector('[data-pet-2d]');
        // The window's always-on-top state, as the native side keeps it.
        await page.evaluate(() => {
          let onTop = true;
          window.__fakeBridge.handle('plugin:window|is_always_on_top', () => onTop);
          window.__fakeBridge.handle('plugin:window|set_always_on_top', (a) => {
            onTop = a.value;
            return null;
          });
        });
        const open = async () => {
          await page.locator('.pet-body').click({ button: 'right', force: true });
          await page.waitForSelector('[data-pet-menu]');
        };
        await open();
        expectEqual(
          await page.locator('[data-pet-menu] [role="menuitem"]').allInnerTexts(),
          ['🏠 打开主窗口', '🎮 无聊，来一局游戏', '💕 摸摸头', '📌 取消置顶', '👋 隐藏桌宠'],
          'menu entries',
        );
        const menuSize = await poll(async () => {
          const list = await bridgeCalls(page, 'set_pet_window_bounds');
          return list.find((c) => c.args.anchor === 'bottom-center' && c.args.height > 165);
        }, 'menu window size');
        assert(menuSize.args.width >= 165, 'menu window width');
        for (const [entry, check] of [
          ['showMain', async () => (await bridgeCalls(page, 'show_main_window')).length === 1],
          [
            'playGame',
            async () => {
              const list = await bridgeCalls(page, 'open_game_window');
              return list.length === 1 && /^mode=direct&ep=http/.test(list[0].args.query);
            },
          ],
          [
            'unpin',
            async () =>
              (await bridgeCalls(page, 'plugin:window|set_always_on_top')).some(
                (c) => c.args.value === false,
              ),
          ],
          [
            'hide',
            async () =>
              (await bridgeCalls(page, 'set_pet_enabled')).some((c) => c.args.enabled === false),
          ],
        ]) {
          await open();
          await page.locator(`[data-pet-menu] [data-menu="${entry}"]`).click();
          await poll(check, `menu entry ${entry}`);
          await page.waitForSelector('[data-pet-menu]', { state: 'detached' });
        }
        // After unpinning the menu offers to pin again.
        await open();
        await page.waitForSelector('[data-pet-menu] [data-menu="pin"]');
        await shot(page, 'pet-menu-pin');
        // A press outside the menu closes it.
        await page.mouse.click(5, 395);
        await page.waitForSelector('[data-pet-menu]', { state: 'detached' });
        await page.close();
      },
    ],
  ]);
  guard3d.check();
  guard2d.check();
} finally {
  await browser3d.close();
  await browser2d.close();
  await site.close();
}
