// The language choice in a real browser: from the system language on the first start, from the
// stored choice afterwards, and shared by every page of one profile (as by the program's windows).
import { distDir, expectEqual, launchBrowser, runCases, serveStatic } from './harness.mjs';

const KEY = 'quorvel.language';
const site = await serveStatic(distDir());

async function pageLanguage(page) {
  return page.evaluate(
    (key) => ({
      stored: window.localStorage.getItem(key),
      lang: document.documentElement.lang,
    }),
    KEY,
  );
}

// The entry bundle is a module script, which runs (and sets up the translations) before the
// document's load event; the boot page alone sets the document's language too, so the language
// attribute by itself would prove nothing.
function bundleRan(page) {
  return page.waitForLoadState('load');
}

async function open(context) {
  const page = await context.newPage();
  await page.goto(`${site.url}/`);
  await bundleRan(page);
  return page;
}

async function withBrowser(locale, fn) {
  const b = await launchBrowser({ locale });
  try {
    await fn(b.context);
  } finally {
    await b.close();
  }
}

await runCases([
  [
    'a French system gets English, and the choice is stored',
    () =>
      withBrowser('fr-FR', async (context) => {
        const page = await open(context);
        expectEqual(await page.evaluate(() => navigator.language), 'fr-FR', 'navigator.language');
        expectEqual(await pageLanguage(page), { stored: 'en-US', lang: 'en-US' }, 'language');
      }),
  ],
  [
    'a Traditional Chinese system gets Chinese',
    () =>
      withBrowser('zh-TW', async (context) => {
        const page = await open(context);
        expectEqual(await pageLanguage(page), { stored: 'zh-CN', lang: 'zh-CN' }, 'language');
      }),
  ],
  [
    'the stored choice wins over the system language',
    () =>
      withBrowser('zh-CN', async (context) => {
        const page = await open(context);
        expectEqual((await pageLanguage(page)).stored, 'zh-CN', 'first start');
        await page.evaluate((key) => window.localStorage.setItem(key, 'en-US'), KEY);
        await page.reload();
        await bundleRan(page);
        expectEqual(await pageLanguage(page), { stored: 'en-US', lang: 'en-US' }, 'after reload');
        // The boot page read the same choice before the bundle ran.
        expectEqual(
          await page.evaluate(() => document.documentElement.getAttribute('data-boot-lang')),
          'en',
          'boot page language',
        );
      }),
  ],
  [
    'two pages of one profile switch language together',
    () =>
      withBrowser('zh-CN', async (context) => {
        const main = await open(context);
        const pet = await context.newPage();
        await pet.goto(`${site.url}/#/pet`);
        await bundleRan(pet);
        expectEqual(await pageLanguage(pet), { stored: 'zh-CN', lang: 'zh-CN' }, 'pet page');
        // What choosing English in one window does: store the choice and switch that page.
        await main.evaluate((key) => window.localStorage.setItem(key, 'en-US'), KEY);
        // The other page hears of it through a storage event, late on a busy machine.
        await pet.waitForFunction(() => document.documentElement.lang === 'en-US', null, {
          timeout: 30_000,
        });
        await main.evaluate((key) => window.localStorage.setItem(key, 'zh-CN'), KEY);
        await pet.waitForFunction(() => document.documentElement.lang === 'zh-CN', null, {
          timeout: 30_000,
        });
      }),
  ],
]);
await site.close();
