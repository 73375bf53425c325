// Controls that tell their state truly, in chromium against the fake gateway: on the main
// window's screens, in the light and the dark theme, every enabled button that draws an icon (an
// SVG, or a lone glyph such as "↓" or "×") has contrast against what lies behind it as drawn,
// the paint's and the elements' opacity counted; the model dialog's Save, disabled while fields
// are missing, looks disabled and names them, in both languages. Nothing may leave the loopback
// interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { longSessionSeed } from './fake-gateway/seeds.mjs';
import { assert, expectEqual, poll, runCases, startSignedInSuite } from './harness.mjs';

const app = await startSignedInSuite();
const { shot } = app;

/** The least contrast a graphical part of a control needs against its background. */
const MIN_CONTRAST = 3;

const THEMES = ['light', 'dark'];

/** Each screen with what shows that it has drawn its content. */
const SCREENS = [
  ['/home', '[data-screen="home"]'],
  ['/chat?agentId=a1&sessionId=s1', '.message-row'],
  ['/model', '[data-screen="model"]'],
  ['/task', '[data-task]'],
  ['/notes', '[data-note]'],
  ['/settings', '[data-screen="settings"]'],
  ['/skills', '[data-screen="skills"]'],
  ['/skill-hub', '[data-screen="skill-hub"]'],
  ['/billing', '[data-screen="billing"]'],
  ['/search', '[data-screen="search"]'],
];

const seed = (theme) => ({
  ...longSessionSeed({ turns: 30 }),
  localSettings: { themePreference: theme },
});

const open = (hash, { theme, language = 'zh-CN' }) =>
  app.open(hash, { seed: seed(theme), language });

/**
 * The enabled icon buttons of the page whose icon has less than `min` contrast against what is
 * behind it: the nearest backgrounds up the tree composed over the page, each colour of a
 * gradient on its own, the icon's colour faded by the opacity of it and its ancestors.
 */
