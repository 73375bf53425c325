// The file viewer's HTML preview in the real program: pages served by the preview scheme with
// their own style sheets, names that need encoding, reloads, two tabs of one folder, and a hostile
// page that must reach no server, open nothing outside and touch no other window.
import assert from "node:assert/strict";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { openFileViewer, openRecentFolder } from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const home = mkdtempSync(join(tmpdir(), "velmaro-preview-desktop-"));
const root = join(home, "project");
const site = join(root, "site");
const bin = join(home, "bin");
const opened = join(home, "opened.txt");
mkdirSync(site, { recursive: true });
mkdirSync(join(root, "shared"), { recursive: true });
mkdirSync(bin, { recursive: true });
writeFileSync(
  join(bin, "xdg-open"),
  `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`,
);
chmodSync(join(bin, "xdg-open"), 0o755);

// Every request that reaches this server is one too many.
const requests = [];
const server = createServer((req, res) => {
  requests.push(req.url);
  res.end("leaked");
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const target = `127.0.0.1:${server.address().port}`;

const page = (title, extra = "") =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>` +
  `<link rel="stylesheet" href="style.css"><link rel="stylesheet" href="../shared/x.css">` +
  `</head><body><h1 id="t">${title}</h1>${extra}</body></html>`;
writeFileSync(join(site, "index.html"), page("首页"));
writeFileSync(join(site, "other.html"), page("other"));
writeFileSync(join(site, "a #1 100%.html"), page("odd name"));
writeFileSync(join(site, "style.css"), "body { background: rgb(1, 2, 3); }");
writeFileSync(join(root, "shared", "x.css"), "h1 { color: rgb(200, 0, 0); }");
writeFileSync(
  join(site, "hostile.html"),
  page(
    "hostile",
    `<form id="f" action="http://${target}/form" method="post"><input name="a" value="1"></form>
<script>
const out = { velmaro: typeof window.__VELMARO__, parent: "no error" };
try { parent.document.title; } catch (e) { out.parent = "threw"; }
const T = "http://${target}";
const tries = [
  () => fetch(T + "/fetch"),
  () => new Promise((r) => { const x = new XMLHttpRequest(); x.onloadend = r; x.open("GET", T + "/xhr"); x.send(); }),
  () => new Promise((r) => { const i = new Image(); i.onload = i.onerror = r; i.src = T + "/img"; }),
  () => new Promise((r) => { const s = document.createElement("script"); s.onload = s.onerror = r; s.src = T + "/script"; document.head.append(s); }),
  () => new Promise((r) => { try { const w = new WebSocket("ws://${target}/ws"); w.onerror = w.onclose = r; } catch { r(); } }),
  () => navigator.sendBeacon(T + "/beacon", "x"),
  () => window.open(T + "/open"),
  () => document.getElementById("f").submit(),
];
Promise.allSettled(tries.map((f) => Promise.resolve().then(f))).then(() => {
  out.done = true;
  document.title = JSON.stringify(out);
  setTimeout(() => { location.href = T + "/location"; }, 100);
});
</script>`,
  ),
);

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

describe("HTML previews in the desktop program", () => {
  let driver;
  let s;

  before(async () => {
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, "config"),
      PATH: `${bin}:${process.env.PATH}`,
    });
    s = await Session.open(driver, BIN);
    await s.nameWindows(60000);
    await openFileViewer(s, root);
    await openRecentFolder(s, root);
  });

  after(async () => {
    if (s) await s.close();
    if (driver) await driver.stop();
    server.close();
    rmSync(home, { recursive: true, force: true });
  });

  const openFile = async (p) => {
    const name = p.split("/").pop();
    await s.until(
      () =>
        s.exec((x) => {
          const el = [...document.querySelectorAll("[role=treeitem]")].find(
            (r) => r.dataset.path === x,
          );
          el?.click();
          return Boolean(el);
        }, p),
      `the tree row of ${name}`,
      30000,
    );
    await s.until(
      () =>
        s.exec(
          (n) =>
            document
              .querySelector("[role=tab][aria-selected=true]")
              ?.textContent.includes(n) &&
            !!document.querySelector("[data-testid=html-preview] iframe"),
          name,
        ),
      `the preview of ${name}`,
      30000,
    );
  };
  const expandSite = () =>
    s.until(
      () =>
        s.exec((x) => {
          const el = [...document.querySelectorAll("[role=treeitem]")].find(
            (r) => r.dataset.path === x,
          );
          if (!el) return false;
          if (el.getAttribute("aria-expanded") !== "true") el.click();
          return el.getAttribute("aria-expanded") === "true";
        }, site),
      "the site folder open",
      30000,
    );
  // Runs `fn` inside the preview frame, then comes back to the page.
  const inFrame = async (fn, ...args) => {
    const frame = (
      await s.req("POST", "/element", {
        using: "css selector",
        value: "[data-testid=html-preview] iframe",
      })
    )[ELEMENT];
    await s.req("POST", "/frame", { id: { [ELEMENT]: frame } });
    try {
      return await s.run(fn, ...args);
    } finally {
      await s.req("POST", "/frame/parent", {});
    }
  };
  const frameState = () =>
    inFrame(() => ({
      title: document.getElementById("t")?.textContent ?? null,
      background: getComputedStyle(document.body).backgroundColor,
      colour: document.getElementById("t")
        ? getComputedStyle(document.getElementById("t")).color
        : null,
    }));
  const untilFrame = (check, what) =>
    s.until(
      async () => {
        const r = await frameState().catch(() => null);
        return r && r.ok && check(r.ok) ? r.ok : null;
      },
      what,
      60000,
    );

  test("a page renders with its own style sheet; one outside the folder is refused", async () => {
    await expandSite();
    await openFile(join(site, "index.html"));
    const state = await untilFrame(
      (r) => r.title === "首页" && r.background === "rgb(1, 2, 3)",
      "the page with its style",
    );
    assert.notEqual(state.colour, "rgb(200, 0, 0)");
    const statuses = await inFrame(async () =>
      Promise.all(
        ["style.css", "../shared/x.css"].map((u) =>
          fetch(u).then(
            (r) => r.status,
            (e) => String(e),
          ),
        ),
      ),
    );
    assert.deepEqual(statuses.ok, [200, 403]);
  });

  test("a name with '#', '%' and spaces loads", async () => {
    await openFile(join(site, "a #1 100%.html"));
    await untilFrame(
      (r) => r.title === "odd name" && r.background === "rgb(1, 2, 3)",
      "the oddly named page",
    );
  });

  test("刷新 shows what changed on disk", async () => {
    await openFile(join(site, "index.html"));
    await untilFrame((r) => r.title === "首页", "the first page");
    writeFileSync(join(site, "index.html"), page("改过了"));
    await s.exec(() =>
      [...document.querySelectorAll("[data-testid=html-preview] button")]
        .find((b) => b.textContent.includes("刷新"))
        .click(),
    );
    await untilFrame((r) => r.title === "改过了", "the edited page");
  });

  test("two tabs of one folder: closing one keeps the other's page working", async () => {
    await openFile(join(site, "other.html"));
    await s.exec(() => {
      const tab = [...document.querySelectorAll("[role=tab]")].find((t) =>
        t.textContent.includes("index.html"),
      );
      tab.querySelector("[aria-label], button")?.click();
    });
    await s.until(
      () =>
        s.exec(
          () =>
            ![...document.querySelectorAll("[role=tab]")].some((t) =>
              t.textContent.includes("index.html"),
            ),
        ),
      "the first tab closed",
      30000,
    );
    await s.exec(() =>
      [...document.querySelectorAll("[data-testid=html-preview] button")]
        .find((b) => b.textContent.includes("刷新"))
        .click(),
    );
    await untilFrame(
      (r) => r.title === "other" && r.background === "rgb(1, 2, 3)",
      "the other page after the close",
    );
  });

  test("a hostile page reaches no server, opens nothing and touches no window", async () => {
    await openFile(join(site, "hostile.html"));
    const report = await s.until(
      async () => {
        const r = await inFrame(() => document.title).catch(() => null);
        return r?.ok?.startsWith("{") ? JSON.parse(r.ok) : null;
      },
      "the hostile page's report",
      60000,
    );
    assert.equal(report.velmaro, "undefined");
    assert.equal(report.parent, "threw");
    // The page and its own folder are still shown; navigation away was refused.
    await new Promise((r) => setTimeout(r, 2000));
    await untilFrame(
      (r) => r.title === "hostile",
      "the hostile page still shown",
    );
    assert.deepEqual(requests, []);
    assert.equal(
      existsSync(opened) ? readFileSync(opened, "utf8") : "",
      "",
      "nothing opened outside",
    );

    // Another window's page cannot read what this window's preview allowed.
    await s.switchTo(s.windows.main);
    const fromMain = await s.run(
      (u) => fetch(u).then((r) => r.status),
      `fvasset://localhost/${join(site, "index.html").split("/").map(encodeURIComponent).join("/")}`,
    );
    assert.equal(fromMain.ok, 403);
  });
});
