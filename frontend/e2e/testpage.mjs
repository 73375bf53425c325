// The test-only page of the message list, built into a temporary folder and served on the loopback
// interface beside a fake gateway. Used by the browser tests and the benchmarks.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startFakeGateway } from './fake-gateway/index.mjs';
import { serveStatic } from './harness.mjs';

const frontend = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

/** Builds the page (about half a minute) and starts a fake gateway; `close` ends both. */
export async function startTestPage() {
  const out = mkdtempSync(path.join(tmpdir(), 'velmaro-testpage-'));
  process.env.VELMARO_TESTPAGE_OUT = out;
  await build({ configFile: path.join(frontend, 'vite.testpage.config.ts'), logLevel: 'error' });
  const fake = await startFakeGateway();
  const site = await serveStatic(out);
  async function control(method, route, body) {
    const response = await fetch(`${fake.url}${route}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  }
  return {
    fake,
    control,
    /** The served folder and its address, for pages of a benchmark's own beside the test page. */
    root: out,
    siteUrl: site.url,
    /** Resets the gateway with `seed` and answers the page URL signed in to it. */
    async pageUrl(seed, { lang = 'zh-CN', session = 's1' } = {}) {
      await control('POST', '/__test/reset', { seed });
      const t = await control('POST', '/__test/tokens/issue', { expInSec: 48 * 3600 });
      const query = new URLSearchParams({
        gateway: fake.url,
        at: t.accessToken,
        rt: t.refreshToken,
        lang,
        session,
      });
      return `${site.url}/testpage/messages.html?${query}`;
    },
    async close() {
      await site.close();
      await fake.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}
