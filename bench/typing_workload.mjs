// The typing benchmark's workload, shared by its chromium and WebKitGTK runs: a chat of 1,000
// messages (all pages loaded, the view away from the end, so none is trimmed), 500 sessions in
// the sidebar, a turn streaming 20 events a second and a `session_updated` push every 200 ms;
// the baseline types the same text into an idle, empty session of the same page. A second
// baseline types there again with only the streaming page's running marks shown (the progress
// overlay's three dots and the sidebar's pulse, as bare elements with the same animations): a
// browser that draws a running animation puts every frame, a key's too, on its frame clock, so
// this baseline shows how much of the gap any page with those marks pays.
import { longSessionSeed } from "../frontend/e2e/fake-gateway/seeds.mjs";
import { defaultData } from "../frontend/e2e/fake-gateway/state.mjs";

export const TEXT =
  "the quick brown fox jumps over the lazy dog while the answer streams in";
export const KEY_GAP_MS = 90;
export const MESSAGES = 1000;
const SESSIONS = 500;

export function seed() {
  const long = longSessionSeed({ turns: MESSAGES / 2 });
  const [busy] = long.sessions;
  const sessions = [
    { ...busy, title: "Long chat", updatedAt: new Date().toISOString() },
  ];
  for (let i = 1; i < SESSIONS; i++)
    sessions.push({ ...busy, id: `b${i}`, title: `Session ${i}`, memory: "" });
  sessions[1] = { ...sessions[1], id: "idle", title: "Idle" };
  return {
    settings: { ...defaultData().settings, language: "zh-CN" },
    sessions,
    messages: long.messages,
  };
}

/** A turn of 20 content events a second for `seconds`. */
function streamScript(seconds) {
  const events = [];
  for (let i = 0; i < seconds * 20; i++)
    events.push({
      delayMs: 50,
      event: {
        type: "content",
        data: `Streamed words, part ${i}. `,
        modelName: "free-model",
      },
    });
  events.push({
    event: { type: "complete", status: "success", modelName: "free-model" },
  });
  return { events };
}

/** Pushes `session_updated` for the sidebar's sessions every 200 ms until stopped. */
function startPushes(control) {
  let n = 0;
  const timer = setInterval(() => {
    n += 1;
    void control("POST", "/__test/ws/push", {
      message: {
        type: "session_updated",
        payload: {
          sessionId: `b${2 + (n % 400)}`,
          agentId: "a1",
          unreadCount: n % 7,
          lastMessageSummary: `update ${n}`,
          updatedAt: new Date().toISOString(),
        },
      },
    }).catch(() => {});
  }, 200);
  return () => clearInterval(timer);
}

/**
 * Each key's time from its sending (the wall-clock times the X tool printed) to the frame after
 * its paint (the probe's `__paintedAt`); `who` names the page in the errors.
 */
export function latenciesFromSending(sent, painted, who) {
  if (sent.some((t) => !(t > 0)))
    throw new Error(`${who}: the X tool did not say when it sent a key`);
  if (painted.length !== sent.length)
    throw new Error(
      `${who}: ${sent.length} keys sent, ${painted.length} painted`,
    );
  return painted.map((t, i) => t - sent[i]);
}

// ---- in the page (passed as functions to the browser) ----

/**
 * Records, for every key press, the time from the event to the frame after its paint, and that
 * frame's wall-clock time (for a sender that knows when it sent the key).
 */
export function installProbe() {
  window.__lat = [];
  window.__paintedAt = [];
  if (window.__probe) return;
  window.__probe = true;
  document.addEventListener(
    "keydown",
    (e) => {
      const start = e.timeStamp;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          window.__lat.push(now - start);
          window.__paintedAt.push(performance.timeOrigin + now);
        };
        channel.port2.postMessage(0);
      });
    },
    true,
  );
}

/** Shows bare copies of the streaming page's running marks. */
function showRunningMarks() {
  const marks = document.createElement("div");
  marks.id = "__running-marks";
  marks.innerHTML = `<style>
    @keyframes __dot { 0%, 80%, 100% { opacity: 0.2; } 40% { opacity: 1; } }
    @keyframes __pulse {
      0%, 100% { opacity: 1; transform: scale(1); }
      50% { opacity: 0.35; transform: scale(0.8); }
    }
    #__running-marks { position: fixed; left: 24px; bottom: 24px; display: flex; gap: 12px; }
    #__running-marks b { width: 8px; height: 8px; border-radius: 50%; background: #22c55e;
      animation: __pulse 1.2s ease-in-out infinite; }
    #__running-marks span { display: inline-flex; gap: 3px; }
    #__running-marks i { width: 5px; height: 5px; border-radius: 50%; background: #888;
      animation: __dot 1.2s infinite; }
    #__running-marks i:nth-child(2) { animation-delay: 0.2s; }
    #__running-marks i:nth-child(3) { animation-delay: 0.4s; }
  </style><b></b><span><i></i><i></i><i></i></span>`;
  document.body.appendChild(marks);
}

