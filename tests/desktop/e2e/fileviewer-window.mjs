import assert from "node:assert/strict";
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver, Session } from "./webdriver.mjs";

// The program in a private home, to be started on the file viewer with the project folder open:
// its settings stay under `home`, `root` is the (empty) project folder, and an xdg-open first on
// PATH appends each address the desktop hands out to the file `opened`. The program is the one
// VELMARO_BINARY names; `stop` (for `after`) ends whatever `start` got to and removes the home.
export function fileViewerProgram(prefix) {
  const binary = process.env.VELMARO_BINARY;
  assert.ok(binary, "VELMARO_BINARY must be set");
  const home = mkdtempSync(join(tmpdir(), prefix));
  const root = join(home, "project");
  const bin = join(home, "bin");
  const opened = join(home, "opened.txt");
  mkdirSync(root, { recursive: true });
  mkdirSync(bin, { recursive: true });
  writeFileSync(
    join(bin, "xdg-open"),
    `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`,
  );
  chmodSync(join(bin, "xdg-open"), 0o755);
  let driver = null;
  let s = null;
  return {
    home,
    root,
    opened,
    // Opens the file viewer window and there `root` from the recent folders menu, as a user
    // does; answers the session, which ends up in that window.
    async start() {
      driver = await Driver.start({
        LOCALAPPDATA: home,
        XDG_CONFIG_HOME: join(home, "config"),
        PATH: `${bin}:${process.env.PATH}`,
      });
      s = await Session.open(driver, binary);
      await s.nameWindows(60000);
      await openFileViewer(s, root);
      await openRecentFolder(s, root);
      return s;
    },
    async stop() {
      if (s) await s.close();
      if (driver) await driver.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Opens the file viewer window of a running program and shows its page in Chinese, with `dir` as
// the only recent folder; the session ends up in that window.
export async function openFileViewer(s, dir) {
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
  // The old document is marked: until the reload has replaced it, its button would pass for
  // the new page's, and a busy machine can take a while to start the reload.
  await s.exec((d) => {
    localStorage.setItem("quorvel.language", "zh-CN");
    localStorage.setItem("quorvel:fileviewer:recent-dirs", JSON.stringify([d]));
    window.__beforeReload = true;
    location.reload();
  }, dir);
  await s.until(
    () =>
      s.exec(
        () =>
          !window.__beforeReload &&
          !!document.querySelector("[data-testid=workspace-button]"),
      ),
    "the page",
    60000,
  );
}

// Opens `dir` from the title bar's recent folders menu of the file viewer page.
export async function openRecentFolder(s, dir) {
  // The page may still be settling after its reload: the button is clicked once it is there.
  await s.until(
    () =>
      s.exec(() => {
        const button = document.querySelector("[data-testid=workspace-button]");
        button?.click();
        return Boolean(button);
      }),
    "the recent folders button",
    60000,
  );
  await s.until(
    () =>
      s.exec((d) => {
        const item = [...document.querySelectorAll("[role=menuitem]")].find(
          (el) => el.textContent.includes(d),
        );
        item?.click();
        return Boolean(item);
      }, dir),
    "the recent folder",
    60000,
  );
}

// Waits for the explorer row of `path` (a file of the open folder) to be there.
export function treeRow(s, path) {
  return s.until(
    () =>
      s.exec(
        (p) => !!document.querySelector(`[role=treeitem][data-path="${p}"]`),
        path,
      ),
    `the tree row of ${path}`,
    30000,
  );
}

// Clicks the explorer row of `path` once it is there.
export function clickTreeRow(s, path) {
  return s.until(
    () =>
      s.exec((p) => {
        const row = [...document.querySelectorAll("[role=treeitem]")].find(
          (r) => r.dataset.path === p,
        );
        row?.click();
        return Boolean(row);
      }, path),
    `the tree row of ${path}`,
    60000,
  );
}

// Presses the keys together (WebDriver key values), then lets go of them in reverse.
export function chord(s, ...keys) {
  return s.keys([
    {
      type: "key",
      id: "keyboard",
      actions: [
        ...keys.map((k) => ({ type: "keyDown", value: k })),
        ...[...keys].reverse().map((k) => ({ type: "keyUp", value: k })),
      ],
    },
  ]);
}

// Types the text one key at a time.
export function typeText(s, text) {
  return s.keys([
    {
      type: "key",
      id: "keyboard",
      actions: [...text].flatMap((c) => [
        { type: "keyDown", value: c },
        { type: "keyUp", value: c },
      ]),
    },
  ]);
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// Runs `fn` inside the frame `css` finds, then comes back to the page.
export async function inFrame(s, css, fn, ...args) {
  const frame = (
    await s.req("POST", "/element", { using: "css selector", value: css })
  )[ELEMENT];
  await s.req("POST", "/frame", { id: { [ELEMENT]: frame } });
  try {
    return await s.run(fn, ...args);
  } finally {
    await s.req("POST", "/frame/parent", {});
  }
}
