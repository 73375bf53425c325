// The real program with the file viewer open on an empty folder, ready for its terminal panel.
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openFileViewer, openRecentFolder } from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

export const KEY = { ctrl: "\uE009", enter: "\uE007" };
const WAIT = 60000;

// The program under a private home: its settings, and the login shell's startup files (this
// machine's own could print or wait on a lock) stay out of the test.
export async function startProgram(binary, shell) {
  const home = realpathSync(
    mkdtempSync(join(tmpdir(), "velmaro-term-desktop-")),
  );
  const root = join(home, "project");
  mkdirSync(root);
  mkdirSync(join(home, "shell-home"));
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, "config"),
    HOME: join(home, "shell-home"),
    SHELL: shell,
  });
  const s = await Session.open(driver, binary);
  await s.nameWindows(WAIT);
  await openFileViewer(s, root);
  const app = {
    s,
    root,
    click: (css) => s.click(css),
    chord: (...keys) =>
      s.keys([
        {
          type: "key",
          id: "keyboard",
          actions: [
            ...keys.map((k) => ({ type: "keyDown", value: k })),
            ...[...keys].reverse().map((k) => ({ type: "keyUp", value: k })),
          ],
        },
      ]),
    type: (text) =>
      s.keys([
        {
          type: "key",
          id: "keyboard",
          actions: [...text].flatMap((c) => [
            { type: "keyDown", value: c },
            { type: "keyUp", value: c },
          ]),
        },
      ]),
    // Pane `i`'s buffer as lines, trailing blanks cut and empty lines at the end dropped.
    lines: async (i = 0) => {
      const all = await s.exec((i) => {
        const el = document.querySelectorAll(
          "[data-testid=terminal-pane] .screen",
        )[i];
        const b = el?.xterm?.buffer.active;
        if (!b) return [];
        const out = [];
        for (let y = 0; y < b.length; y++)
          out.push(b.getLine(y).translateToString(true).trimEnd());
        return out;
      }, i);
      while (all.length && all[all.length - 1] === "") all.pop();
      return all;
    },
    async waitLines(what, check) {
      let last = [];
      try {
        return await s.until(
          async () => {
            last = await app.lines();
            return check(last) ? last : null;
          },
          what,
          WAIT,
        );
      } catch (e) {
        throw new Error(`${e.message}\n--- screen ---\n${last.join("\n")}`);
      }
    },
    prompt: () =>
      app.waitLines(
        "the prompt",
        (l) => l.length > 0 && /[$#]$/.test(l.at(-1)),
      ),
    async close() {
      await s.close();
      await driver.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
  // The folder from the recent menu, as a user opens it.
  await openRecentFolder(s, root);
  await s.until(
    () =>
      s.exec(
        (name) =>
          document
            .querySelector("[data-testid=workspace-button]")
            ?.textContent.includes(name),
        "project",
      ),
    "the folder open",
    WAIT,
  );
  return app;
}
