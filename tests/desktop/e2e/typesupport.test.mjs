// The editor's type support in the real program: in a TSX project whose node_modules is the
// front end's own, Ctrl+click on `useState` opens React's real declaration file at its line.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { openFileViewer, openRecentFolder } from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const { typeProject, wordPoint } = await import(
  join(repo, "frontend/e2e/typesupport-project.mjs")
);
const { root, reactTypes, useStateLine } = typeProject();
const home = mkdtempSync(join(tmpdir(), "velmaro-ts-desktop-"));

const CTRL = "\uE009";

describe("editor type support in the desktop program", () => {
  let driver;
  let s;

  before(async () => {
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, "config"),
    });
    s = await Session.open(driver, BIN);
    await s.nameWindows(60000);
    await openFileViewer(s, root);
  });

  after(async () => {
    if (s) await s.close();
    if (driver) await driver.stop();
    rmSync(home, { recursive: true, force: true });
  });

  const click = (css) => s.click(css);
  const waitFor = (css, what) =>
    s.until(() => s.exec((c) => !!document.querySelector(c), css), what);
  const wordAt = (word, nth) => s.exec(wordPoint, [word, nth]);
  const pointer = (actions) =>
    s.keys([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions,
      },
    ]);
  const move = (at) =>
    pointer([
      {
        type: "pointerMove",
        x: Math.round(at.x),
        y: Math.round(at.y),
        origin: "viewport",
      },
    ]);
  const hoverText = () =>
    s.exec(() =>
      [...document.querySelectorAll(".monaco-hover")]
        .map((e) => e.innerText)
        .join("\n"),
    );

  test("Ctrl+click on useState opens the real React declaration at its line", async () => {
    await openRecentFolder(s, root);
    await waitFor(`[data-path="${join(root, "src")}"]`, "the tree");
    await click(`[data-path="${join(root, "src")}"]`);
    await waitFor(`[data-path="${join(root, "src", "App.tsx")}"]`, "src");
    await click(`[data-path="${join(root, "src", "App.tsx")}"]`);
    await s.until(() => wordAt("useState", 1), "the text of App.tsx");

    // The analysis is done once the hover knows React's signature of the call.
    const signature = "useState<number>(initialState: number";
    await s.until(
      async () => {
        await move({ x: 5, y: 5 });
        await move(await wordAt("useState", 1));
        for (let i = 0; i < 15; i++) {
          await new Promise((r) => setTimeout(r, 200));
          if ((await hoverText()).includes(signature)) return true;
        }
        return false;
      },
      "React's types in the hover",
      120000,
    );

    await move({ x: 5, y: 5 });
    const at = await wordAt("useState", 1);
    await s.keys([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: CTRL },
          { type: "pause" },
          { type: "pause" },
          { type: "pause" },
          { type: "keyUp", value: CTRL },
        ],
      },
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          {
            type: "pointerMove",
            x: Math.round(at.x),
            y: Math.round(at.y),
            origin: "viewport",
          },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
          { type: "pause" },
        ],
      },
    ]);

    const shown = () =>
      s.exec(() => ({
        tab: document.querySelector("[role=tab][aria-selected=true] .name")
          ?.textContent,
        status: document.body.innerText,
      }));
    await s.until(async () => {
      const v = await shown();
      return v.tab === "index.d.ts" &&
        v.status.includes(`第 ${useStateLine} 行`)
        ? v
        : null;
    }, `index.d.ts at line ${useStateLine}`);
    const tabs = await s.exec(() =>
      [...document.querySelectorAll("[role=tab]")].map((t) => t.title),
    );
    assert.ok(tabs.includes(reactTypes), `${reactTypes} in ${tabs}`);
  });
});
