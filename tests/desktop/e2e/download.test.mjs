// Downloads of the page's own data inside the real program: an <a download> of an object URL the
// page made lands in the desktop's download folder under the base name of the suggested name,
// byte for byte, and never replaces a file already there.
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Driver, Session } from "./webdriver.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(fn, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const home = mkdtempSync(join(tmpdir(), "velmaro-download-"));
const config = join(home, "config");
const downloads = join(home, "deep", "down", "loads");
mkdirSync(config, { recursive: true });
mkdirSync(downloads, { recursive: true });
writeFileSync(
  join(config, "user-dirs.dirs"),
  `XDG_DOWNLOAD_DIR="${downloads}"\n`,
);

// Every byte value, so nothing on the way may treat the data as text.
const BYTES = Buffer.from(
  Array.from({ length: 4096 }, (_, i) => (i * 7) % 256),
);

describe("downloads of the page's own data", () => {
  let driver;
  let session;

  before(async () => {
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: config,
      HOME: home,
    });
    session = await Session.open(driver, BIN);
    await until(
      () => session.exec(() => !!window.__VELMARO__),
      "the page bridge",
    );
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
  });

  const download = (name) =>
    session.exec(
      (bytes, suggested) => {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([new Uint8Array(bytes)]));
        link.download = suggested;
        document.body.append(link);
        link.click();
        link.remove();
        return location.origin + location.pathname;
      },
      [...BYTES],
      name,
    );

  const complete = (name) => {
    const path = join(downloads, name);
    return existsSync(path) && readFileSync(path).equals(BYTES);
  };

  test("a name with folders lands by its base name; a second one does not replace it", async () => {
    const page = await download("../../x.txt");
    await until(() => complete("x.txt"), "x.txt");
    assert.equal(existsSync(join(home, "deep", "x.txt")), false);
    await download("../../x.txt");
    await until(() => complete("x (1).txt"), "x (1).txt");
    assert.ok(complete("x.txt"), "the first file is untouched");
    await download("");
    await until(
      () => readdirSync(downloads).some((n) => n.startsWith("attachment")),
      "attachment",
    );
    // The page stayed where it was: the blob was saved, not shown.
    assert.equal(
      await session.exec(() => location.origin + location.pathname),
      page,
    );
  });
});
