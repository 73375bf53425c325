// A hostile Word document in the file viewer of the real program: it renders inside the document
// frame, an opaque origin that reaches neither the page's bridge nor the program; its script link
// and its symbol payload run nothing, and only its web link reaches the desktop.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeDocx } from "../../../frontend/e2e/fixtures.mjs";
import {
  clickTreeRow,
  fileViewerProgram,
  inFrame,
} from "./fileviewer-window.mjs";

const program = fileViewerProgram("velmaro-docframe-desktop-");
const { root, opened } = program;

// A symbol whose font name tries to close its attribute and add an element with a handler.
const PAYLOAD =
  '<w:p><w:r><w:sym w:font="&quot;&gt;&lt;img src=x onerror=&quot;top.__docMarker=1;window.__docMarker=1&quot;&gt;" w:char="F04A"/></w:r></w:p>';
const file = join(root, "hostile.docx");
writeFileSync(file, await makeDocx("Quarterly numbers are up.", PAYLOAD));

describe("Word documents in the desktop program", () => {
  let s;

  before(async () => {
    s = await program.start();
  });

  after(() => program.stop());

  const inPreview = (fn, ...args) =>
    inFrame(s, "[data-testid=word-preview] iframe", fn, ...args);

  test("the document renders; its links and payload run nothing", async () => {
    await clickTreeRow(s, file);
    await s.until(
      () =>
        s.exec(() =>
          document
            .querySelector("[data-testid=preview-status]")
            ?.textContent.includes("已渲染"),
        ),
      "the rendered document",
      60000,
    );
    const inside = await inPreview(async () => {
      let parentBridge;
      try {
        parentBridge = typeof window.parent.__VELMARO__;
      } catch (error) {
        parentBridge = error.name;
      }
      // The web view's message channel to the program: without the page's secret every
      // command is refused.
      const channel = window.webkit?.messageHandlers?.velmaro;
      let native = "no channel";
      if (channel)
        native = await channel
          .postMessage({ s: "guessed", c: "plugin:app|version", a: "{}" })
          .then(
            (reply) =>
              String(reply).includes("refused")
                ? "refused"
                : `answered ${reply}`,
            () => "refused",
          );
      const report = {
        text: document.body.innerText.includes("Quarterly numbers"),
        bridge: typeof window.__VELMARO__,
        origin: window.origin,
        parentBridge,
        native,
      };
      for (const text of ["script link", "web link"])
        [...document.querySelectorAll("a")]
          .find((a) => a.textContent.includes(text))
          ?.click();
      return report;
    });
    assert.deepEqual(inside.ok, {
      text: true,
      bridge: "undefined",
      origin: "null",
      parentBridge: "SecurityError",
      native: "refused",
    });
    await s.until(
      () => existsSync(opened) && readFileSync(opened, "utf8").length > 0,
      "the web link opened outside",
      30000,
    );
    assert.equal(readFileSync(opened, "utf8"), "https://example.test/word\n");
    assert.deepEqual(
      await s.exec(() => [
        window.__docxScript ?? null,
        window.__docMarker ?? null,
      ]),
      [null, null],
    );
    const marker = await inPreview(() => [
      window.__docMarker ?? null,
      document.querySelectorAll("img").length,
    ]);
    assert.deepEqual(marker.ok, [null, 0]);
  });
});
