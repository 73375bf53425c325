// The file viewer window of the real program against the bare WebKitGTK host, under the same X
// server: a folder of 20,000 entries expanded in the explorer, from the click to the first paint
// that shows its rows, against the same names built as a plain list in the bare page (goal ≤ 1.0×).
// The median of five runs each; every run of ours expands a folder it has never listed.
//
//   node bench/fileviewer_page_bench.mjs <velmaro> <s2-bare-host>   (on an X display; see run-fileviewer-page.sh)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session } from "../tests/desktop/e2e/webdriver.mjs";

const [velmaro, bare] = process.argv.slice(2);
const RUNS = 5;
const ENTRIES = 20000;
const median = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

function bareRuns() {
  const page = new URL("./fv_bare_list.html", import.meta.url).pathname;
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const out = execFileSync(bare, [page], {
      encoding: "utf8",
      timeout: 300000,
    });
    times.push(JSON.parse(out.trim().split("\n").pop()).ms);
  }
  return times;
}

async function ourRuns() {
  const home = mkdtempSync(join(tmpdir(), "velmaro-fv-bench-"));
  const root = join(home, "project");
  for (let run = 0; run < RUNS; run++) {
    const dir = join(root, `big${run}`);
    mkdirSync(dir, { recursive: true });
    for (let i = 0; i < ENTRIES; i++)
      writeFileSync(join(dir, `entry-${String(i).padStart(5, "0")}.txt`), "");
  }
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, "config"),
  });
  const s = await Session.open(driver, velmaro);
  try {
    await s.nameWindows(60000);
    await s.invoke("open_fileviewer_window");
    const viewer = await s.until(
      async () => {
        for (const h of await s.handles()) {
          await s.switchTo(h);
          if ((await s.exec(() => location.hash)).startsWith("#/fileviewer"))
            return h;
        }
        return null;
      },
      "the file viewer window",
      60000,
    );
    await s.switchTo(viewer);
    await s.req("POST", "/timeouts", { script: 600000 });
    await s.exec((dir) => {
      localStorage.setItem(
        "quorvel:fileviewer:recent-dirs",
        JSON.stringify([dir]),
      );
      location.reload();
    }, root);
    await s.until(
      () =>
        s.exec(
          () => !!document.querySelector("[data-testid=workspace-button]"),
        ),
      "the page",
      60000,
    );
    await s.exec(() =>
      document.querySelector("[data-testid=workspace-button]").click(),
    );
    await s.until(
      () =>
        s.exec((dir) => {
          const item = [...document.querySelectorAll("[role=menuitem]")].find(
            (el) => el.textContent.includes(dir),
          );
          item?.click();
          return Boolean(item);
        }, root),
      "the recent folder",
      30000,
    );
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      const dir = join(root, `big${run}`);
      await s.until(
        () =>
          s.exec(
            (p) =>
              !!document.querySelector(`[role=treeitem][data-path="${p}"]`),
            dir,
          ),
        "the folder row",
        30000,
      );
      const r = await s.run(async (p) => {
        const start = performance.now();
        document.querySelector(`[role=treeitem][data-path="${p}"]`).click();
        const first = `${p}/entry-00000.txt`;
        while (!document.querySelector(`[role=treeitem][data-path="${first}"]`))
          await new Promise((resolve) => setTimeout(resolve, 1));
        await new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(resolve)),
        );
        const ms = performance.now() - start;
        // Folded again so that the next folder's row is in view.
        document.querySelector(`[role=treeitem][data-path="${p}"]`).click();
        return ms;
      }, dir);
      times.push(r.ok);
    }
    return times;
  } finally {
    await s.close();
    await driver.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const ours = await ourRuns();
const peer = bareRuns();
const o = median(ours);
const p = median(peer);
console.log(
  `folder of ${ENTRIES} entries, expand to rows painted: ours ${o.toFixed(0)} ms ` +
    `[${ours.map((t) => t.toFixed(0)).join(", ")}] vs plain list in the bare page ${p.toFixed(0)} ms ` +
    `[${peer.map((t) => t.toFixed(0)).join(", ")}]: ${(o / p).toFixed(2)}× (goal ≤ 1.0×)`,
);
