// Start-up order of the pages: the hidden windows load theirs only after the main window's page
// has loaded (or, when it is slow, five seconds after start-up), so they do not slow it down.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { withProgram } from "./program.mjs";

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, "VELMARO_BINARY must be set");

test("pet and game start loading after the main page has loaded", async () => {
  let launched;
  const pages = await withProgram(BIN, async (session, home) => {
    // The program's first log line: the hidden pages' deadline counts from after it.
    const log = readFileSync(join(home, "Velmaro/logs/desktop.log"), "utf8");
    const stamp =
      /^(\S+) (\S+) +INFO \[quorvel_lib\] Starting Velmaro Desktop/m.exec(log);
    assert.ok(stamp, log);
    launched = Date.parse(`${stamp[1]}T${stamp[2]}`); // the log's local time
    const pages = {};
    for (const h of await session.handles()) {
      await session.switchTo(h);
      // A page asked while it starts loading answers with an error: ask again.
      await session.until(
        () => session.exec(() => !!window.__VELMARO__).catch(() => false),
        "the page bridge",
      );
      const [label, start, loaded] = await session.exec(() => [
        window.__VELMARO__.window.label,
        performance.timeOrigin,
        performance.timeOrigin +
          performance.getEntriesByType("navigation")[0].loadEventEnd,
      ]);
      pages[label] = { start, loaded };
    }
    return pages;
  });
  assert.deepEqual(Object.keys(pages).sort(), ["game", "main", "pet"]);
  // A few milliseconds between the log's clock and the pages' own.
  const earliest = Math.min(pages.main.loaded, launched + 5000) - 50;
  for (const label of ["pet", "game"])
    assert.ok(
      pages[label].start >= earliest,
      `${label}: launched ${launched}, ${JSON.stringify(pages)}`,
    );
});
