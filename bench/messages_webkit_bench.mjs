// The message list benchmark of messages_bench.mjs in WebKitGTK: the same test page, fake gateway,
// answer and seeds, loaded in the bare WebKitGTK host (a window of 1000 × 800) and driven from
// inside it by messages_webkit_driver.html, since WebKit offers no remote protocol here.
// Streaming: the wall-clock time from the send to the paint after the last code block appears
// (two frames), against one render of the finished message in the same page (goal ≤ 3×);
// alternating runs, the median of each. WebKit has no counter of the main thread's busy time,
// so both sides are wall-clock times.
// Long chat: 3,000 messages loaded page by page from the top (the user's wheel: a wheel event,
// then the scroll to the top), then scrolled by a fixed script (+400 px every 16 ms, 120 steps),
// against the list's static copy with the page's CSS in a fresh host: p95 frame interval (goal
// ≤ 1.25×), the web processes' proportional set size after the scroll (goal ≤ 2×; WebKit offers a
// page no forced collection, so neither side is collected first; a second reading after ten idle
// seconds, when the collector's timers may have run, is reported beside it), and the time per
// older page.
//   node bench/messages_webkit_bench.mjs <s2-bare-host>   (on an X display; see run-messages-webkit.sh)
import { spawn } from "node:child_process";
import { copyFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { startTestPage } from "../frontend/e2e/testpage.mjs";
import {
  LONG_TURNS,
  STREAMED_PRES,
  longSeed,
  median,
  streamEvents,
  streamSeed,
} from "./messages_workload.mjs";
import { treePss } from "./tree_memory.mjs";

const [bareHost] = process.argv.slice(2);
const RUNS = Number(process.env.RUNS ?? 5);
const events = streamEvents();

/** The proportional set size of the web processes under the host, in MB, and their count. */
const webProcessMemory = (hostPid) => treePss(hostPid, "WebKitWebProcess");

const testPage = await startTestPage();
for (const file of ["messages_webkit_driver.html", "messages_static_copy.mjs"])
  copyFileSync(new URL(file, import.meta.url), join(testPage.root, file));

// What the driver asks for: gateway set-ups (through the same helpers as the chromium run), the
// host's memory, and a place for the static copy on the page's origin.
let hostPid = 0;
const routes = {
  "/stream": async () => {
    const url = await testPage.pageUrl(streamSeed());
    await testPage.control("POST", "/__test/stream/script", { events });
    return { url };
  },
  "/long": async () => ({ url: await testPage.pageUrl(longSeed(LONG_TURNS)) }),
  "/memory": async () => webProcessMemory(hostPid),
  "/static": async (body) => {
    writeFileSync(join(testPage.root, "messages_static.html"), body);
    return {};
  },
};
const rpc = createServer(async (req, res) => {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  let status = 200;
  let answer;
  try {
    const route = routes[req.url];
    if (!route) throw new Error(`no route ${req.url}`);
    answer = await route(Buffer.concat(chunks).toString());
  } catch (error) {
    status = 500;
    answer = { error: String(error) };
  }
  res.writeHead(status, {
    "content-type": "application/json",
    "access-control-allow-origin": testPage.siteUrl,
  });
  res.end(JSON.stringify(answer));
});
await new Promise((resolve) => rpc.listen(0, "127.0.0.1", resolve));
const rpcUrl = `http://127.0.0.1:${rpc.address().port}`;

/** One bare host on the driver in `mode`: its notes to stderr, its result line parsed. */
function runHost(mode) {
  const query = new URLSearchParams({
    rpc: rpcUrl,
    mode,
    runs: RUNS,
    pres: STREAMED_PRES,
  });
  const url = `${testPage.siteUrl}/messages_webkit_driver.html?${query}`;
  const child = spawn(bareHost, ["--url", url, "1000x800"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  hostPid = child.pid;
  // Each line but the last is a note; the last is the result.
  let last = "";
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (last) process.stderr.write(`  ${mode}: ${last}\n`);
    last = line;
  });
  const timer = setTimeout(() => child.kill(), 30 * 60_000);
  return new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      if (code !== 0 || !last)
        return reject(new Error(`host (${mode}) ended: ${code ?? signal}`));
      const parsed = JSON.parse(last);
      if (parsed.error)
        return reject(new Error(`driver (${mode}): ${parsed.error}`));
      resolve(parsed);
    });
  });
}

try {
  const { streamed, single } = await runHost("stream");
  const s = median(streamed);
  const r = median(single);
  console.log(
    `WebKitGTK streaming 60 KB in ${events.length - 1} events: send to final paint ${s.toFixed(0)} ms; ` +
      `one render of the finished message ${r.toFixed(0)} ms (wall clock: WebKit has no main-thread ` +
      `busy counter); ratio ${(s / r).toFixed(2)} (goal ≤ 3)`,
  );

  const app = await runHost("long");
  const plain = await runHost("static");
  const { pageTimes } = app;
  console.log(
    `WebKitGTK long chat, ${app.loaded} messages in ${pageTimes.length} older pages: time per ` +
      `older page median ${median(pageTimes).toFixed(0)} ms, last ` +
      `${pageTimes[pageTimes.length - 1].toFixed(0)} ms (reported)`,
  );
  const [a, b] = [app.frames, plain.frames];
  console.log(
    `WebKitGTK long chat p95 frame interval ${a.p95.toFixed(1)} ms vs static ${b.p95.toFixed(1)} ms ` +
      `(median ${a.median.toFixed(1)} vs ${b.median.toFixed(1)} ms, ${a.frames} vs ${b.frames} frames; ` +
      `ratio ${(a.p95 / b.p95).toFixed(2)}, goal ≤ 1.25)`,
  );
  const [m, n] = [app.memory, plain.memory];
  console.log(
    `WebKitGTK long chat memory ${m.after.mb.toFixed(0)} MB vs static ${n.after.mb.toFixed(0)} MB ` +
      `(Pss of the host's ${m.after.processes} and ${n.after.processes} web processes after the ` +
      `scroll; WebKit offers no forced collection; ratio ${(m.after.mb / n.after.mb).toFixed(2)}, ` +
      `goal ≤ 2); after 10 idle seconds ${m.idle.mb.toFixed(0)} MB vs ${n.idle.mb.toFixed(0)} MB ` +
      `(ratio ${(m.idle.mb / n.idle.mb).toFixed(2)})`,
  );
} finally {
  rpc.close();
  await testPage.close();
}
