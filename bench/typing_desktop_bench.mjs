// Typing while a turn streams, in the real program (WebKitGTK) signed in to the fake gateway: the
// workload of typing_workload.mjs with the keys typed on the X keyboard (XTest) and the latency
// taken from each key's sending to the frame after its paint, on the machine's wall clock. Run on
// an X display with a window manager (run-typing.sh).
import { openChat } from "../tests/desktop/e2e/chatapp.mjs";
import { activate, sleep, until, xtool } from "../tests/desktop/e2e/x11.mjs";
import {
  installProbe,
  KEY_GAP_MS,
  latenciesFromSending,
  measure,
  report,
  seed,
  TEXT,
} from "./typing_workload.mjs";

const app = await openChat({ prefix: "velmaro-typing-bench-", seed: seed() });
const { session } = app;

const page = {
  async open(sessionId) {
    // The page takes a session from its address and then clears it; an address written while the
    // page is still clearing the previous one is replaced by that clearing and is written again.
    const selected = `.session-row.selected[data-session-id="${sessionId}"]`;
    await until(async () => {
      if (await app.has(selected)) return true;
      const pending = await session.exec(() =>
        location.hash.includes("sessionId="),
      );
      if (!pending)
        await session.exec((id) => {
          location.hash = `#/chat?agentId=a1&sessionId=${id}`;
        }, sessionId);
      return false;
    }, `session ${sessionId}`);
    await session.exec(installProbe);
  },
  evaluate: (fn) => session.exec(fn),
  async typeText() {
    await app.click('[data-testid="chat-input-box"]');
    await activate(app.main);
    await session.exec(() => (window.__paintedAt = []));
    const sent = [];
    for (const ch of TEXT) {
      sent.push(Number(xtool("key", ch === " " ? "space" : ch)));
      await sleep(KEY_GAP_MS);
    }
    await sleep(300);
    // Timed from the moment each key went to the X server: the event's own time stamp is the
    // toolkit's reading of the server's clock, which under Xvfb was off by up to seconds in
    // some runs (every key of a round "late", the idle ones too).
    const painted = await session.exec(() => window.__paintedAt.slice());
    const lat = latenciesFromSending(sent, painted, "the chat");
    // Emptied the way React hears it (the value setter, then an input event).
    await session.exec(() => {
      const box = document.querySelector('[data-testid="chat-input-box"]');
      Object.getOwnPropertyDescriptor(
        HTMLTextAreaElement.prototype,
        "value",
      ).set.call(box, "");
      box.dispatchEvent(new Event("input", { bubbles: true }));
    });
    return lat;
  },
};

try {
  const t = await app.control("POST", "/__test/tokens/issue", {
    expInSec: 48 * 3600,
  });
  const { loaded, idle, marked } = await measure(page, {
    control: app.control,
    gatewayUrl: app.fake.url,
    token: t.accessToken,
    rounds: Number(process.env.ROUNDS ?? 3),
  });
  report("WebKitGTK (the program)", loaded, idle, marked);
} finally {
  await app.close();
}
