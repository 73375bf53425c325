// The message list in headless chromium against the fake gateway, on the list's test page.
// Streaming: a 60 KB answer (ten code blocks, a table) arriving as 2,000 `content` events through
// a real Session; the main thread's busy time from the send to the final paint, against one render
// of the finished message in the same page (goal ≤ 3×). Alternating runs, the median of each.
// Long chat: 3,000 messages (40-line code blocks, tool cards) loaded page by page from the top,
// then wheel-scrolled by a fixed script, against a plain page of the same messages saved as static
// HTML with the same CSS: p95 frame interval (goal ≤ 1.25×), heap with all loaded (goal ≤ 2×), and
// the time per older page.
// Run: bench/run-messages.sh
import { CHROMIUM, CHROMIUM_ARGS } from "../frontend/e2e/harness.mjs";
import { startTestPage } from "../frontend/e2e/testpage.mjs";
import { staticCopy } from "./messages_static_copy.mjs";
import { treePss } from "./tree_memory.mjs";
import {
  LONG_TURNS,
  STREAMED_PRES,
  longSeed,
  median,
  streamEvents,
  streamSeed,
} from "./messages_workload.mjs";

// playwright-core is the front end's own dependency.
const { chromium } =
  await import("../frontend/node_modules/playwright-core/index.mjs");

const RUNS = Number(process.env.RUNS ?? 5);
const events = streamEvents();

const testPage = await startTestPage();
// Through a browser server: its process id leads to the renderer processes whose memory counts.
async function launch() {
  const server = await chromium.launchServer({
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const connected = await chromium.connect(server.wsEndpoint());
  return Object.assign(connected, {
    pid: server.process().pid,
    async shutdown() {
      await connected.close();
      await server.close();
    },
  });
}

const browser = await launch();
const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
const cdp = await page.context().newCDPSession(page);
await cdp.send("Performance.enable");
const busy = async () =>
  (await cdp.send("Performance.getMetrics")).metrics.find(
    (m) => m.name === "TaskDuration",
  ).value * 1000;
const settle = () =>
  page.evaluate(
    () =>
      new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
  );

const streamed = [];
const single = [];
for (let run = 0; run < RUNS; run++) {
  await page.goto(await testPage.pageUrl(streamSeed()));
  await page.waitForSelector(".message-row");
  await settle();
  await testPage.control("POST", "/__test/stream/script", { events });
  const before = await busy();
  await page.evaluate(() => window.__page.send("go"));
  await page.waitForFunction(() => !window.__page.session.isLoading);
  await page.waitForFunction(
    (n) => document.querySelectorAll(".message-list pre").length >= n,
    STREAMED_PRES,
  );
  await settle();
  streamed.push((await busy()) - before);

  // The finished message rendered once, in the same page.
  const finished = await page.evaluate(() =>
    window.__page.session.messages.slice(),
  );
  await page.evaluate(() => window.__page.session.setMessages([]));
  await settle();
  const start = await busy();
  await page.evaluate(
    (list) => window.__page.session.setMessages(list),
    finished,
  );
  await page.waitForFunction(
    (n) => document.querySelectorAll(".message-list pre").length >= n,
    STREAMED_PRES,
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

// ---- long chat ----
await page.goto(await testPage.pageUrl(longSeed(LONG_TURNS)));
await page.waitForSelector(".message-row");
const pageTimes = [];
for (;;) {
  const more = await page.evaluate(() => window.__page.session.hasMore);
  if (!more) break;
  const count = await page.evaluate(
    () => window.__page.session.messages.length,
  );
  const started = Date.now();
  // The user's wheel: it leaves the bottom, and the top edge asks for the older page.
  await page.mouse.move(500, 400);
  await page.mouse.wheel(0, -1_000_000);
  await page.waitForFunction(
    (n) =>
      window.__page.session.messages.length > n &&
      !window.__page.session.isLoadingMore,
    count,
    { timeout: 120_000 },
  );
  await settle();
  pageTimes.push(Date.now() - started);
}

/**
 * The memory of the page's renderer processes (proportional set size, after a collection): the
 * JS heap alone would leave out the DOM, the layout and the styles that a static page also has.
 */
async function rendererMb(target, browserPid) {
  const session = await target.context().newCDPSession(target);
  await session.send("HeapProfiler.collectGarbage");
  await session.detach();
  return treePss(browserPid, "--type=renderer").mb;
}

/** Frame intervals while the wheel moves through the list by a fixed script. */
async function wheelFrames(target, selector) {
  const box = await target.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await target.evaluate((sel) => {
    document.querySelector(sel).scrollTop = 0;
    window.__frames = [];
    const tick = (t) => {
      window.__frames.push(t);
      if (window.__framesOn) requestAnimationFrame(tick);
    };
    window.__framesOn = true;
    requestAnimationFrame(tick);
  }, selector);
  await target.mouse.move(box.x, box.y);
  for (let i = 0; i < 120; i++) {
    await target.mouse.wheel(0, 400);
    await target.waitForTimeout(16);
  }
  const frames = await target.evaluate(() => {
    window.__framesOn = false;
    return window.__frames;
  });
  const gaps = frames.slice(1).map((t, i) => t - frames[i]);
  return [...gaps].sort((a, b) => a - b)[Math.floor(gaps.length * 0.95)];
}

const loaded = await page.evaluate(() => window.__page.session.messages.length);
const appHeap = await rendererMb(page, browser.pid);
const appP95 = await wheelFrames(page, ".message-list");

// The same messages as static HTML with the page's CSS.
const html = await page.evaluate(staticCopy);
// A browser of its own, so that its renderer holds only the static page.
const plainBrowser = await launch();
const plain = await plainBrowser.newPage({
  viewport: { width: 1000, height: 800 },
});
await plain.setContent(html);
const plainHeap = await rendererMb(plain, plainBrowser.pid);
const plainP95 = await wheelFrames(plain, ".message-list");

console.log(
  `long chat, ${loaded} messages in ${pageTimes.length} older pages: ` +
    `time per older page median ${median(pageTimes)} ms, last ${pageTimes[pageTimes.length - 1]} ms; ` +
    `p95 frame interval ${appP95.toFixed(1)} ms vs static ${plainP95.toFixed(1)} ms ` +
    `(ratio ${(appP95 / plainP95).toFixed(2)}, goal ≤ 1.25); heap ${appHeap.toFixed(0)} MB vs ` +
    `static ${plainHeap.toFixed(0)} MB (renderer memory; ratio ${(appHeap / plainHeap).toFixed(2)}, goal ≤ 2)`,
);
await plainBrowser.shutdown();
await browser.shutdown();
await testPage.close();
