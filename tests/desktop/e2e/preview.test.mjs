// The file viewer's HTML preview in the real program: pages served by the preview scheme with
// their own style sheets, names that need encoding, reloads, two tabs of one folder, and a hostile
// page that must reach no server, open nothing outside and touch no other window; a PDF read
// by the page through the scheme once, under a grant for that one file, and another PDF after it.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makePdf } from "../../../frontend/e2e/preview-fixtures.mjs";
import {
  clickTreeRow,
  fileViewerProgram,
  inFrame,
} from "./fileviewer-window.mjs";

const program = fileViewerProgram("velmaro-preview-desktop-");
const { root, opened } = program;
const site = join(root, "site");
mkdirSync(site, { recursive: true });
mkdirSync(join(root, "shared"), { recursive: true });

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
// A PDF beside the site, in no folder a preview allowed.
const book = join(root, "book.pdf");
writeFileSync(book, makePdf(3));
const book2 = join(root, "book2.pdf");
writeFileSync(book2, makePdf(5));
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

describe("HTML previews in the desktop program", () => {
  let s;

  before(async () => {
    s = await program.start();
  });

  after(async () => {
    await program.stop();
    server.close();
  });

  const openFile = async (p) => {
    const name = p.split("/").pop();
    await clickTreeRow(s, p);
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
  const inPreview = (fn, ...args) =>
    inFrame(s, "[data-testid=html-preview] iframe", fn, ...args);
  const frameState = () =>
    inPreview(() => ({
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
    const statuses = await inPreview(async () =>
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

  test("a PDF outside every preview folder is read once through its grant and drawn", async () => {
    // The page's reads of the scheme, as they go out.
    await s.exec(() => {
      const original = window.fetch;
      window.__reads = [];
      window.fetch = (url, init) => {
        window.__reads.push(String(url));
        return original(url, init);
      };
    });
    // The page's count, the dark pixels where pdf.js drew the page's text, and the scheme's reads,
    // once the first page is drawn.
    const drawn = (what) =>
      s.until(
        () =>
          s.exec(() => {
            const box = document.querySelector("[data-testid=pdf-preview]");
            const canvas = box?.querySelector("canvas");
            if (!canvas || !/\d+ × \d+/.test(box.textContent)) return null;
            const { data } = canvas
              .getContext("2d")
              .getImageData(0, 0, canvas.width, canvas.height);
            let dark = 0;
            for (let i = 0; i < data.length; i += 4) if (data[i] < 100) dark++;
            const reads = window.__reads.filter((u) =>
              u.startsWith("fvasset:"),
            );
            return {
              count: box.querySelector("[data-testid=pdf-count]").textContent,
              dark,
              reads,
            };
          }),
        what,
        60000,
      );
    await clickTreeRow(s, book);
    const shown = await drawn("the first page drawn");
    assert.equal(shown.count, "/ 3");
    assert.ok(shown.dark > 100, `dark pixels: ${shown.dark}`);
    assert.equal(shown.reads.length, 1, JSON.stringify(shown.reads));
    // The grant was for that one read; without one the file is outside what the page may ask.
    const again = await s.run(
      (urls) => Promise.all(urls.map((u) => fetch(u).then((r) => r.status))),
      [shown.reads[0], shown.reads[0].replace(/\?.*$/, "")],
    );
    assert.deepEqual(again.ok, [403, 403]);

    // The next PDF, after the first one's tab is closed, is read and drawn as well.
    await s.exec(() =>
      document
        .querySelector(
          '[role=tab][aria-selected=true] button[aria-label="关闭 (Ctrl+W)"]',
        )
        .click(),
    );
    await s.until(
      () => s.exec(() => !document.querySelector("[data-testid=pdf-preview]")),
      "the first PDF closed",
      30000,
    );
    await clickTreeRow(s, book2);
    const next = await drawn("the second PDF's first page drawn");
    assert.equal(next.count, "/ 5");
    assert.ok(next.dark > 100, `dark pixels: ${next.dark}`);
  });

  test("a hostile page reaches no server, opens nothing and touches no window", async () => {
    await openFile(join(site, "hostile.html"));
    const report = await s.until(
      async () => {
        const r = await inPreview(() => document.title).catch(() => null);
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