function hideRunningMarks() {
  document.getElementById("__running-marks").remove();
}

/** One step of loading older pages: a wheel and a scroll to the top. Answers the row count. */
function loadStep() {
  const list = document.querySelector(".message-list");
  if (!list) return 0;
  list.dispatchEvent(new WheelEvent("wheel", { bubbles: true, deltaY: -2000 }));
  // A list already at the top hears no scroll from a second move there: step off it first.
  list.scrollTop = list.scrollTop === 0 ? 300 : 0;
  return document.querySelectorAll(".message-row").length;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SETTLE_MS = 1500;

/** Evaluates `fn` in the page until it answers something truthy (a minute at most). */
async function poll(page, fn, what) {
  const end = Date.now() + 60_000;
  for (;;) {
    const value = await page.evaluate(fn);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

/**
 * Loads every older page; gives up after a minute without a new page (a loaded machine is slow).
 * The count must hold for a moment: a session opened again shows the rows of its last visit
 * until its own reading of the latest page replaces them.
 */
async function loadAll(page) {
  let last = -1;
  let progressAt = Date.now();
  let fullSince = null;
  const started = Date.now();
  while (Date.now() - progressAt < 60_000) {
    const count = await page.evaluate(
      fullSince === null
        ? loadStep
        : () => document.querySelectorAll(".message-row").length,
    );
    if (count < MESSAGES) fullSince = null;
    else if (fullSince === null) fullSince = Date.now();
    else if (Date.now() - fullSince >= SETTLE_MS) {
      console.log(
        `  ${count} messages loaded in ${((Date.now() - started) / 1000).toFixed(0)} s`,
      );
      return;
    }
    if (count !== last) progressAt = Date.now();
    last = count;
    await sleep(100);
  }
  throw new Error(`only ${last} messages loaded`);
}

/**
 * The alternating rounds through `page` ({open(sessionId), evaluate(fn), typeText() → the
 * latencies of the typed keys}); the streaming turn is another client's, sent with `token`.
 */
export async function measure(page, { control, gatewayUrl, token, rounds }) {
  const loaded = [];
  const idle = [];
  const marked = [];
  const gateway = (path, body) =>
    fetch(`${gatewayUrl}/api/v1/agent/sessions/s1/${path}`, {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        Authorization: `Bearer ${token}`,
      },
      body: JSON.stringify(body ?? {}),
    }).then((r) => r.text());
  for (let round = 0; round < rounds; round++) {
    await page.open("idle");
    idle.push(...(await page.typeText()));
    await page.evaluate(showRunningMarks);
    marked.push(...(await page.typeText()));
    await page.evaluate(hideRunningMarks);

    await page.open("s1");
    await poll(
      page,
      () => document.querySelectorAll(".message-row").length > 0,
      "the messages",
    );
    await loadAll(page);
    // Longer than any typing round takes even on a loaded machine: the turn's end (and what the
    // page does then) falls outside the measured keys.
    await control("POST", "/__test/stream/script", streamScript(90));
    const turn = gateway("stream", {
      content: "go",
      attachments: [],
      clientId: "other-client",
    });
    // The reply streams below the screen, where the list does not draw it: the progress overlay
    // tells that the page follows the turn.
    await poll(
      page,
      () => !!document.querySelector(".progress-overlay .stall"),
      "the turn",
    );
    await sleep(500);
    const stop = startPushes(control);
    loaded.push(...(await page.typeText()));
    stop();
    const rows = await page.evaluate(
      () => document.querySelectorAll(".message-row").length,
    );
    if (rows < MESSAGES)
      throw new Error(`the chat had only ${rows} messages while typing`);
    await gateway("reset");
    await turn.catch(() => {});
  }
  return { loaded, idle, marked };
}

function percentile(list, p) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[
    Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))
  ];
}

export function report(engine, loaded, idle, marked) {
  const f = (v) => v.toFixed(1);
  const [l50, l95, i50, i95, m50, m95] = [
    percentile(loaded, 50),
    percentile(loaded, 95),
    percentile(idle, 50),
    percentile(idle, 95),
    percentile(marked, 50),
    percentile(marked, 95),
  ];
  console.log(
    `${engine}: keystroke to paint while streaming into ${MESSAGES} messages with pushes: ` +
      `p50 ${f(l50)} ms, p95 ${f(l95)} ms (${loaded.length} keys); idle empty session: ` +
      `p50 ${f(i50)} ms, p95 ${f(i95)} ms (${idle.length} keys); ` +
      `p95 ratio ${(l95 / i95).toFixed(2)} (goal ≤ 1.3), p50 ratio ${(l50 / i50).toFixed(2)}`,
  );
  console.log(
    `${engine}: the idle session with only the running marks: p50 ${f(m50)} ms, p95 ${f(m95)} ms ` +
      `(${marked.length} keys); streaming against it: p95 ratio ${(l95 / m95).toFixed(2)}, ` +
      `p50 ratio ${(l50 / m50).toFixed(2)}`,
  );
}
