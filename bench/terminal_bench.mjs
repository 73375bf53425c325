// The terminal panel in the real program: `cat` of a 64 MiB text file (80-column lines) in a
// pane until the emulator has parsed its last byte, against the same bytes written from memory
// into a bare emulator of the same size and options in the same page, paced by its own write
// callbacks (goal: ours ≥ 0.8× the direct feed's throughput). Also the pane's peak of bytes
// handed to the emulator and not yet parsed, and the time from Ctrl+C during `yes` to the last
// output drawn. The median of three runs each (BENCH_RUNS); BENCH_MIB sets the file size.
// BENCH_PROFILE=1 also prints, per run, how long each emulator had nothing to parse and the
// pane's takes: their round trips, how many were asked while the emulator idled, answered short
// of what was asked (the native box had less) or left the box empty.
//
//   node bench/terminal_bench.mjs <velmaro>   (on an X display; see run-terminal.sh)
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { KEY, startProgram } from "../tests/desktop/e2e/terminal-window.mjs";

const [velmaro] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
// Whole lines only, so that the end marker starts a line of its own.
const LINES = Math.floor((Number(process.env.BENCH_MIB ?? 64) << 20) / 80);
const SIZE = LINES * 80;
const median = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const mibps = (ms) => SIZE / (1 << 20) / (ms / 1000);

// 80 columns: 79 characters and the line end, numbered so that no two lines are alike.
function text() {
  const line = (i) => `${String(i).padStart(9, "0")} ${"x".repeat(69)}\n`;
  const lines = [];
  for (let i = 0; i < LINES; i++) lines.push(line(i));
  return lines.join("");
}

// Runs `fn` in the page and polls for its result: a run can outlast one WebDriver request.
async function measure(app, fn, ...args) {
  await app.s.req("POST", "/execute/sync", {
    script: `window.__bench = null;
      Promise.resolve((${fn}).apply(null, arguments)).then(
        (value) => (window.__bench = { value }),
        (error) => (window.__bench = { error: String(error) }));`,
    args,
  });
  let shown = Date.now();
  const r = await app.s.until(
    async () => {
      if (process.env.BENCH_TRACE && Date.now() - shown > 10000) {
        shown = Date.now();
        console.error((await app.lines()).slice(-2).join(" | "));
      }
      return app.s.exec(() => window.__bench);
    },
    "the run",
    1800000,
  );
  if (r.error) throw new Error(r.error);
  return { ok: r.value };
}

