// The file viewer's git panel in the real program: a branch started at a commit through the
// page's own prompt (answered with WebDriver's prompt text), a branch deletion confirmed, and the
// change badge following a file written from outside.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { openFileViewer, openRecentFolder } from "./fileviewer-window.mjs";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const home = mkdtempSync(join(tmpdir(), "velmaro-git-desktop-"));
const root = join(home, "repo");
mkdirSync(root);
// git's identity and configuration for the set-up and for the program: nothing of the machine's.
const GIT_ENV = {
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_CONFIG_GLOBAL: join(home, "gitconfig"),
  GIT_AUTHOR_NAME: "Tess Ter",
  GIT_AUTHOR_EMAIL: "tess@example.com",
  GIT_COMMITTER_NAME: "Tess Ter",
  GIT_COMMITTER_EMAIL: "tess@example.com",
};
writeFileSync(GIT_ENV.GIT_CONFIG_GLOBAL, "");
const git = (...args) =>
  execFileSync("git", ["-C", root, ...args], {
    env: { ...process.env, ...GIT_ENV },
    encoding: "utf8",
  });
git("init", "-q", "-b", "main");
writeFileSync(join(root, "a.txt"), "a\n");
git("add", "a.txt");
git("commit", "-q", "-m", "init");
writeFileSync(join(root, "a.txt"), "b\n");
git("commit", "-q", "-am", "second");
const first = git("rev-list", "--max-parents=0", "HEAD").trim();

describe("git panel in the desktop program", () => {
  let driver;
  let s;

  before(async () => {
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, "config"),
      ...GIT_ENV,
    });
    s = await Session.open(driver, BIN);
    await s.nameWindows(60000);
    await openFileViewer(s, root);
    await openRecentFolder(s, root);
    await s.exec(() =>
      document
        .querySelectorAll("[data-testid=fileviewer] nav button")[2]
        .click(),
    );
    await s.until(
      () =>
        s.exec(
          (h) =>
            !!document.querySelector(
              `[data-testid=git-history] [data-hash="${h}"]`,
            ),
          first,
        ),
      "the history",
      60000,
    );
  });

  after(async () => {
    if (s) await s.close();
    if (driver) await driver.stop();
    rmSync(home, { recursive: true, force: true });
  });

  const badge = () =>
    s.exec(() => document.querySelector("nav .badge")?.textContent ?? "");

  test("the badge follows a file written from outside", async () => {
    assert.equal(await badge(), "");
    writeFileSync(join(root, "new.txt"), "n\n");
    await s.until(async () => (await badge()) === "1", "badge 1", 30000);
  });

  test("a branch started at a commit takes its name from the prompt", async () => {
    // The menu item opens the prompt, which holds the page: it is clicked from a timer so the
    // script returns first, and only prompt commands are sent until it is answered.
    await s.exec((h) => {
      const row = document.querySelector(
        `[data-testid=git-history] [data-hash="${h}"]`,
      );
      const r = row.getBoundingClientRect();
      row.dispatchEvent(
        new MouseEvent("contextmenu", {
          bubbles: true,
          clientX: r.x + 20,
          clientY: r.y + 5,
        }),
      );
      setTimeout(() => {
        [...document.querySelectorAll("[role=menuitem]")]
          .find((el) => el.textContent.includes("从此处新建分支…"))
          .click();
      }, 200);
    }, first);
    const text = await s.until(
      () => s.req("GET", "/alert/text").catch(() => null),
      "the prompt",
      20000,
    );
    assert.equal(text, "新建分支名…");
    await s.req("POST", "/alert/text", { text: "from-here" });
    await s.req("POST", "/alert/accept", {});
    await s.until(
      () => git("branch", "--show-current").trim() === "from-here",
      "the new branch checked out",
      30000,
    );
    assert.equal(git("rev-parse", "HEAD").trim(), first);
  });

  test("deleting a branch from the picker asks, and the accepted question deletes it", async () => {
    await s.until(
      () =>
        s.exec(
          () =>
            document.querySelector("[data-testid=branch-chip]")?.textContent ===
            "from-here",
        ),
      "the chip",
      30000,
    );
    await s.exec(() =>
      document.querySelector("[data-testid=branch-chip]").click(),
    );
    await s.until(
      () => s.exec(() => !!document.querySelector('[data-branch="main"]')),
      "the picker",
      20000,
    );
    await s.exec(() => {
      const row = document.querySelector('[data-branch="main"]');
      const r = row.getBoundingClientRect();
      row.dispatchEvent(
        new MouseEvent("contextmenu", {
          bubbles: true,
          clientX: r.x + 20,
          clientY: r.y + 5,
        }),
      );
    });
    await s.exec(() =>
      [...document.querySelectorAll("[role=menuitem]")]
        .find((el) => el.textContent === "强制删除（未合并也删）")
        .click(),
    );
    await s.until(
      () => s.exec(() => !!document.querySelector(".confirm-btn-danger")),
      "the question",
      20000,
    );
    await s.exec(() => document.querySelector(".confirm-btn-danger").click());
    await s.until(
      () => !git("branch", "--format=%(refname:short)").includes("main"),
      "main deleted",
      30000,
    );
  });
});
