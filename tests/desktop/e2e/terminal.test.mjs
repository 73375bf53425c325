// The file viewer's terminal panel in the real program: Ctrl+` opens a shell in the open folder,
// a paste from the X clipboard reaches the shell once, Ctrl+C ends a flood while the page keeps
// answering, and the pane is titled by the shell that really runs.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { KEY, startProgram } from "./terminal-window.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

// Owns the X clipboard with `text` until stopped, as a user's other program would.
// Answers once the clipboard holds the text: on a busy machine xclip may take a while to own it,
// and a paste before that would paste nothing.
async function clipboardOwner(text) {
  const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-in"], {
    stdio: ["pipe", "ignore", "ignore"],
  });
  owner.stdin.end(text);
  const held = () =>
    new Promise((resolve) =>
      execFile(
        "xclip",
        ["-selection", "clipboard", "-out"],
        { timeout: 10000 },
        (error, out) => resolve(!error && out === text),
      ),
    );
  const until = Date.now() + 60000;
  while (!(await held())) {
    if (Date.now() > until) {
      owner.kill();
      throw new Error("xclip never took the clipboard");
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return () => owner.kill();
}

// The pane is titled "终端 1" until the session list names its shell, which may answer after the
// first prompt is drawn.
const titled = (app, want) =>
  app.s.until(
    async () =>
      JSON.stringify(
        await app.s.exec(() =>
          [...document.querySelectorAll("[data-testid=terminal-title]")].map(
            (el) => el.textContent,
          ),
        ),
      ) === JSON.stringify(want),
    `the pane titled ${want}`,
    60000,
  );

describe("terminal panel in the desktop program", () => {
  let app;

  before(async () => {
    app = await startProgram(BIN, "/bin/bash");
  });

  after(async () => {
    await app?.close();
  });

  test("Ctrl+` opens a shell in the open folder, titled by the shell", async () => {
    await app.chord(KEY.ctrl, "`");
    await app.prompt();
    await titled(app, ["bash 1"]);
    await app.click("[data-testid=terminal-pane] .screen");
    await app.type(`pwd${KEY.enter}`);
    await app.waitLines("pwd's answer", (l) => l.includes(app.root));
  });

  test("a paste from the X clipboard reaches the shell once", async () => {
    await app.prompt();
    const release = await clipboardOwner("echo velmaro-paste-$((20+3))");
    try {
      await app.chord(KEY.ctrl, "v");
      await app.waitLines("the pasted command at the prompt", (l) =>
        l.at(-1).endsWith("echo velmaro-paste-$((20+3))"),
      );
      await app.type(`${KEY.enter}echo end-of-paste${KEY.enter}`);
      const l = await app.waitLines("the marker after the paste", (l) =>
        l.includes("end-of-paste"),
      );
      // One command line and one answer: a second delivery would show both twice.
      assert.equal(l.filter((x) => x === "velmaro-paste-23").length, 1);
      assert.equal(
        l.filter((x) => x.endsWith("echo velmaro-paste-$((20+3))")).length,
        1,
      );
    } finally {
      release();
    }
  });

  test("Ctrl+C ends a flood of output while the page keeps answering", async () => {
    await app.type(`clear${KEY.enter}`);
    await app.prompt();
    await app.type(`yes velmaro-flood${KEY.enter}`);
    await app.waitLines("the flood", (l) =>
      l.slice(-3).every((x) => x === "velmaro-flood"),
    );
    // Script calls still come back while the shell floods the pane.
    for (let i = 0; i < 3; i++)
      assert.equal(await app.s.exec(() => document.readyState), "complete");
    await app.chord(KEY.ctrl, "c");
    try {
      await app.prompt();
    } catch (e) {
      // Tells a key that never reached the shell (or was taken as a copy) from a pane that
      // stopped taking output.
      const selection = await app.s.exec(() =>
        document
          .querySelector("[data-testid=terminal-pane] .screen")
          ?.xterm?.getSelection(),
      );
      const running = await new Promise((resolve) =>
        execFile("pgrep", ["-f", "yes velmaro-flood"], (error) =>
          resolve(!error),
        ),
      );
      e.message += `\n--- the flood still runs: ${running}; selection: ${JSON.stringify(selection)}`;
      throw e;
    }
    await app.type(`echo after-flood${KEY.enter}`);
    // The answer and a fresh prompt end the buffer: a flood still running would follow them.
    await app.waitLines("a command after the flood", (l) => {
      const at = l.lastIndexOf("after-flood");
      return at > 0 && at === l.length - 2 && /[$#]$/.test(l.at(-1));
    });
  });
});

describe("terminal panel with SHELL=/bin/sh", () => {
  let app;

  before(async () => {
    app = await startProgram(BIN, "/bin/sh");
  });

  after(async () => {
    await app?.close();
  });

  test("the pane is titled by the shell that runs", async () => {
    await app.chord(KEY.ctrl, "`");
    await app.prompt();
    await titled(app, ["sh 1"]);
  });
});