const app = await startProgram(velmaro, "/bin/bash");
try {
  await app.s.req("POST", "/timeouts", { script: 900000 });
  writeFileSync(join(app.root, "big.txt"), text());
  await app.chord(KEY.ctrl, "`");
  await app.prompt();

  const ours = [];
  const direct = [];
  let peak = 0;
  const meanTakes = [];
  for (let run = 0; run < RUNS; run++) {
    const r = await measure(app, async () => {
      const term = document.querySelector(
        "[data-testid=terminal-pane] .screen",
      ).xterm;
      term.clear();
      let pending = 0;
      let peak = 0;
      // Where the time goes: how long the emulator had nothing to parse, and each take's round
      // trip (from the call to its answer) with what it asked for and got.
      let idle = 0;
      let idleSince = null;
      const takes = [];
      const write = term.write;
      term.write = (data, done) => {
        const n = data.length;
        if (pending === 0 && idleSince !== null)
          idle += performance.now() - idleSince;
        pending += n;
        peak = Math.max(peak, pending);
        write.call(term, data, () => {
          pending -= n;
          if (pending === 0) idleSince = performance.now();
          done?.();
        });
      };
      const ended = new Promise((resolve) => {
        const sub = term.onWriteParsed(() => {
          const b = term.buffer.active;
          for (
            let y = b.baseY + b.cursorY;
            y >= b.baseY + b.cursorY - 2 && y >= 0;
            y--
          ) {
            if (b.getLine(y)?.translateToString(true).startsWith("END-OF-2")) {
              sub.dispose();
              resolve(performance.now());
            }
          }
        });
      });
      const session = document.querySelector(
        "[data-testid=terminal-pane] .screen",
      ).paneSession;
      const deps = session.deps;
      const invoke = deps.invokeCached;
      deps.invokeCached = (cmd, args) => {
        if (cmd !== "fv_pty_take") return invoke(cmd, args);
        const t = {
          asked: performance.now(),
          max: args.max,
          starved: pending === 0,
        };
        return invoke(cmd, args).then((answer) => {
          t.answered = performance.now();
          t.bytes = answer.byteLength - 1;
          t.more = new Uint8Array(answer)[0] === 1;
          takes.push(t);
          return answer;
        });
      };
      const before = { takes: session.takes, taken: session.taken };
      const start = performance.now();
      idleSince = start;
      term.input("cat big.txt; echo END-OF-$((1+1))\r");
      const end = await ended;
      term.write = write;
      deps.invokeCached = invoke;
      const rtt = takes.map((t) => t.answered - t.asked).sort((a, b) => a - b);
      const starved = takes.filter((t) => t.starved);
      return {
        ms: end - start,
        peak,
        meanTake:
          (session.taken - before.taken) / (session.takes - before.takes),
        profile: {
          idleMs: idle,
          takes: takes.length,
          rttSum: rtt.reduce((a, b) => a + b, 0),
          rttMedian: rtt[Math.floor(rtt.length / 2)],
          rttP90: rtt[Math.floor(rtt.length * 0.9)],
          starvedTakes: starved.length,
          starvedRttSum: starved.reduce((a, t) => a + t.answered - t.asked, 0),
          short: takes.filter((t) => t.bytes < t.max).length,
          empty: takes.filter((t) => !t.more).length,
        },
      };
    });
    ours.push(r.ok.ms);
    if (process.env.BENCH_PROFILE)
      console.error("ours", JSON.stringify(r.ok.profile));
    peak = Math.max(peak, r.ok.peak);
    meanTakes.push(r.ok.meanTake);
    await app.prompt();

    const d = await measure(
      app,
      async (count) => {
        const pane = document.querySelector(
          "[data-testid=terminal-pane] .screen",
        );
        const term = pane.xterm;
        const box = pane.getBoundingClientRect();
        const host = document.createElement("div");
        Object.assign(host.style, {
          position: "fixed",
          left: `${box.left}px`,
          top: `${box.top}px`,
          width: `${box.width}px`,
          height: `${box.height}px`,
          zIndex: 10000,
        });
        document.body.append(host);
        const bare = new term.constructor({
          cols: term.cols,
          rows: term.rows,
          fontSize: term.options.fontSize,
          fontFamily: term.options.fontFamily,
          lineHeight: term.options.lineHeight,
          scrollback: term.options.scrollback,
          allowProposedApi: true,
          theme: term.options.theme,
        });
        bare.open(host);
        // The same bytes as the file, made before the clock starts, in the pane's event size.
        const encoder = new TextEncoder();
        const chunks = [];
        for (let first = 0; first < count; first += 819) {
          let piece = "";
          for (let i = first; i < Math.min(first + 819, count); i++)
            piece += `${String(i).padStart(9, "0")} ${"x".repeat(69)}\n`;
          chunks.push(encoder.encode(piece));
        }
        const start = performance.now();
        let idle = 0;
        let idleSince = null;
        await new Promise((resolve) => {
          let next = 0;
          let pending = 0;
          const feed = () => {
            while (next < chunks.length && pending < 1 << 20) {
              const chunk = chunks[next++];
              if (pending === 0 && idleSince !== null)
                idle += performance.now() - idleSince;
              pending += chunk.length;
              bare.write(chunk, () => {
                pending -= chunk.length;
                if (pending === 0) idleSince = performance.now();
                if (next === chunks.length && pending === 0) resolve();
                else if (pending < 256 << 10) feed();
              });
            }
          };
          feed();
        });
        const ms = performance.now() - start;
        bare.dispose();
        host.remove();
        return { ms, idleMs: idle };
      },
      LINES,
    );
    direct.push(d.ok.ms);
    if (process.env.BENCH_PROFILE)
      console.error("direct idle ms", d.ok.idleMs.toFixed(0));
  }

  // Ctrl+C during a flood: from the key to the last frame the emulator drew.
  const stops = [];
  for (let run = 0; run < RUNS; run++) {
    const r = await measure(app, async () => {
      const term = document.querySelector(
        "[data-testid=terminal-pane] .screen",
      ).xterm;
      const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      term.input("yes\r");
      await sleep(1000);
      let last = 0;
      const parsed = term.onWriteParsed(() => (last = performance.now()));
      const drawn = term.onRender(() => (last = performance.now()));
      const start = performance.now();
      term.input("\x03");
      // The prompt is back and nothing more came for two seconds.
      const prompt = () => {
        const b = term.buffer.active;
        return /[$#] ?$/.test(
          b
            .getLine(b.baseY + b.cursorY)
            .translateToString(true)
            .trimEnd() + " ",
        );
      };
      while (!prompt() || performance.now() - Math.max(last, start) < 2000)
        await sleep(100);
      parsed.dispose();
      drawn.dispose();
      return last - start;
    });
    stops.push(r.ok);
    await app.prompt();
  }

  const o = median(ours);
  const d = median(direct);
  console.log(
    `cat of ${(SIZE / (1 << 20)).toFixed(0)} MiB in a pane: ${o.toFixed(0)} ms (${mibps(o).toFixed(1)} MiB/s) ` +
      `[${ours.map((t) => t.toFixed(0)).join(", ")}] vs direct feed ${d.toFixed(0)} ms ` +
      `(${mibps(d).toFixed(1)} MiB/s) [${direct.map((t) => t.toFixed(0)).join(", ")}]: ` +
      `${(d / o).toFixed(2)}× the direct throughput (goal ≥ 0.8×)`,
  );
  console.log(
    `peak bytes handed to the emulator and not yet parsed: ${(peak / (1 << 20)).toFixed(2)} MiB; ` +
      `mean take ${(median(meanTakes) / 1024).toFixed(0)} KiB`,
  );
  console.log(
    `Ctrl+C during yes to the last output drawn: ${median(stops).toFixed(0)} ms ` +
      `[${stops.map((t) => t.toFixed(0)).join(", ")}]`,
  );
} finally {
  await app.close();
}
