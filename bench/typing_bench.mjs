// Typing while a turn streams, in headless chromium on the built app against the fake gateway
// (the workload and its baseline in typing_workload.mjs).
// Run: bench/run-typing.sh
import {
  CHROMIUM,
  CHROMIUM_ARGS,
  startAppWithFake,
} from "../frontend/e2e/harness.mjs";
import {
  installProbe,
  KEY_GAP_MS,
  measure,
  report,
  seed,
  TEXT,
} from "./typing_workload.mjs";

const { chromium } =
  await import("../frontend/node_modules/playwright-core/index.mjs");

const app = await startAppWithFake();
const { control, fake, site } = app;
await control("POST", "/__test/reset", { seed: seed() });
const t = await control("POST", "/__test/tokens/issue", {
  expInSec: 48 * 3600,
});
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: CHROMIUM_ARGS,
});
const context = await browser.newContext({
  viewport: { width: 1280, height: 800 },
});
await context.addInitScript(
  ({ token, appOrigin }) => {
    if (location.origin !== appOrigin || sessionStorage.getItem("__seeded"))
      return;
    localStorage.setItem("quorvel.language", "zh-CN");
    localStorage.setItem("quorvel:token", token);
    sessionStorage.setItem("__seeded", "1");
  },
  {
    token: JSON.stringify({
      accessToken: t.accessToken,
      refreshToken: t.refreshToken,
    }),
    appOrigin: site.url,
  },
);
const tab = await context.newPage();
const box = tab.locator('[data-testid="chat-input-box"]');

const page = {
  async open(sessionId) {
    await tab.goto(`${site.url}/#/chat?agentId=a1&sessionId=${sessionId}`);
    await box.waitFor({ timeout: 60_000 });
    await tab.evaluate(installProbe);
  },
  evaluate: (fn) => tab.evaluate(fn),
  async typeText() {
    await box.click();
    await tab.evaluate(() => (window.__lat = []));
    await tab.keyboard.type(TEXT, { delay: KEY_GAP_MS });
    await tab.waitForTimeout(300);
    const lat = await tab.evaluate(() => window.__lat.slice());
    await box.fill("");
    return lat;
  },
};

try {
  const { loaded, idle, marked } = await measure(page, {
    control,
    gatewayUrl: fake.url,
    token: t.accessToken,
    rounds: Number(process.env.ROUNDS ?? 3),
  });
  report("chromium", loaded, idle, marked);
} finally {
  await browser.close();
  await app.close();
}
