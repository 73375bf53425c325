// The git panel in headless chromium over the real command handlers: a repository with 20,000
// changed files; the time from the panel's status request to the changes list painted, against
// the `fv_git_status` call alone in the same page (goal ≤ 1.5×). Alternating runs, the medians.
// Run: bench/run-gitpanel.sh [build-dir]   (needs velmaro-call and the built front end)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  distDir,
  launchBrowser,
  serveStatic,
} from "../frontend/e2e/harness.mjs";
import { nativeBridge } from "../frontend/e2e/native-bridge.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const FILES = 20000;
const median = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const base = mkdtempSync(path.join(tmpdir(), "velmaro-gitbench-"));
const home = path.join(base, "home");
mkdirSync(home);
writeFileSync(
  path.join(home, ".gitconfig"),
  "[user]\n\tname = B\n\temail = b@example.com\n",
);
const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: "1" };
const root = path.join(base, "repo");
mkdirSync(root);
const git = (...args) =>
  execFileSync("git", ["-C", root, ...args], { env, stdio: "ignore" });
git("init", "-q", "-b", "main");
for (let i = 0; i < FILES; i++) {
  const dir = path.join(root, `src/d${i % 200}`);
  if (i < 200) mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, `f${i}.txt`), "one\n");
}
git("add", "-A");
git("commit", "-q", "-m", "files");
for (let i = 0; i < FILES; i++)
  writeFileSync(path.join(root, `src/d${i % 200}/f${i}.txt`), "two\n");

const site = await serveStatic(distDir());
const b = await launchBrowser();
const bridge = await nativeBridge(b.context, {
  label: "fileviewer",
  env: { HOME: home, GIT_CONFIG_NOSYSTEM: "1" },
});
await b.context.addInitScript(
  (list) => {
    localStorage.setItem("quorvel.language", "zh-CN");
    localStorage.setItem(
      "quorvel:fileviewer:recent-dirs",
      JSON.stringify(list),
    );
    // Notes when the panel asks for the status.
    const wrap = () => {
      const core = window.__VELMARO__?.core;
      if (!core || core.__timed) return;
      const invoke = core.invoke.bind(core);
      core.invoke = (cmd, args) => {
        if (cmd === "fv_git_status") window.__statusAsked = performance.now();
        return invoke(cmd, args);
      };
      core.__timed = true;
    };
    wrap();
    document.addEventListener("DOMContentLoaded", wrap);
  },
  [root],
);
const page = await b.context.newPage();
await page.setViewportSize({ width: 1280, height: 800 });
await page.goto(`${site.url}/#/fileviewer`);
await page.getByTestId("workspace-button").click();
await page.getByRole("menuitem").filter({ hasText: root }).click();
await page.getByTestId("fileviewer").locator("nav button").nth(2).click();
const label = `更改 (${FILES})`;
await page.getByText(label).waitFor({ timeout: 300000 });

/**
 * One full reload from the refresh button: status request → the first frame painted with the
 * list that shows `expected` in its "更改" header (each run flips one file in or out of the index,
 * so the list always changes).
 */
const panelRun = (expected) =>
  page.evaluate(async (text) => {
    window.__statusAsked = 0;
    document.querySelector("[data-testid=git-refresh]").click();
    await new Promise((resolve) => {
      const check = () => {
        const header = document.querySelector(
          "[data-testid=git-group-unstaged]",
        );
        if (window.__statusAsked && header?.textContent?.includes(text))
          resolve();
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - window.__statusAsked;
  }, expected);

const callRun = (p) =>
  page.evaluate(async (path) => {
    const t0 = performance.now();
    await window.__VELMARO__.core.invoke("fv_git_status", { path });
    return performance.now() - t0;
  }, p);

const panel = [];
const call = [];
for (let i = 0; i < RUNS; i++) {
  if (i % 2 === 0) git("add", "src/d0/f0.txt");
  else git("reset", "-q", "src/d0/f0.txt");
  call.push(await callRun(root));
  panel.push(await panelRun(`更改 (${i % 2 === 0 ? FILES - 1 : FILES})`));
}
const p = median(panel);
const c = median(call);
console.log(`changed files: ${FILES}`);
console.log(`fv_git_status alone: median ${c.toFixed(1)} ms`);
console.log(`panel status request → list painted: median ${p.toFixed(1)} ms`);
console.log(`ratio: ${(p / c).toFixed(2)}× (goal ≤ 1.5×)`);
await page.close();
await bridge.close();
await b.close();
await site.close?.();
rmSync(base, { recursive: true, force: true });
process.exit(0);
