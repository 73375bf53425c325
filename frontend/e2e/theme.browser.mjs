// The global stylesheet in a real browser: narrow windows (the pet window is 165 px wide) get
// 16 px form fields; the toast keeps its light colours whatever the page around it.
import { distDir, expectEqual, launchBrowser, runCases, serveStatic } from './harness.mjs';

const site = await serveStatic(distDir());
const b = await launchBrowser();

async function formFieldSize(width) {
  const page = await b.context.newPage();
  await page.setViewportSize({ width, height: 400 });
  await page.goto(`${site.url}/#/pet`);
  const size = await page.evaluate(() => {
    document.body.style.fontSize = '13px';
    const input = document.createElement('input');
    document.body.appendChild(input);
    return getComputedStyle(input).fontSize;
  });
  await page.close();
  return size;
}

await runCases([
  [
    'form fields take the page font size, and 16 px in narrow windows',
    async () => {
      expectEqual(await formFieldSize(1024), '13px', 'wide window');
      expectEqual(await formFieldSize(165), '16px', 'pet-sized window');
    },
  ],
  [
    'the toast and the page reset come from the stylesheet',
    async () => {
      const page = await b.context.newPage();
      await page.goto(`${site.url}/`);
      const r = await page.evaluate(() => {
        const toast = document.createElement('div');
        toast.className = 'toast toast-error';
        document.body.appendChild(toast);
        const s = getComputedStyle(toast);
        return {
          toast: [s.position, s.top, s.backgroundColor, s.color, s.zIndex],
          bodyMargin: getComputedStyle(document.body).margin,
          overflow: getComputedStyle(document.body).overflow,
        };
      });
      expectEqual(
        r,
        {
          toast: ['fixed', '20px', 'rgb(245, 63, 63)', 'rgb(255, 255, 255)', '9999'],
          bodyMargin: '0px',
          overflow: 'hidden',
        },
        'computed styles',
      );
      await page.close();
    },
  ],
]);
await b.close();
await site.close();
