// A previewed HTML page that never gives the file viewer's page its thread back, in the real
// program: one that loops for ever, and one that asks alert() in a loop. Either way the window
// must come back to a working editor with the text the user had not saved, and the other windows
// must keep answering.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  chord,
  clickTreeRow,
  fileViewerProgram,
  typeText,
} from "./fileviewer-window.mjs";
import { sleep } from "./x11.mjs";

const program = fileViewerProgram("velmaro-preview-hang-");
const { root } = program;
const notes = join(root, "notes.txt");
writeFileSync(notes, "first line\n");
writeFileSync(
  join(root, "spin.html"),
  "<!doctype html><title>spin</title><p>spin</p><script>for (;;) {}</script>",
);
writeFileSync(
  join(root, "alerts.html"),
  '<!doctype html><title>alerts</title><script>for (let i = 1; ; i++) alert("again " + i);</script>',
);

const KEY = { ctrl: "\uE009", end: "\uE010", shift: "\uE008" };

describe("a previewed page that never yields", () => {
  let s;

  before(async () => {
    s = await program.start();
  });

  after(async () => {
    await program.stop();
  });

  const keys = (...values) => chord(s, ...values);
  // The notes tab as the page shows it: whether it is there, dirty, and the editor's lines.
  const notesTab = () =>
    s.exec((p) => {
      const tab = document.querySelector(`[role=tab][title="${p}"]`);
      return {
        marked: Boolean(window.__beforeHang),
        open: Boolean(tab),
        dirty: tab?.dataset.dirty === "true",
        active: tab?.getAttribute("aria-selected") === "true",
        lines: [...document.querySelectorAll(".monaco-editor .view-line")].map(
          (l) => l.textContent.replace(/\u00a0/g, " "),
        ),
      };
    }, notes);

  const typeIntoNotes = async (text) => {
    await clickTreeRow(s, notes);
    await s.until(
      async () =>
        (await notesTab()).active && (await notesTab()).lines.length > 0,
      "the notes in the editor",
      60000,
    );
    await s.exec(() =>
      document.querySelector(".monaco-editor textarea").focus(),
    );
    await keys(KEY.ctrl, KEY.end);
    await typeText(s, text);
    await s.until(
      async () => (await notesTab()).dirty,
      "the notes marked unsaved",
      30000,
    );
  };

  // Keys go to the window all along, each once the last one was taken: a key the page leaves
  // unanswered is what tells the program it hangs, and the driver takes keys while a script it
  // runs in the page waits for the hung page.
  const pressingKeys = () => {
    let on = true;
    void (async () => {
      while (on) {
        await keys(KEY.shift).catch(() => {});
        await sleep(300);
      }
    })();
    return () => (on = false);
  };

  // Until a new document of the window shows the notes tab again; `step` runs first each time.
  const untilRecovered = async (what, step = async () => {}) => {
    const stop = pressingKeys();
    try {
      return await s.until(
        async () => {
          await step();
          const now = await notesTab();
          return !now.marked && now.open ? now : null;
        },
        what,
        120000,
      );
    } finally {
      stop();
    }
  };

  const showNotes = () =>
    s.until(
      () =>
        s.exec((p) => {
          const tab = document.querySelector(`[role=tab][title="${p}"]`);
          tab?.click();
          return tab?.getAttribute("aria-selected") === "true";
        }, notes),
      "the notes tab shown",
      30000,
    );

  const openPreview = async (name) => {
    await s.exec(() => {
      window.__beforeHang = true;
    });
    await clickTreeRow(s, join(root, name));
  };

  test("a page that loops for ever: the window comes back with the unsaved text", async () => {
    await typeIntoNotes("kept through a hang");
    await openPreview("spin.html");
    const state = await untilRecovered("the window back after the hang");
    assert.ok(state.dirty, "the notes still unsaved");
    // The folder the hung page's preview allowed went with that page.
    const stale = await s.run(
      (u) => fetch(u).then((r) => r.status),
      `fvasset://localhost${root.split("/").map(encodeURIComponent).join("/")}/notes.txt`,
    );
    assert.equal(stale.ok, 403);

    // The restored text is the one typed: saving it writes exactly that.
    await showNotes();
    await s.until(
      async () =>
        (await notesTab()).lines.join("\n").includes("kept through a hang"),
      "the restored text in the editor",
      30000,
    );
    await s.exec(() =>
      document.querySelector(".monaco-editor textarea").focus(),
    );
    await keys(KEY.ctrl, "s");
    await s.until(
      () => readFileSync(notes, "utf8") === "first line\nkept through a hang",
      "the restored text saved",
      30000,
    );

    // The main window never stopped.
    const viewer = await s.req("GET", "/window");
    await s.switchTo(s.windows.main);
    assert.equal(await s.exec(() => 6 * 7), 42);
    await s.switchTo(viewer);
  });

  test("alert() in a loop: the dialogs stop coming and the window comes back", async () => {
    await typeIntoNotes(" and through alerts");
    await openPreview("alerts.html");
    // The user answers the dialogs as they come (and the driver dismisses one that is open
    // when it is asked for anything else); after a few in a row the page gets no more, and the
    // loop it goes on with is ended.
    const state = await untilRecovered(
      "the window back after the alerts",
      async () => {
        if ((await s.req("GET", "/alert/text").catch(() => null)) !== null)
          await s.req("POST", "/alert/accept", {}).catch(() => {});
      },
    );
    assert.ok(state.dirty, "the notes still unsaved");
    await showNotes();
    await s.until(
      async () =>
        (await notesTab()).lines
          .join("\n")
          .includes("kept through a hang and through alerts"),
      "the restored text in the editor",
      30000,
    );
  });
});
