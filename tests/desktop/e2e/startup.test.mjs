// Start-up order of the pages: the hidden windows load theirs only after the main window's page
// has loaded, so they do not slow it down.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withProgram } from './program.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');

test('pet and game start loading after the main page has loaded', async () => {
  const pages = await withProgram(BIN, async (session) => {
    const pages = {};
    for (const h of await session.handles()) {
      await session.switchTo(h);
      // A page asked while it starts loading answers with an error: ask again.
      await session.until(
        () => session.exec(() => !!window.__VELMARO__).catch(() => false),
        'the page bridge',
      );
      const [label, start, loaded] = await session.exec(() => [
        window.__VELMARO__.window.label,
        performance.timeOrigin,
        performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd,
      ]);
      pages[label] = { start, loaded };
    }
    return pages;
  });
  assert.deepEqual(Object.keys(pages).sort(), ['game', 'main', 'pet']);
  for (const label of ['pet', 'game'])
    assert.ok(pages[label].start >= pages.main.loaded, `${label}: ${JSON.stringify(pages)}`);
});
