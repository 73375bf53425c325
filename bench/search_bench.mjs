// The message search in headless chromium against the fake gateway (loopback): 20 agents × 25
// sessions × 20 messages, the term in one session of ten. Measured from the end of the debounce
// (the search's first request) to the final results on screen, against a plain loop in the same
// page that sends the same 521 requests one after another with `fetch` and the same headers
// (goal ≤ 1.15×); the longest main-thread task during the search is reported. Alternating runs,
// the median of each.
// Run: bench/run-search.sh
import { searchSeed } from "../frontend/e2e/fake-gateway/seeds.mjs";
import {
  CHROMIUM,
  CHROMIUM_ARGS,
  startAppWithFake,
} from "../frontend/e2e/harness.mjs";

// playwright-core is the front end's own dependency.
const { chromium } =
  await import("../frontend/node_modules/playwright-core/index.mjs");

const RUNS = Number(process.env.RUNS ?? 5);
const TERM = "needle";
const SEED = searchSeed({
  agents: 20,
  sessions: 25,
  messages: 20,
  term: TERM,
  every: 10,
});
const EXPECTED = SEED.sessions.length / 10;

const median = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const app = await startAppWithFake();
await app.control("POST", "/__test/reset", {
  seed: { ...SEED, settings: { language: "en-US", userName: "Bench" } },
});
const t = await app.control("POST", "/__test/tokens/issue", {
  expInSec: 48 * 3600,
});
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: CHROMIUM_ARGS,
});
const context = await browser.newContext({
  viewport: { width: 1100, height: 800 },
});
await context.addInitScript(
  ({ token, appOrigin }) => {
    if (location.origin !== appOrigin) return;
    if (!sessionStorage.getItem("__seeded")) {
      localStorage.setItem("quorvel.language", "en-US");
      localStorage.setItem("quorvel:token", token);
      sessionStorage.setItem("__seeded", "1");
    }
    // The first request of a search marks the end of its debounce; the long tasks are kept.
    const bench = (window.__bench = { firstRequest: 0, longTasks: [] });
    const plainFetch = window.fetch.bind(window);
    window.fetch = (input, init) => {
      if (!bench.firstRequest && String(input).includes("/agent/list"))
        bench.firstRequest = performance.now();
      return plainFetch(input, init);
    };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        bench.longTasks.push({
          start: entry.startTime,
          duration: entry.duration,
        });
    }).observe({ type: "longtask", buffered: true });
  },
  {
    token: JSON.stringify({
      accessToken: t.accessToken,
      refreshToken: t.refreshToken,
    }),
    appOrigin: app.site.url,
  },
);
const page = await context.newPage();
await page.goto(`${app.site.url}/#/search`);
const input = page.locator('[data-testid="search-input"]');
await input.waitFor({ timeout: 60_000 });

/** One search through the page: ms from its first request to the results, and its longest task. */
async function screenSearch() {
  await input.fill("");
  await page.locator('[data-testid="search-hint"]').waitFor();
  // Watched by a mutation observer, not by polling, so that the watch costs the page nothing
  // between changes. The results count only after this search's progress showed (the previous
  // results stay on screen until the new search starts).
  const finished = page.evaluate(
    (expected) =>
      new Promise((resolve) => {
        const bench = window.__bench;
        bench.firstRequest = 0;
        bench.longTasks = [];
        let sawProgress = false;
        const root = document.querySelector('[data-screen="search"]');
        const observer = new MutationObserver(() => {
          if (root.querySelector('[data-testid="search-progress"]'))
            sawProgress = true;
          const list = root.querySelector('[data-testid="search-results"]');
          if (!sawProgress || !list || list.children.length !== expected)
            return;
          const end = performance.now();
          observer.disconnect();
          const during = bench.longTasks.filter(
            (task) => task.start + task.duration >= bench.firstRequest,
          );
          resolve({
            ms: end - bench.firstRequest,
            longest: during.reduce(
              (max, task) => Math.max(max, task.duration),
              0,
            ),
          });
        });
        observer.observe(root, { childList: true, subtree: true });
      }),
    EXPECTED,
  );
  await input.fill(TERM);
  return finished;
}

/** The same requests, one after another, with plain `fetch` and the same headers. */
function plainLoop() {
  return page.evaluate(
    async ({ base, term }) => {
      const token = JSON.parse(
        localStorage.getItem("quorvel:token"),
      ).accessToken;
      const headers = {
        "Content-Type": "application/json",
        "x-client-id": localStorage.getItem("quorvel:clientId") ?? "bench",
        Authorization: `Bearer ${token}`,
      };
      const get = async (path) =>
        (await fetch(`${base}${path}`, { headers })).json();
      const started = performance.now();
      let requests = 1;
      let hits = 0;
      const agents = (await get("/agent/list")).data;
      const sessions = [];
      for (const agent of agents) {
        requests += 1;
        sessions.push(...(await get(`/agent/${agent.id}/sessions`)).data);
      }
      for (const session of sessions) {
        requests += 1;
        const messages = (
          await get(`/agent/sessions/${session.id}/messages?page=1&pageSize=20`)
        ).data;
        for (const m of messages)
          if (m.role === "user" && m.content.includes(term)) hits += 1;
      }
      return { ms: performance.now() - started, requests, hits };
    },
    { base: `${app.fake.url}/api/v1`, term: TERM },
  );
}

const screen = [];
const plain = [];
const longest = [];
let requests = 0;
for (let run = 0; run < RUNS; run++) {
  const a = await screenSearch();
  screen.push(a.ms);
  longest.push(a.longest);
  const b = await plainLoop();
  plain.push(b.ms);
  requests = b.requests;
  if (b.hits !== EXPECTED)
    throw new Error(`the plain loop found ${b.hits}, not ${EXPECTED}`);
}

const ratio = median(screen) / median(plain);
console.log(`requests per search: ${requests}`);
console.log(
  `search page: median ${median(screen).toFixed(0)} ms (runs ${screen.map((v) => v.toFixed(0)).join(", ")})`,
);
console.log(
  `plain fetch loop: median ${median(plain).toFixed(0)} ms (runs ${plain.map((v) => v.toFixed(0)).join(", ")})`,
);
console.log(`ratio: ${ratio.toFixed(3)} (goal ≤ 1.15)`);
console.log(
  `longest main-thread task during a search: ${Math.max(...longest).toFixed(0)} ms (0 = none over 50 ms)`,
);

await browser.close();
await app.close();
