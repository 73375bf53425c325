// Opening files in the file viewer window of the real program against the libraries alone in the
// bare WebKitGTK host (fv_bare_viewer.html), under the same X server, on fixtures made in the run:
//   png   an 8000×8000 PNG, explorer click to the picture decoded and painted (goal ≤ 1.3×)
//   pdf   a 300-page PDF, explorer click to its first page painted (goal ≤ 1.2×)
//   text  a 50 MB text file, explorer click to its first 2 MB shown in Monaco (goal ≤ 1.3×)
//   keys  a 600,000-byte file, p95 from a key's sending on the X keyboard to its paint (goal ≤ 1.2×)
// Medians of RUNS runs each (after one warm-up); the machine's load average is printed with them.
// The bare page's window is as large as the program's file viewer window, both are open for the
// whole case and they take turns (each run, or each block of keys, in the window made active), so
// a change in the machine's load while the case runs falls on both alike. KEYS keys are typed
// KEY_GAP_MS apart into each page (defaults 400 and 60), in KEY_BLOCKS blocks each (default 4).
//
//   node bench/fileviewer_open_bench.mjs <velmaro> <s2-bare-host> [png|pdf|text|keys ...]
//   (on an X display with a window manager and VELMARO_XTOOL set; see run-fileviewer-open.sh)
import { spawn } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  openSync,
  closeSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import { installProbe, latenciesFromSending } from "./typing_workload.mjs";
import { Driver, Session } from "../tests/desktop/e2e/webdriver.mjs";
import {
  openFileViewer,
  openRecentFolder,
  treeRow,
} from "../tests/desktop/e2e/fileviewer-window.mjs";
import {
  activate,
  findWindow,
  sleep,
  until,
  xtool,
} from "../tests/desktop/e2e/x11.mjs";

const [velmaro, bare, ...chosen] = process.argv.slice(2);
const CASES = chosen.length ? chosen : ["png", "pdf", "text", "keys"];
const RUNS = Number(process.env.RUNS ?? 5);
const KEYS = Number(process.env.KEYS ?? 400);
const KEY_BLOCKS = Number(process.env.KEY_BLOCKS ?? 4);
const KEY_GAP_MS = Number(process.env.KEY_GAP_MS ?? 60);
const TEXT_LIMIT = 2_097_152;
const GOALS = { png: 1.3, pdf: 1.2, text: 1.3, keys: 1.2 };
const NODE_MODULES = new URL("../frontend/node_modules/", import.meta.url)
  .pathname;

const median = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const p95 = (list) =>
  [...list].sort((a, b) => a - b)[
    Math.min(list.length - 1, Math.floor(list.length * 0.95))
  ];

// ---- fixtures ----

// Smooth ramps under a pattern of 16-pixel squares, rows stored with the "Sub" filter: a few MB
// on disk (the viewer reads at most 50 MiB) and 256 MB of pixels to decode.
function pngFile(path, width, height) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0, o = 0; y < height; y++) {
    raw[o++] = 1;
    let prev = [0, 0, 0];
    for (let x = 0; x < width; x++) {
      const pixel = [
        (x * 255) / width,
        (y * 255) / height,
        ((x >> 4) ^ (y >> 4)) & 255,
      ];
      for (let c = 0; c < 3; c++) {
        const v = pixel[c] & 255;
        raw[o++] = (v - prev[c]) & 255;
        prev[c] = v;
      }
    }
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  writeFileSync(
    path,
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk("IHDR", ihdr),
      chunk("IDAT", deflateSync(raw)),
      chunk("IEND", Buffer.alloc(0)),
    ]),
  );
}

