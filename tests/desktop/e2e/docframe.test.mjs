// A hostile Word document in the file viewer of the real program: it renders inside the document
// frame, which has no bridge; its script link and its symbol payload
// run nothing, and only its web link reaches the desktop.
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
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeDocx } from "../../../frontend/e2e/fixtures.mjs";
import { openFileViewer } from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const home = mkdtempSync(join(tmpdir(), "velmaro-docframe-desktop-"));
const root = join(home, "project");
const bin = join(home, "bin");
const opened = join(home, "opened.txt");
mkdirSync(root, { recursive: true });
mkdirSync(bin, { recursive: true });
writeFileSync(
  join(bin, "xdg-open"),
  `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`,
);
chmodSync(join(bin, "xdg-open"), 0o755);

// A symbol whose font name tries to close its attribute and add an element with a handler.
const PAYLOAD =
  '<w:p><w:r><w:sym w:font="&quot;&gt;&lt;img src=x onerror=&quot;top.__docMarker=1;window.__docMarker=1&quot;&gt;" w:char="F04A"/></w:r></w:p>';
const file = join(root, "hostile.docx");
writeFileSync(file, await makeDocx("Quarterly numbers are up.", PAYLOAD));

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

describe("Word documents in the desktop program", () => {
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
    await s.exec(() =>
      document.querySelector("[data-testid=workspace-button]").click(),
    );
    await s.until(
      () =>
        s.exec((d) => {
          const item = [...document.querySelectorAll("[role=menuitem]")].find(
            (el) => el.textContent.includes(d),
          );
          item?.click();
          return Boolean(item);
        }, root),
      "the recent folder",
      30000,
    );
  });

  after(async () => {
    if (s) await s.close();
    if (driver) await driver.stop();
    rmSync(home, { recursive: true, force: true });
  });

  // Runs `fn` inside the document frame, then comes back to the page.
  const inFrame = async (fn, ...args) => {
    const frame = (
      await s.req("POST", "/element", {
        using: "css selector",
        value: "[data-testid=word-preview] iframe",
      })
    )[ELEMENT];
    await s.req("POST", "/frame", { id: { [ELEMENT]: frame } });
    try {
      return await s.run(fn, ...args);
    } finally {
      await s.req("POST", "/frame/parent", {});
    }
  };

  test("the document renders; its links and payload run nothing", async () => {
    await s.until(
      () =>
        s.exec((x) => {
          const el = [...document.querySelectorAll("[role=treeitem]")].find(
            (r) => r.dataset.path === x,
          );
          el?.click();
          return Boolean(el);
        }, file),
      "the tree row",
      30000,
    );
    await s.until(
      () =>
        s.exec(() =>
          document
            .querySelector("[data-testid=preview-status]")
            ?.textContent.includes("已渲染"),
        ),
      "the rendered document",
      60000,
    );
    const inside = await inFrame(() => {
      const report = {
        text: document.body.innerText.includes("Quarterly numbers"),
        bridge: typeof window.__VELMARO__,
      };
      for (const text of ["script link", "web link"])
        [...document.querySelectorAll("a")]
          .find((a) => a.textContent.includes(text))
          ?.click();
      return report;
    });
    assert.deepEqual(inside.ok, {
      text: true,
      bridge: "undefined",
    });
    await s.until(
      () => existsSync(opened) && readFileSync(opened, "utf8").length > 0,
      "the web link opened outside",
      30000,
    );
    assert.equal(readFileSync(opened, "utf8"), "https://example.test/word\n");
    assert.deepEqual(
      await s.exec(() => [
        window.__docxScript ?? null,
        window.__docMarker ?? null,
      ]),
      [null, null],
    );
    const marker = await inFrame(() => [
      window.__docMarker ?? null,
      document.querySelectorAll("img").length,
    ]);
    assert.deepEqual(marker.ok, [null, 0]);
  });
});
