// The message list in headless chromium against the fake gateway, on the list's test page.
// Streaming: a 60 KB answer (ten code blocks, a table) arriving as 2,000 `content` events through
// a real Session; the main thread's busy time from the send to the final paint, against one render
// of the finished message in the same page (goal ≤ 3×). Alternating runs, the median of each.
// Run: bench/run-messages.sh
import { longSessionSeed } from '../frontend/e2e/fake-gateway/seeds.mjs';
import { CHROMIUM, CHROMIUM_ARGS } from '../frontend/e2e/harness.mjs';
import { startTestPage } from '../frontend/e2e/testpage.mjs';

// playwright-core is the front end's own dependency.
const { chromium } = await import('../frontend/node_modules/playwright-core/index.mjs');

const RUNS = 5;
const EVENTS = 2000;

function answer() {
  const parts = [];
  for (let i = 0; i < 10; i++) {
    parts.push(`## Part ${i}\n\nThis part explains step ${i} of the pipeline in some detail. `.repeat(3));
    const lines = Array.from(
      { length: 40 },
      (_, k) => `  const value${k} = compute(${i}, ${k}); // keeps the ${k}th result`,
    );
    parts.push('```ts\nfunction step' + i + '() {\n' + lines.join('\n') + '\n}\n```');
  }
  const rows = Array.from({ length: 30 }, (_, r) => `| ${r} | name ${r} | ${r * 3} | ok |`);
  parts.push('| # | name | value | state |\n|---|---|---|---|\n' + rows.join('\n'));
  let text = parts.join('\n\n');
  while (text.length < 60_000) text += '\n\nClosing words on the result and what follows from it.';
  return text.slice(0, 60_000);
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const text = answer();
const size = Math.ceil(text.length / EVENTS);
const events = [];
for (let at = 0; at < text.length; at += size)
  events.push({ type: 'content', data: text.slice(at, at + size), modelName: 'm' });
events.push({ type: 'complete', status: 'success', modelName: 'm' });

const testPage = await startTestPage();
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const busy = async () =>
  (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value *
  1000;
const settle = () =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

const streamed = [];
const single = [];
for (let run = 0; run < RUNS; run++) {
  await page.goto(await testPage.pageUrl(longSessionSeed({ turns: 1 })));
  await page.waitForSelector('.message-row');
  await settle();
  await testPage.control('POST', '/__test/stream/script', { events });
  const before = await busy();
  await page.evaluate(() => window.__page.send('go'));
  await page.waitForFunction(() => !window.__page.session.isLoading);
  await page.waitForFunction(
    (n) => document.querySelectorAll('.message-list pre').length >= n,
    10,
  );
  await settle();
  streamed.push((await busy()) - before);

  // The finished message rendered once, in the same page.
  const finished = await page.evaluate(() => window.__page.session.messages.slice());
  await page.evaluate(() => window.__page.session.setMessages([]));
  await settle();
  const start = await busy();
  await page.evaluate((list) => window.__page.session.setMessages(list), finished);
  await page.waitForFunction(
    (n) => document.querySelectorAll('.message-list pre').length >= n,
    10,
  );
  await settle();
  single.push((await busy()) - start);
}

const s = median(streamed);
const r = median(single);
console.log(
  `streaming 60 KB in ${events.length - 1} events: main thread ${s.toFixed(0)} ms; ` +
    `one render of the finished message ${r.toFixed(0)} ms; ratio ${(s / r).toFixed(2)} (goal ≤ 3)`,
);
await browser.close();
await testPage.close();