// A PDF of `pages` pages of text in a standard font, written object by object with its xref.
function pdfFile(path, pages) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  const catalog = add("");
  const tree = add("");
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids = [];
  for (let p = 1; p <= pages; p++) {
    let text = "BT /F1 11 Tf 60 780 Td 14 TL\n";
    for (let line = 1; line <= 50; line++)
      text += `(Page ${p} line ${line}: the quick brown fox jumps over the lazy dog 0123456789) '\n`;
    text += "ET";
    const content = add(
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
    kids.push(
      add(
        `<< /Type /Page /Parent ${tree} 0 R /MediaBox [0 0 595 842] ` +
          `/Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`,
      ),
    );
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${tree} 0 R >>`;
  objects[tree - 1] =
    `<< /Type /Pages /Count ${pages} /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] >>`;
  let out = "%PDF-1.4\n";
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  writeFileSync(path, out, "latin1");
}

// Numbered lines of text up to exactly `bytes` bytes.
function textFile(path, bytes) {
  const fd = openSync(path, "w");
  let written = 0;
  for (let block = 0; written < bytes; block++) {
    let s = "";
    for (let i = 0; i < 10000; i++)
      s += `${String(block * 10000 + i).padStart(8, "0")} the quick brown fox jumps over the lazy dog ${block}\n`;
    const b = Buffer.from(s).subarray(0, bytes - written);
    writeSync(fd, b);
    written += b.length;
  }
  closeSync(fd);
}

function makeFixtures(dir) {
  mkdirSync(dir, { recursive: true });
  if (CASES.includes("png")) pngFile(join(dir, "big.png"), 8000, 8000);
  if (CASES.includes("pdf")) pdfFile(join(dir, "doc.pdf"), 300);
  if (CASES.includes("text")) {
    textFile(join(dir, "big.txt"), 50 * 1024 * 1024);
    writeFileSync(
      join(dir, "big-head.txt"),
      readFileSync(join(dir, "big.txt")).subarray(0, TEXT_LIMIT),
    );
  }
  if (CASES.includes("keys")) textFile(join(dir, "edit.txt"), 600000);
}

// ---- the bare host ----

// The bare page's window has the size of the program's file viewer window (set once that is
// open): a larger window costs more to draw for every frame.
let viewerSize = "1200x800";
// Bare hosts still running, ended if the benchmark fails half-way.
const hosts = new Set();

// Starts the bare page with `params`. `ready()` answers its X window once the page has titled
// itself "bare-ready"; with `turns` set, `run(n)` starts the page's run n and answers its time;
// `exited` is the page's result line.
function runBare(folder, params) {
  writeFileSync(join(folder, "params.json"), JSON.stringify(params));
  const page = new URL("./fv_bare_viewer.html", import.meta.url).pathname;
  const child = spawn(bare, [page, folder, viewerSize], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  hosts.add(child);
  child.on("exit", () => hosts.delete(child));
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  const exited = new Promise((resolve, reject) =>
    child.on("exit", (code) =>
      code === 0
        ? resolve(JSON.parse(out.trim().split("\n").pop()))
        : reject(new Error(`bare host: ${code}`)),
    ),
  );
  let ended = false;
  exited.finally(() => (ended = true)).catch(() => {});
  const notes = () =>
    out
      .split("\n")
      .filter((l) => l.startsWith('{"run"'))
      .map((l) => JSON.parse(l));
  return {
    exited,
    ready: () =>
      Promise.race([
        until(
          () => findWindow(child.pid, "bare-ready"),
          "the bare page ready",
          120000,
        ),
        exited.then(() => {
          throw new Error("the bare host ended before it was ready");
        }),
      ]),
    async run(n) {
      child.stdin.write("go\n");
      for (;;) {
        const note = notes().find((x) => x.run === n);
        if (note) return note.ms;
        if (ended) throw new Error(`the bare host ended before run ${n}`);
        await sleep(5);
      }
    },
    end: () => child.stdin.end(),
  };
}

// Makes a window the active one, its own focus and repaint over before anything is measured.
async function takeTurn(windowId) {
  await activate(windowId);
  await sleep(300);
}

// Answers the wall-clock time each key was sent.
async function typeKeys(windowId, count) {
  await takeTurn(windowId);
  const sent = [];
  for (let i = 0; i < count; i++) {
    sent.push(Number(xtool("key", "abcdefghij"[i % 10])));
    await sleep(KEY_GAP_MS);
  }
  return sent;
}

// ---- the real program ----

// One opening of `path` from the explorer: the click to the mode's end state in the page (polled
// every millisecond), then two frames; the tabs are closed again afterwards.
function openOnce(s, path, mode) {
  return s.run(
    async (p, m, close) => {
      const done = {
        async png() {
          const img = document.querySelector("[data-testid=image-preview] img");
          if (
            !img?.complete ||
            !img.naturalWidth ||
            img.style.visibility === "hidden"
          )
            return false;
          await img.decode();
          return true;
        },
        // The status line shows the canvas size once the first render has finished.
        pdf: () =>
          /\d+ × \d+/.test(
            document.querySelector("[data-testid=pdf-preview]")?.textContent ??
              "",
          ),
        text: () =>
          !!document
            .querySelector("[data-testid=monaco-host] .view-lines")
            ?.textContent.replace(/\u00a0/g, " ")
            .includes("00000000 the quick brown fox"),
      }[m];
      // The read command's own time, from the call to its answer parsed in the page.
      const core = window.__VELMARO__.core;
      if (m === "text" && !core.timed) {
        const call = core.invoke;
        core.timed = true;
        core.invoke = (cmd, args) => {
          const begun = performance.now();
          const answer = call(cmd, args);
          if (cmd === "fv_read_file")
            answer.then(
              () => (window.__readMs = performance.now() - begun),
              () => {},
            );
          return answer;
        };
      }
      const start = performance.now();
      document.querySelector(`[role=treeitem][data-path="${p}"]`).click();
      while (!(await done())) {
        if (performance.now() - start > 120000)
          return `not done: ${document.body.innerText.slice(0, 400)}`;
        await new Promise((r) => setTimeout(r, 1));
      }
      await new Promise((r) =>
        requestAnimationFrame(() => requestAnimationFrame(r)),
      );
      const ms = performance.now() - start;
      for (const b of document.querySelectorAll(close)) b.click();
      return m === "text" ? { ms, read: window.__readMs } : ms;
    },
    path,
    mode,
    CLOSE,
  );
}

const CLOSE = 'button.close[aria-label="关闭 (Ctrl+W)"]';
const FILES = { png: "big.png", pdf: "doc.pdf", text: "big.txt" };

async function ourRuns(folder, served, modes) {
  const home = mkdtempSync(join(tmpdir(), "velmaro-fv-open-bench-"));
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, "config"),
  });
  const s = await Session.open(driver, velmaro);
  const results = {};
  try {
    await s.nameWindows(60000);
    await openFileViewer(s, folder);
    viewerSize = await s.exec(() => `${innerWidth}x${innerHeight}`);
    await s.req("POST", "/timeouts", { script: 600000 });
    await openRecentFolder(s, folder);
    // Typing last: it leaves its tab edited, which no later case's closing could close unasked.
    const order = [
      ...modes.filter((m) => m !== "keys"),
      ...modes.filter((m) => m === "keys"),
    ];
    for (const mode of order) {
      if (mode === "keys") {
        const both = await keysInTurns(s, folder, served);
        results.keys = both.ours;
        results["keys-bare"] = { times: both.bare };
        continue;
      }
      const path = join(folder, FILES[mode]);
      await treeRow(s, path);
      const ourWindow = await viewerWindow(s);
      const bare = runBare(served, { mode, runs: RUNS + 1, turns: true });
      const bareWindow = await bare.ready();
      const times = [];
      const reads = [];
      const ours = async (run) => {
        await takeTurn(ourWindow);
        const r = await openOnce(s, path, mode);
        const ms = typeof r.ok === "object" ? r.ok?.ms : r.ok;
        if (typeof ms !== "number")
          throw new Error(`${mode}: ${JSON.stringify(r)}`);
        if (run > 0) times.push(ms);
        else results[`${mode}-first`] = ms;
        if (run > 0 && typeof r.ok?.read === "number") reads.push(r.ok.read);
        await until(
          () => s.exec((c) => !document.querySelector(c), CLOSE),
          "the tabs closed",
        );
      };
      const theirs = async (run) => {
        await takeTurn(bareWindow);
        await bare.run(run);
      };
      // The two take turns, each going first in every other run.
      for (let run = 0; run <= RUNS; run++)
        for (const side of run % 2 ? [theirs, ours] : [ours, theirs])
          await side(run);
      bare.end();
      const peer = await bare.exited;
      results[mode] = times;
      if (reads.length) results[`${mode}-read`] = reads;
      results[`${mode}-bare`] = {
        times: peer.times.slice(1),
        reads: peer.reads?.slice(1),
        first: peer.times[0],
      };
    }
  } finally {
    for (const child of hosts) child.kill();
    await s.close();
    await driver.stop();
    rmSync(home, { recursive: true, force: true });
  }
  return results;
}

const viewerWindow = async (s) => {
  const title = await s.exec(() => document.title);
  return until(
    () => findWindow(0, title) ?? findWindow(0, "文件查看器 - Velmaro"),
    "the file viewer's X window",
  );
};

async function keysInTurns(s, folder, served) {
  const path = join(folder, "edit.txt");
  await treeRow(s, path);
  await s.exec(
    (p) => document.querySelector(`[role=treeitem][data-path="${p}"]`).click(),
    path,
  );
  await until(
    () =>
      s.exec(() =>
        document
          .querySelector("[data-testid=monaco-host] .view-lines")
          ?.textContent.replace(/\u00a0/g, " ")
          .includes("00000000 the"),
      ),
    "the file in the editor",
  );
  await s.exec(() =>
    document.querySelector("[data-testid=monaco-host] textarea").focus(),
  );
  // The probe of the typing benchmarks: the wall-clock time of the frame after each key's paint.
  await s.exec(installProbe);
  const id = await viewerWindow(s);
  const bareHost = runBare(served, { mode: "keys", keys: KEYS });
  const bare = await bareHost.ready();
  const sent = { [id]: [], [bare]: [] };
  const block = Math.ceil(KEYS / KEY_BLOCKS);
  for (let typed = 0, turn = 0; typed < KEYS; typed += block, turn++) {
    const count = Math.min(block, KEYS - typed);
    // Each page goes first in every other turn.
    for (const w of turn % 2 ? [bare, id] : [id, bare])
      sent[w].push(...(await typeKeys(w, count)));
  }
  await until(
    () => s.exec((n) => window.__paintedAt.length >= n, KEYS),
    "every key painted",
  );
  const ours = await s.exec(() => window.__paintedAt.slice());
  return {
    ours: latenciesFromSending(sent[id], ours, "ours"),
    bare: latenciesFromSending(
      sent[bare],
      (await bareHost.exited).times,
      "bare page",
    ),
  };
}

// ---- the run ----

const work = mkdtempSync(join(tmpdir(), "velmaro-fv-open-"));
try {
  const fixtures = join(work, "project");
  makeFixtures(fixtures);
  const served = join(work, "served");
  mkdirSync(served);
  for (const name of ["big.png", "doc.pdf", "big-head.txt", "edit.txt"])
    symlinkSync(join(fixtures, name), join(served, name));
  symlinkSync(join(NODE_MODULES, "pdfjs-dist"), join(served, "pdfjs"));
  symlinkSync(join(NODE_MODULES, "monaco-editor"), join(served, "monaco"));
  symlinkSync(
    new URL(
      "../frontend/src/fileviewer/editor/editorOptions.json",
      import.meta.url,
    ).pathname,
    join(served, "editor-options.json"),
  );

  const ours = await ourRuns(fixtures, served, CASES);
  console.log(
    `both windows ${viewerSize} (the page's size in the file viewer)`,
  );
  for (const mode of CASES) {
    const {
      times: peer,
      reads: peerReads,
      first: peerFirst,
    } = ours[`${mode}-bare`];
    const stat = mode === "keys" ? p95 : median;
    const o = stat(ours[mode]);
    const p = stat(peer);
    const list = (l) =>
      mode === "keys"
        ? `${l.length} keys, p50 ${median(l).toFixed(0)} ms`
        : l.map((t) => t.toFixed(0)).join(", ");
    console.log(
      `${mode}: ours ${o.toFixed(1)} ms [${list(ours[mode])}] vs bare ${p.toFixed(1)} ms [${list(peer)}]` +
        `${mode === "keys" ? " (p95)" : " (median)"}: ${(o / p).toFixed(2)}× (goal ≤ ${GOALS[mode]}×); ` +
        `load average ${loadavg()
          .map((l) => l.toFixed(1))
          .join(" ")}`,
    );
    // The opening left out of the figures: the first of its kind in the program's window (a PDF's
    // starts pdf.js's worker, which later ones reuse) and in the bare page.
    if (typeof peerFirst === "number")
      console.log(
        `${mode}: first opening (not counted) ours ${ours[`${mode}-first`].toFixed(0)} ms ` +
          `vs bare ${peerFirst.toFixed(0)} ms`,
      );
    // Where the text case's time goes: the read's answer in the page against the bare page's
    // fetch and decoding of the same bytes; the rest is the editor's in both.
    if (ours[`${mode}-read`] && peerReads?.length)
      console.log(
        `${mode}: of which the read ${median(ours[`${mode}-read`]).toFixed(1)} ms ` +
          `vs the bare fetch and decoding ${median(peerReads).toFixed(1)} ms (medians)`,
      );
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