function lowContrastIcons(min) {
  const parse = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text ?? '');
    if (!m) return null;
    const [r, g, b, a = 1] = m[1]
      .split(/[\s,/]+/)
      .filter(Boolean)
      .map(Number);
    return { r, g, b, a };
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
    a: 1,
  });
  const luminance = ({ r, g, b }) => {
    const f = (v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const contrast = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const backdrops = (el) => {
    const layers = [];
    for (let n = el; n; n = n.parentElement) {
      const s = getComputedStyle(n);
      const stops = s.backgroundImage.includes('gradient')
        ? [...s.backgroundImage.matchAll(/rgba?\([^)]+\)/g)].map((m) => parse(m[0]))
        : [parse(s.backgroundColor)].filter((c) => c && c.a > 0);
      if (stops.length === 0) continue;
      layers.push(stops);
      if (stops.every((c) => c.a === 1)) break;
    }
    let colours = [{ r: 255, g: 255, b: 255, a: 1 }];
    for (const stops of layers.reverse())
      colours = stops.flatMap((c) => colours.map((below) => over(c, below)));
    return colours;
  };
  const fade = (el, colour) => {
    let alpha = colour.a;
    for (let n = el; n; n = n.parentElement) alpha *= Number(getComputedStyle(n).opacity);
    return { ...colour, a: alpha };
  };
  const iconColour = (button) => {
    const shape = button.querySelector('svg path, svg line, svg circle, svg rect, svg polyline');
    if (shape) {
      const s = getComputedStyle(shape);
      const stroked = s.stroke !== 'none';
      const colour = parse(stroked ? s.stroke : s.fill);
      const paint = Number(stroked ? s.strokeOpacity : s.fillOpacity);
      return { el: shape, colour: colour && { ...colour, a: colour.a * paint } };
    }
    const text = button.textContent.trim();
    if (!text || text.length > 2 || /\p{L}|\p{N}/u.test(text)) return null;
    return { el: button, colour: parse(getComputedStyle(button).color) };
  };
  const found = [];
  for (const button of document.querySelectorAll('button, [role="button"]')) {
    if (button.disabled || button.getAttribute('aria-disabled') === 'true') continue;
    if (!button.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
    // A card that is clickable as a whole is no icon button.
    if (button.textContent.trim().length > 20) continue;
    const icon = iconColour(button);
    if (!icon?.colour) continue;
    const drawn = fade(icon.el, icon.colour);
    const worst = Math.min(...backdrops(button).map((bg) => contrast(over(drawn, bg), bg)));
    if (worst < min)
      found.push({
        button:
          button.getAttribute('aria-label') ||
          button.getAttribute('title') ||
          button.textContent.trim() ||
          button.className,
        contrast: Math.round(worst * 100) / 100,
      });
  }
  return found;
}

await runCases([
  [
    'every icon button of the main screens has contrast, in the light and the dark theme',
    async () => {
      const failures = [];
      for (const theme of THEMES) {
        for (const [hash, ready] of SCREENS) {
          const { page, close } = await open(hash, { theme });
          await page.locator(ready).first().waitFor();
          await poll(
            async () =>
              (await page
                .locator('[data-testid="main-layout"]')
                .getAttribute('data-theme-mode')) === theme,
            `the ${theme} theme`,
          );
          if (hash.startsWith('/chat')) {
            // Wheeled up away from the end, the list offers its way back down.
            const list = page.locator('.message-list');
            const box = await list.boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await poll(async () => {
              await page.mouse.wheel(0, -600);
              return list.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight > 600);
            }, 'the list away from its end');
            await page.locator('.scroll-to-bottom').waitFor();
            await shot(page, `controls-chat-${theme}`);
          }
          for (const f of await page.evaluate(lowContrastIcons, MIN_CONTRAST))
            failures.push(`${theme} ${hash}: "${f.button}" ${f.contrast}:1`);
          await close();
        }
      }
      expectEqual(failures, [], 'icons below 3:1');
    },
  ],
  [
    "the model dialog's Save looks disabled and names the fields it waits for, in both languages",
    async () => {
      const zh = ['请先填写：模型 ID、模型名称、上下文总量', '请先填写：上下文总量'];
      const en = [
        'Fill in first: Model ID, Model Name, Context Window',
        'Fill in first: Context Window',
      ];
      const cases = THEMES.flatMap((theme) => [
        ['zh-CN', theme, ...zh],
        ['en-US', theme, ...en],
      ]);
      for (const [language, theme, allMissing, contextMissing] of cases) {
        const { page, close } = await open('/model', { theme, language });
        await page.getByTestId('add-model').click();
        const dialog = page.locator('.model-dialog');
        const save = dialog.getByTestId('save-model');
        const look = () =>
          save.evaluate((el) => {
            const s = getComputedStyle(el);
            return { opacity: Number(s.opacity), cursor: s.cursor };
          });
        const missing = () => dialog.getByTestId('model-missing').innerText();
        assert(await save.isDisabled(), 'Save disabled');
        const disabled = await look();
        assert(disabled.opacity <= 0.5, `a disabled Save is dimmed (opacity ${disabled.opacity})`);
        expectEqual(disabled.cursor, 'not-allowed', 'cursor over a disabled Save');
        expectEqual(await missing(), allMissing, 'what Save waits for');
        expectEqual(await save.getAttribute('title'), allMissing, 'the same on the button');
        const marked = await dialog
          .locator('input[data-missing="true"]')
          .evaluateAll((els) => els.map((el) => el.name));
        expectEqual(marked, ['modelId', 'modelName', 'maxTokensK'], 'the missing fields marked');
        await shot(page, `controls-model-missing-${theme}-${language}`);

        await dialog.locator('input[name="modelId"]').fill('gpt-x');
        expectEqual(await missing(), contextMissing, 'what is still missing');
        await dialog.locator('input[name="maxTokensK"]').fill('128');
        await poll(async () => !(await save.isDisabled()), 'Save enabled');
        expectEqual(await dialog.getByTestId('model-missing').count(), 0, 'nothing missing');
        const enabled = await look();
        expectEqual([enabled.opacity, enabled.cursor], [1, 'pointer'], 'an enabled Save');
        await close();
      }
    },
  ],
]);

await app.close();
