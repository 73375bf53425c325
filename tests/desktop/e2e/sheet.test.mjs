// The spreadsheet preview in the real program: a workbook with a bar chart previews in WebKitGTK
// as in chromium (grid, merged title, chart bars from the cells), parsed in a worker that the
// page's script engine accepts.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  openFileViewer,
  openRecentFolder,
  treeRow,
} from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const fixtures = fileURLToPath(
  new URL("../../../frontend/tests/fixtures/office/", import.meta.url),
);
const home = mkdtempSync(join(tmpdir(), "velmaro-sheet-desktop-"));
const root = join(home, "project");
mkdirSync(root, { recursive: true });
for (const name of ["chart-bar.xlsx", "rows-5000.xlsx"])
  copyFileSync(join(fixtures, name), join(root, name));

describe("spreadsheet preview in the desktop program", () => {
  let driver;
  let s;

  before(async () => {
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, "config"),
    });
    s = await Session.open(driver, BIN);
    await s.nameWindows(60000);
    await openFileViewer(s, root);
    await openRecentFolder(s, root);
  });

  after(async () => {
    if (s) await s.close();
    if (driver) await driver.stop();
    rmSync(home, { recursive: true, force: true });
  });

  const open = async (name) => {
    const path = join(root, name);
    await treeRow(s, path);
    await s.exec(
      (p) =>
        document.querySelector(`[role=treeitem][data-path="${p}"]`).click(),
      path,
    );
  };
  const state = () =>
    s.exec(() => ({
      summary:
        document.querySelector("[data-testid=sheet-summary]")?.textContent ??
        null,
      status:
        document.querySelector("[data-testid=preview-status]")?.textContent ??
        "",
      header:
        document
          .querySelector('[data-testid=sheet-grid] [data-r="0"][data-c="0"]')
          ?.getAttribute("aria-colspan") ?? null,
      title:
        document.querySelector("[data-testid=chart-card] h4")?.textContent ??
        null,
      bars: [...document.querySelectorAll("[data-testid=chart-bar]")].map((b) =>
        Number(b.getAttribute("height")),
      ),
      placeholder:
        document.querySelector("[data-testid=preview-placeholder]")
          ?.textContent ?? null,
    }));

  test("a workbook with a bar chart shows its grid and four bars from its cells", async () => {
    await open("chart-bar.xlsx");
    const shown = await s.until(
      async () => {
        const r = await state();
        if (r.placeholder) throw new Error(r.placeholder);
        return r.bars.length === 4 ? r : null;
      },
      "the chart",
      60000,
    );
    assert.equal(shown.summary, "Sheet1 · 3 列 · 5 行");
    assert.equal(shown.title, "Sales");
    const [q1, q2, q3, q4] = shown.bars.map((h) =>
      Math.round((h / shown.bars[3]) * 31),
    );
    assert.deepEqual([q1, q2, q3, q4], [10, 25, 17, 31]);
  });

  test("a long sheet is cut to 2000 rows under a merged title four columns wide", async () => {
    await open("rows-5000.xlsx");
    const shown = await s.until(
      async () => {
        const r = await state();
        if (r.placeholder) throw new Error(r.placeholder);
        return r.status.includes("已截断") ? r : null;
      },
      "the cut grid",
      60000,
    );
    assert.equal(shown.summary, "Sheet1 · 4 列 · 5001 行");
    assert.equal(shown.header, "4");
    assert.match(shown.status, /5001 行（已截断）/);
  });
});
