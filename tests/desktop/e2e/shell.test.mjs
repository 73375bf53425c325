// The shell's window commands on the real program under Xvfb with openbox: the pet's anchored
// resize, the file viewer and game windows, and putting the pet and game away at sign-out.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Driver, Session } from "./webdriver.mjs";
import { findWindow, until, xprop, xwininfo } from "./x11.mjs";

const BIN = process.env.VELMARO_BINARY;
const XTOOL = process.env.VELMARO_XTOOL;
assert.ok(BIN && XTOOL, "VELMARO_BINARY and VELMARO_XTOOL must be set");

// Any process: this test has its own X server, where only the program under test has windows.
const appPid = () => 0;

describe("shell window commands", () => {
  let driver;
  let session;
  let home;

  const readLog = () => {
    const p = join(home, "Velmaro/logs/desktop.log");
    return existsSync(p) ? readFileSync(p, "utf8") : "";
  };

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "velmaro-shell-"));
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, "config"),
    });
    session = await Session.open(driver, BIN);
    await session.nameWindows();
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
  });

  test("the pet grows from its bottom-right corner as computed", async () => {
    const pid = appPid();
    assert.deepEqual(await session.invoke("set_pet_enabled", { enabled: true }), {
      ok: null,
    });
    const pet = await until(() => findWindow(pid, "桌宠"), "the pet window");
    const boundsCalls = () => readLog().split("\n").filter((l) => l.includes("pet bounds:")).length;
    // The pet page sizes its own window while it starts (and when its chat state arrives): the
    // check needs a stretch in which only this test moves the pet, so it waits for a quiet
    // moment and starts over when the page cut in anyway.
    for (let attempt = 1; ; attempt++) {
      let seen = -1;
      let quietSince = Date.now();
      await until(() => {
        const n = boundsCalls();
        if (n !== seen) [seen, quietSince] = [n, Date.now()];
        return n > 0 && Date.now() - quietSince > 2000 && xwininfo(pet).mapped;
      }, "the pet page done sizing its window");
      const before = xwininfo(pet);
      const right = before.x + before.width;
      const bottom = before.y + before.height;
      assert.deepEqual(
        await session.invoke("set_pet_window_bounds", {
          width: 445,
          height: 300,
          anchor: "bottom-right",
        }),
        { ok: null },
      );
      await until(() => {
        const g = xwininfo(pet);
        return (g.width === 445 && g.height === 300) || boundsCalls() > seen + 1;
      }, "pet resized");
      const after = xwininfo(pet);
      if (boundsCalls() === seen + 1) {
        assert.deepEqual(
          { x: after.x, y: after.y, width: after.width, height: after.height },
          { x: right - 445, y: bottom - 300, width: 445, height: 300 },
        );
        break;
      }
      assert.ok(attempt < 5, "the pet page kept resizing its window");
    }
    assert.match(readLog(), /pet bounds: anchor=bottom-right rect=\(/);
  });

  test("the file viewer opens undecorated at its size once, then is only shown", async () => {
    const pid = appPid();
    assert.deepEqual(await session.invoke("open_fileviewer_window"), { ok: null });
    const viewer = await until(
      () => findWindow(pid, "文件查看器 - Velmaro"),
      "the file viewer",
    );
    const geo = await until(() => {
      const g = xwininfo(viewer);
      return g.mapped && g;
    }, "file viewer mapped");
    assert.deepEqual(
      { width: geo.width, height: geo.height },
      { width: 1400, height: 900 },
    );
    const hints = xprop(viewer, "_MOTIF_WM_HINTS");
    assert.match(hints, /= 0x2, 0x0, 0x0/);
    assert.deepEqual(await session.invoke("open_fileviewer_window"), { ok: null });
    assert.equal(findWindow(pid, "文件查看器 - Velmaro"), viewer);
  });

  test("an existing game window changes its route without reloading", async () => {
    await session.inWindow("game", () => {
      window.__notReloaded = true;
      return true;
    });
    assert.deepEqual(
      await session.invoke("open_game_window", { gameType: "go", query: "ep=x" }),
      {
        ok: null,
      },
    );
    const state = await session.inWindow("game", () => ({
      hash: window.location.hash,
      search: window.location.search,
      kept: window.__notReloaded === true,
    }));
    assert.deepEqual(state, {
      ok: { hash: "#game/go", search: "", kept: true },
    });
    assert.deepEqual(
      await session.run(() =>
        window.__VELMARO__.window.getByLabel("game").isVisible(),
      ),
      { ok: true },
    );
  });

  test("signing out hides the pet and the game window and resets the game route", async () => {
    assert.deepEqual(await session.invoke("close_aux_windows"), { ok: null });
    for (const label of ["pet", "game"])
      assert.deepEqual(
        await session.run(
          (l) => window.__VELMARO__.window.getByLabel(l).isVisible(),
          label,
        ),
        { ok: false },
        label,
      );
    assert.deepEqual(await session.inWindow("game", () => window.location.hash), {
      ok: "#/game",
    });
    assert.deepEqual(await session.invoke("get_pet_enabled"), { ok: false });
    assert.match(
      readLog(),
      /INFO \[quorvel_lib\] Auxiliary windows \(pet\/game\) hidden on logout/,
    );
  });
});
