// The spreadsheet preview in the real program against the workbook library alone in the bare
// WebKitGTK host, under the same X server, on one generated 5000 × 300 workbook:
//  - ours: a click on the file in the explorer to the first paint that shows the grid (reading
//    the file through the command bridge, parsing in the preview's worker, the checked answer,
//    the grid drawn); goal ≤ 1.3× the bare page's `XLSX.read` + `sheet_to_json` of the same bytes;
//  - the longest stretch the page's main thread was busy meanwhile (the largest gap between
//    ticks of a message-channel loop); goal ≤ 0.1× the bare page's parse time.
// The median of five runs each, taken in turns (one of ours, then one bare) so that a machine whose
// load changes during the benchmark weighs on both alike; every run of ours opens a file it has
// never shown.
//
//   node bench/sheet_page_bench.mjs <velmaro> <s2-bare-host>   (on an X display; see run-sheet.sh)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bigWorkbook } from "../frontend/e2e/sheet-fixtures.mjs";
import {
  openFileViewer,
  openRecentFolder,
  treeRow,
} from "../tests/desktop/e2e/fileviewer-window.mjs";
import { Driver, Session } from "../tests/desktop/e2e/webdriver.mjs";

const [velmaro, bare] = process.argv.slice(2);
const RUNS = 5;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const home = mkdtempSync(join(tmpdir(), "velmaro-sheet-bench-"));
const root = join(home, "project");
mkdirSync(root, { recursive: true });
const bytes = bigWorkbook(5000, 300);
for (let run = 0; run < RUNS; run++) writeFileSync(join(root, `big${run}.xlsx`), bytes);

/** The bare page's parse time of the same bytes, in a fresh host process. */
function bareRun() {
  const library = createRequire(
    new URL("../frontend/package.json", import.meta.url),
  ).resolve("xlsx/dist/xlsx.full.min.js");
  const page = join(home, "bare.html");
  writeFileSync(
    page,
    `<!doctype html><meta charset="utf-8"><title>bare sheet</title>
<script>${readFileSync(library, "utf8").replace(/<\/script/gi, "<\\/script")}</script>
<script>
const data = Uint8Array.from(atob("${bytes.toString("base64")}"), (c) => c.charCodeAt(0));
addEventListener("load", () => setTimeout(() => {
  const start = performance.now();
  const book = XLSX.read(data, { type: "array" });
  const rows = XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1 });
  const ms = performance.now() - start;
  window.webkit.messageHandlers.bare.postMessage("done:" + JSON.stringify({ ms, rows: rows.length }));
}, 100));
</script>`,
  );
  const out = execFileSync(bare, [page], { encoding: "utf8", timeout: 600000 });
  return JSON.parse(out.trim().split("\n").pop()).ms;
}

async function ourRuns() {
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, "config"),
  });
  const s = await Session.open(driver, velmaro);
  try {
    await s.nameWindows(60000);
    await openFileViewer(s, root);
    await s.req("POST", "/timeouts", { script: 600000 });
    await openRecentFolder(s, root);
    const times = [];
    const longest = [];
    const peer = [];
    for (let run = 0; run < RUNS; run++) {
      const file = join(root, `big${run}.xlsx`);
      await treeRow(s, file);
      const r = await s.run(async (p) => {
        let busiest = 0;
        let last = performance.now();
        let ticking = true;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          busiest = Math.max(busiest, now - last);
          last = now;
          if (ticking) channel.port2.postMessage(0);
        };
        channel.port2.postMessage(0);
        const start = performance.now();
        document.querySelector(`[role=treeitem][data-path="${p}"]`).click();
        // The grid of this file's preview (the previous file's stays until the tab changes).
        const painted = () =>
          document
            .querySelector(`[data-testid=excel-preview] .name[title="${p}"]`)
            ?.closest("[data-testid=excel-preview]")
            ?.querySelector('[data-testid=sheet-grid] [data-r="1"][data-c="0"]');
        while (!painted()) {
          const failed = document.querySelector("[data-testid=preview-placeholder]");
          if (failed) throw new Error(failed.textContent);
          await new Promise((resolve) => setTimeout(resolve, 1));
        }
        await new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(resolve)),
        );
        const ms = performance.now() - start;
        ticking = false;
        return { ms, busiest };
      }, file);
      if (!r.ok) throw new Error(r.rejected);
      times.push(r.ok.ms);
      longest.push(r.ok.busiest);
      peer.push(bareRun());
    }
    return { times, longest, peer };
  } finally {
    await s.close();
    await driver.stop();
  }
}

try {
  const ours = await ourRuns();
  const peer = ours.peer;
  const o = median(ours.times);
  const p = median(peer);
  const busy = Math.max(...ours.longest);
  const list = (l) => l.map((t) => t.toFixed(0)).join(", ");
  console.log(
    `5000 × 300 workbook (${(bytes.length / 1048576).toFixed(1)} MiB), click to grid painted: ` +
      `ours ${o.toFixed(0)} ms [${list(ours.times)}] vs XLSX.read + sheet_to_json in the bare page ` +
      `${p.toFixed(0)} ms [${list(peer)}]: ${(o / p).toFixed(2)}× (goal ≤ 1.3×)`,
  );
  console.log(
    `longest main-thread task while loading: ${busy.toFixed(0)} ms [${list(ours.longest)}] = ` +
      `${(busy / p).toFixed(3)}× the bare parse (goal ≤ 0.1×)`,
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
