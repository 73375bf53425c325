// What the real program's chat draws from stored data it cannot draw as Markdown: an answer of
// 100 KB of nested <div>s (which once took the webview's whole page down, on every load) shows
// as its text while the other messages, sessions and pages keep working, after a reload too; and
// a queued HTML file opens inert in the attachment viewer.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, e2eDir, openChat } from './chatapp.mjs';
import { sleep, until } from './x11.mjs';

assert.ok(process.env.VELMARO_BINARY, 'VELMARO_BINARY must be set');
const { nestedAnswerSeed, nestedMarkup } = await import(join(e2eDir, 'fake-gateway/seeds.mjs'));

const BYTES = 100_000;
const HTML = "<h1>page</h1><script>localStorage.setItem('leaked', 'yes')</script>";

/** Session s1 holds the nested answer; s2 an ordinary exchange and a queued HTML file. */
function seed() {
  const nested = nestedAnswerSeed({ kind: 'div', bytes: BYTES });
  const [s1, s2] = nested.sessions;
  const queued = {
    id: 'queue-1',
    content: '看看这个页面',
    attachments: [
      {
        id: 'file-1',
        name: 'page.html',
        size: HTML.length,
        mime: 'text/html',
        dataUrl: `data:text/html;base64,${Buffer.from(HTML).toString('base64')}`,
      },
    ],
    editing: false,
    priority: false,
  };
  return {
    ...chineseSeed(),
    ...nested,
    sessions: [s1, { ...s2, messageQueueAutoExecute: false, messageQueue: [queued] }],
  };
}

describe('stored content the chat cannot draw as Markdown, in the desktop program', () => {
  let app;

  before(async () => {
    app = await openChat({ prefix: 'velmaro-chatrender-', seed: seed() });
  });

  after(async () => {
    await app?.close();
  });

  const text = (css) =>
    app.session.exec((c) => document.querySelector(c)?.textContent ?? null, css);
  const go = (hash) =>
    app.session.exec((h) => {
      location.hash = h;
    }, hash);
  const row = (id) => `.session-row[data-session-id="${id}"]`;

  /** Chooses session `id` and waits for its messages. */
  async function showSession(id) {
    await until(() => app.has(row(id)), `session ${id} in the list`);
    await app.click(row(id));
    await until(
      () =>
        app.session.exec(
          (css) =>
            !!document.querySelector(`${css}.selected`) &&
            document.querySelectorAll('.message-row').length > 0,
          row(id),
        ),
      `the messages of session ${id}`,
    );
  }

  /** The nested answer shows as its text between the two answers around it. */
  async function nestedAnswerShown() {
    const expected = nestedMarkup('div', BYTES);
    const shown = () =>
      app.session.exec(() => ({
        first: document.querySelector('#message-n-a1 strong')?.textContent,
        last: document.querySelector('#message-n-a3 em')?.textContent,
        nested: document.querySelector('#message-n-a2 pre code')?.textContent ?? '',
      }));
    const seen = await until(async () => {
      const s = await shown();
      return s.first && s.last && s.nested ? s : null;
    }, 'the three answers');
    assert.deepEqual(
      { ...seen, nested: seen.nested === `${expected}\n` },
      { first: 'answer', last: 'answer', nested: true },
    );
  }

  test('an answer of 100 KB of nested <div>s shows its text; the rest of the app works', async () => {
    await showSession('s1');
    await nestedAnswerShown();
    await showSession('s2');
    await until(async () => (await text('#message-p-a1')) !== null, 'the other session');
    await go('#/notes');
    await until(async () => !(await app.has('.chat-area')), 'the notes page');
    await go('#/chat');
    await showSession('s1');
    await nestedAnswerShown();
    // The answer is stored: the next load draws it the same way.
    await app.session.exec(() => setTimeout(() => location.reload(), 0));
    await sleep(500);
    await showSession('s1');
    await nestedAnswerShown();
  });

  test('a queued HTML file opens inert in the attachment viewer', async () => {
    await showSession('s2');
    const chip = '[data-testid="queue-item"] [data-kind="file"]';
    await until(() => app.has(chip), 'the queued file');
    await app.click(chip);
    await until(
      async () =>
        ((await text('.attachment-viewer')) ?? '').includes("localStorage.setItem('leaked'"),
      'the file as text in the viewer',
    );
    assert.equal(await app.session.exec(() => localStorage.getItem('leaked')), null);
  });
});
