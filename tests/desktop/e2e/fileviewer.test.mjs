// The file viewer window in the real program: a folder from the recent menu, an edit saved in
// GBK, tab and history keys, a file copied and pasted through the system clipboard, and the
// title bar's close asking about unsaved edits.
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { openFileViewer } from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const home = mkdtempSync(join(tmpdir(), "velmaro-fv-desktop-"));
const root = join(home, "project");
const GBK = Buffer.from([0xd6, 0xd0, 0xce, 0xc4, 0x0a, 0x61, 0x62, 0x63, 0x0a]); // 中文\nabc\n
mkdirSync(join(root, "sub"), { recursive: true });
writeFileSync(join(root, "g.txt"), GBK);
writeFileSync(join(root, "a.txt"), "alpha\n");

const KEY = {
  ctrl: "\uE009",
  alt: "\uE00A",
  end: "\uE010",
  left: "\uE012",
  tab: "\uE004",
};

describe("file viewer window in the desktop program", () => {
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
    s.until(() => s.exec((c) => !!document.querySelector(c), css), what, 30000);
  const menuItem = (text) =>
    s.exec((t) => {
      const item = [...document.querySelectorAll("[role=menuitem]")].find(
        (el) => el.textContent.includes(t),
      );
      item?.click();
      return Boolean(item);
    }, text);
  const activeTab = () =>
    s.exec(
      () =>
        document.querySelector("[role=tab][aria-selected=true] .name")
          ?.textContent,
    );
  const press = (...keys) =>
    s.keys([
      {
        type: "key",
        id: "keyboard",
        actions: [
          ...keys.map((k) => ({ type: "keyDown", value: k })),
          ...keys.reverse().map((k) => ({ type: "keyUp", value: k })),
        ],
      },
    ]);
  const type = (text) =>
    s.keys([
      {
        type: "key",
        id: "keyboard",
        actions: [...text].flatMap((c) => [
          { type: "keyDown", value: c },
          { type: "keyUp", value: c },
        ]),
      },
    ]);
  const rightClick = (path) =>
    s.exec((p) => {
      const row = document.querySelector(`[role=treeitem][data-path="${p}"]`);
      const r = row.getBoundingClientRect();
      row.dispatchEvent(
        new MouseEvent("contextmenu", {
          bubbles: true,
          clientX: r.x + 10,
          clientY: r.y + 5,
        }),
      );
    }, path);

  test("a folder opens from the recent menu and an edit is saved in GBK", async () => {
    await click("[data-testid=workspace-button]");
    assert.ok(await s.until(() => menuItem(root), "the recent folder", 10000));
    await waitFor(`[data-path="${join(root, "g.txt")}"]`, "the tree");
    await click(`[data-path="${join(root, "g.txt")}"]`);
    await waitFor(".monaco-editor .view-lines", "the editor");
    await click(".monaco-editor .view-lines");
    await press(KEY.ctrl, KEY.end);
    await type("X");
    await press(KEY.ctrl, "s");
    await s.until(
      () =>
        readFileSync(join(root, "g.txt")).equals(
          Buffer.concat([GBK, Buffer.from("X")]),
        ),
      "the bytes on disk",
      20000,
    );
  });

  test("Alt+Left goes back and Ctrl+Tab moves to the next tab", async () => {
    await click(`[data-path="${join(root, "a.txt")}"]`);
    await s.until(async () => (await activeTab()) === "a.txt", "a.txt active");
    await press(KEY.alt, KEY.left);
    await s.until(async () => (await activeTab()) === "g.txt", "back to g.txt");
    await press(KEY.ctrl, KEY.tab);
    await s.until(async () => (await activeTab()) === "a.txt", "the next tab");
  });

  test("a file copied in the tree is pasted into a folder through the system clipboard", async () => {
    await rightClick(join(root, "a.txt"));
    assert.ok(await menuItem("复制"));
    await rightClick(join(root, "sub"));
    await s.until(
      () =>
        s.exec(() =>
          [...document.querySelectorAll("[role=menuitem]")].some(
            (el) => el.textContent === "粘贴" && !el.disabled,
          ),
        ),
      "paste enabled",
      20000,
    );
    assert.ok(await menuItem("粘贴"));
    // The copy shows its name before its bytes are in: wait for the whole file.
    const pasted = join(root, "sub", "a.txt");
    await s.until(
      () => existsSync(pasted) && readFileSync(pasted, "utf8") === "alpha\n",
      "the pasted file with its text",
      20000,
    );
    assert.equal(readFileSync(pasted, "utf8"), "alpha\n");
  });

  test("closing from the title bar with a dirty tab asks, and Cancel keeps the window", async () => {
    await click(".monaco-editor .view-lines");
    await type("dirty");
    await s.until(
      () =>
        s.exec(() => !!document.querySelector("[role=tab][data-dirty=true]")),
      "a dirty tab",
    );
    await click('button[aria-label="关闭"]');
    await waitFor(".confirm-dialog", "the question");
    await click(".confirm-btn-cancel");
    const handles = await s.handles();
    assert.ok(
      await s.exec(() => !!document.querySelector("[data-testid=fileviewer]")),
    );
    assert.ok(handles.length >= 2);
  });
});
