// The chat input and the running view inside the built app, in chromium against the fake
// gateway: sending and queueing during a held turn, input-method Enter, drafts kept per session,
// "continue" after a failed turn, attachments by paste, drop and picker within their caps, and
// the running view's cards. Nothing may leave the loopback interface.
// With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots of what they show.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expectEqual, runCases, startSignedInSuite, until } from './harness.mjs';

const app0 = await startSignedInSuite();
const { control, fake, shot } = app0;

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const agentRecord = (id, name, isCurrent = false) => ({
  id,
  name,
  description: '',
  avatar: '',
  systemPrompt: '',
  createdAt: new Date(T0).toISOString(),
  updatedAt: new Date(T0).toISOString(),
  isCurrent,
});
const sessionRecord = (id, agentId, title, more = {}) => ({
  id,
  agentId,
  title,
  useSystemMode: false,
  memoryEnabled: true,
  chatMode: 'work',
  permissionMode: 'request_approval',
  appNotifyEnabled: false,
  modelPrefs: {},
  messageQueueAutoExecute: true,
  messageQueue: [],
  createdAt: new Date(T0).toISOString(),
  updatedAt: new Date(T0).toISOString(),
  ...more,
});

/** Two agents; "Helper" has s1 and s2, "Writer" has s3 with one exchange. */
const SEED = {
  settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN' },
  agents: [agentRecord('a1', 'Helper', true), agentRecord('a2', 'Writer')],
  sessions: [
    sessionRecord('s1', 'a1', '第一个会话'),
    sessionRecord('s2', 'a1', '第二个会话'),
    sessionRecord('s3', 'a2', '写作'),
  ],
  messages: [
    { id: 'm1', sessionId: 's3', role: 'user', content: '写一首诗', createdAt: T0 },
    {
      id: 'm2',
      sessionId: 's3',
      role: 'assistant',
      content: '春眠不觉晓',
      status: 'completed',
      modelName: 'free-model',
      createdAt: T0 + 1000,
    },
  ],
};

/** The stream requests the fake received, as their bodies. */
const streamBodies = async () =>
  (await control('GET', '/__test/requests')).requests
    .filter((r) => r.method === 'POST' && /\/agent\/sessions\/[^/]+\/stream$/.test(r.path))
    .map((r) => ({ session: r.path.split('/').at(-2), ...r.body }));

/** A signed-in main window on the chat page of `query`. */
async function openChat(query, seed = SEED) {
  await control('POST', '/__test/reset', { seed });
  const opened = await app0.openPage(`/chat?${query}`, { viewport: { width: 1200, height: 760 } });
  await opened.page.locator('[data-testid="chat-input-box"]').waitFor({ timeout: 30_000 });
  await until(
    async () => (await control('GET', '/__test/ws/clients')).clients.length > 0,
    'the app socket',
  );
  await control('DELETE', '/__test/requests');
  return opened;
}

const box = (page) => page.locator('[data-testid="chat-input"] textarea').first();
const mainKind = (page) =>
  page.locator('[data-testid="main-button"]').first().getAttribute('data-kind');

/** Types `text` into the box and presses Enter. */
async function sendText(page, text) {
  await box(page).fill(text);
  await box(page).press('Enter');
}

/** Waits until the chat shows session `id` (its draft store key is on the input). */
async function openSession(page, query) {
  await page.evaluate((q) => {
    location.hash = `#/chat?${q}`;
  }, query);
}

const TOOL_TURN = [
  {
    event: {
      type: 'tool_call_start',
      toolCall: { id: 'g1', content: '先看一下文件', toolCalls: [] },
    },
  },
  {
    event: {
      type: 'tool_call_execute',
      toolCallId: 'g1',
      id: 'x1',
      toolName: 'file',
      actionName: 'read',
      input: { path: 'notes.txt' },
      modelName: 'free-model',
    },
  },
  {
    event: {
      type: 'tool_call_result',
      toolCallId: 'g1',
      id: 'x1',
      status: 'success',
      output: { output: 'hello' },
    },
  },
];

// A 1 × 1 PNG.
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

try {
  await runCases([
    [
      'a turn with a tool call; Enter during its hold queues one item, sent after the release',
      async () => {
        const app = await openChat('agentId=a1&sessionId=s1');
        const { page } = app;
        await control('POST', '/__test/stream/script', {
          events: [
            ...TOOL_TURN,
            { hold: true },
            { event: { type: 'content', data: '读完了', modelName: 'free-model' } },
            { event: { type: 'complete', status: 'success', modelName: 'free-model' } },
          ],
        });
        await sendText(page, '读一下 notes.txt');
        await page.locator('.tool-card').first().waitFor({ timeout: 30_000 });
        await until(async () => (await mainKind(page)) === 'stop', 'the stop button');

        await sendText(page, '然后总结一下');
        await page.locator('[data-testid="queue-item"]').first().waitFor();
        expectEqual(await page.locator('[data-testid="queue-item"]').count(), 1, 'queued items');
        expectEqual((await streamBodies()).length, 1, 'streams while held');
        await shot(page, 'input-queue-held');

        await control('POST', '/__test/stream/release');
        const bodies = await until(
          async () => ((await streamBodies()).length === 2 ? streamBodies() : null),
          'the queued message sent',
        );
        expectEqual(
          bodies.map((b) => [b.session, b.content, b.chatMode, b.enableMemory]),
          [
            ['s1', '读一下 notes.txt', 'work', true],
            ['s1', '然后总结一下', 'work', true],
          ],
          'the stream bodies',
        );
        await page
          .locator('[data-testid="message-queue"]')
          .waitFor({ state: 'detached', timeout: 30_000 });
        await page.getByText('读完了').waitFor();
        await app.close();
      },
    ],
    [
      'Enter while an input method composes sends nothing; each session keeps its draft',
      async () => {
        const app = await openChat('agentId=a1&sessionId=s1');
        const { page } = app;
        await box(page).fill('ni');
        // Enter that picks a candidate: key code 229, then one inside a running composition.
        await box(page).evaluate((el) => {
          const enter = (code) => {
            const event = new KeyboardEvent('keydown', {
              key: 'Enter',
              bubbles: true,
              cancelable: true,
            });
            if (code) Object.defineProperty(event, 'keyCode', { value: code });
            el.dispatchEvent(event);
          };
          enter(229);
          el.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
          enter(13);
          el.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
        });
        await page.waitForTimeout(300);
        expectEqual((await streamBodies()).length, 0, 'streams after IME Enter');

        await box(page).fill('draft for s1');
        await openSession(page, 'agentId=a1&sessionId=s2');
        await until(async () => (await box(page).inputValue()) === '', 'the empty box of s2');
        await box(page).fill('draft for s2');
        await openSession(page, 'agentId=a1&sessionId=s1');
        await until(async () => (await box(page).inputValue()) === 'draft for s1', 'the s1 draft');
        await openSession(page, 'agentId=a1&sessionId=s2');
        await until(async () => (await box(page).inputValue()) === 'draft for s2', 'the s2 draft');
        expectEqual((await streamBodies()).length, 0, 'streams after switching');
        await app.close();
      },
    ],
    [
      'the box grows with its text, wrapped lines too, scrolls inside from 200 px and shrinks back',
      async () => {
        const app = await openChat('agentId=a1&sessionId=s1');
        const { page } = app;
        const size = () =>
          box(page).evaluate((el) => ({
            height: Math.round(el.getBoundingClientRect().height),
            overflow: getComputedStyle(el).overflowY,
          }));
        const line = 21; // 14 px at a line height of 1.5
        expectEqual(await size(), { height: line, overflow: 'hidden' }, 'empty');
        await box(page).fill('一\n二\n三');
        expectEqual(await size(), { height: 3 * line, overflow: 'hidden' }, 'three lines');
        // No line breaks: the height comes from wrapping at the box's own width.
        const width = await box(page).evaluate((el) => el.clientWidth);
        await box(page).fill('x'.repeat(Math.ceil(width / 4) * 2));
        const wrapped = await size();
        expectEqual(wrapped.overflow, 'hidden', 'wrapped overflow');
        if (wrapped.height < 2 * line || wrapped.height >= 200)
          throw new Error(`wrapped text is ${wrapped.height} px high`);
        await box(page).fill(Array.from({ length: 20 }, (_, i) => `line ${i}`).join('\n'));
        expectEqual(await size(), { height: 200, overflow: 'auto' }, 'twenty lines');
        await shot(page, 'input-tall');
        await box(page).fill('');
        expectEqual(await size(), { height: line, overflow: 'hidden' }, 'emptied');
        // The hidden copy that measures the text takes no part in the page.
        expectEqual(
          await page
            .locator('[data-testid="chat-input"] textarea.measure')
            .evaluate((el) => [
              el.tabIndex,
              el.getAttribute('aria-hidden'),
              getComputedStyle(el).visibility,
            ]),
          [-1, 'true', 'hidden'],
          'the measuring copy',
        );
        await app.close();
      },
    ],
    [
      'Enter in an empty box sends "继续" after a failed turn and nothing otherwise',
      async () => {
        const app = await openChat('agentId=a1&sessionId=s1');
        const { page } = app;
        await box(page).press('Enter');
        await page.waitForTimeout(300);
        expectEqual((await streamBodies()).length, 0, 'streams from an empty Enter');

        await control('POST', '/__test/stream/script', {
          events: [...TOOL_TURN, { event: { type: 'error', error: '模型出错了' } }],
        });
        await sendText(page, '做点事');
        await until(async () => (await mainKind(page)) === 'continue', 'the continue button');
        await shot(page, 'input-continue');
        await box(page).press('Enter');
        const bodies = await until(
          async () => ((await streamBodies()).length === 2 ? streamBodies() : null),
          'the continue turn',
        );
        expectEqual(bodies[1].content, '继续', 'the continue text');
        await app.close();
      },
    ],
    [
      'a pasted PNG shows a thumbnail, two dropped files two chips, a 21 MiB file a warning, a picked file a chip',
      async () => {
        const app = await openChat('agentId=a1&sessionId=s1');
        const { page } = app;
        await box(page).evaluate((el, png) => {
          const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
          const data = new DataTransfer();
          data.items.add(new File([bytes], 'screenshot.png', { type: 'image/png' }));
          el.dispatchEvent(
            new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
          );
        }, PNG);
        const strip = page.locator('[data-testid="input-attachments"]');
        await strip.locator('[data-kind="image"] img').waitFor();

        await box(page).evaluate((target) => {
          const data = new DataTransfer();
          data.items.add(new File(['a,b\n1,2\n'], 'table.csv', { type: 'text/csv' }));
          data.items.add(new File(['# notes'], 'notes.md', { type: 'text/markdown' }));
          for (const type of ['dragenter', 'dragover', 'drop'])
            target.dispatchEvent(
              new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }),
            );
        });
        await until(
          async () => (await strip.locator('[data-kind="file"]').count()) === 2,
          'two file chips',
        );
        await shot(page, 'input-attachments');

        // Made in the page: handing 21 MiB over to the browser would take longer than the test.
        await box(page).evaluate((el) => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(21 * 1024 * 1024)], 'big.bin'));
          for (const type of ['dragenter', 'dragover', 'drop'])
            el.dispatchEvent(
              new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }),
            );
        });
        await page.getByText('「big.bin」超过 20MB，未添加').waitFor();
        expectEqual(await strip.locator('[data-kind]').count(), 3, 'attachments after 21 MiB');

        await page.setInputFiles('[data-testid="input-file-picker"]', {
          name: 'plan.pdf',
          mimeType: 'application/pdf',
          buffer: Buffer.from('%PDF-1.4\n'),
        });
        await until(
          async () => (await strip.locator('[data-kind]').count()) === 4,
          'the picked file',
        );

        // Sent: the stream body carries the three files as data URLs.
        await box(page).fill('看看这些');
        await box(page).press('Enter');
        const [body] = await until(async () => {
          const bodies = await streamBodies();
          return bodies.length ? bodies : null;
        }, 'the stream');
        expectEqual(
          body.attachments.map((a) => a.slice(0, a.indexOf(';'))),
          ['data:image/png', 'data:text/csv', 'data:text/markdown', 'data:application/pdf'],
          'the attachments sent',
        );
        await strip.waitFor({ state: 'detached' });
        await app.close();
      },
    ],
    [
      'a picked file deleted before the send: text and file go back into the box with the error, idle and during a turn',
      async () => {
        const app = await openChat('agentId=a1&sessionId=s1');
        const { page } = app;
        const strip = page.locator('[data-testid="input-attachments"]');
        const dir = mkdtempSync(path.join(tmpdir(), 'velmaro-gone-'));
        try {
          for (const [during, text] of [
            ['idle', '马上问'],
            ['a turn', '排队的问题'],
          ]) {
            if (during === 'a turn') {
              await control('POST', '/__test/stream/script', { events: [], hold: true });
              await sendText(page, '先做这个');
              await until(async () => (await mainKind(page)) === 'stop', 'the held turn');
            }
            const file = path.join(dir, `${text}.txt`);
            writeFileSync(file, 'soon gone');
            await page.setInputFiles('[data-testid="input-file-picker"]', file);
            await strip.locator('[data-kind="file"]').waitFor();
            rmSync(file);
            await sendText(page, text);
            await until(
              async () => (await box(page).inputValue()) === text,
              `the text back in the box (${during})`,
            );
            expectEqual(
              await page.locator('[data-testid="chat-input"] [role="alert"]').innerText(),
              '附件读取失败',
              `the error (${during})`,
            );
            expectEqual(await strip.locator('[data-kind="file"]').count(), 1, `chips (${during})`);
            expectEqual(await page.locator('[data-testid="queue-item"]').count(), 0, 'queued');
            expectEqual(
              (await streamBodies()).map((b) => b.content),
              during === 'idle' ? [] : ['先做这个'],
              `streams (${during})`,
            );
            await shot(page, `input-unreadable-${during === 'idle' ? 'idle' : 'turn'}`);
            await strip.locator('button').first().click();
            await box(page).fill('');
          }
        } finally {
          rmSync(dir, { recursive: true, force: true });
        }
        await control('POST', '/__test/stream/release');
        await app.close();
      },
    ],
    [
      'running view: two current sessions and a remote turn give three cards; pins; the finished card leaves',
      async () => {
        const app = await openChat('agentId=a2&sessionId=s3');
        const { page } = app;
        // The Helper's current session is s1.
        await openSession(page, 'agentId=a1&sessionId=s1');
        await until(
          async () => (await control('GET', '/__test/requests')).requests.length > 0,
          'the chat page on s1',
        );
        await page.waitForTimeout(500);

        // Another client runs a turn in s2.
        await control('POST', '/__test/stream/script', {
          events: [{ event: { type: 'content', data: '远程回答', modelName: 'free-model' } }],
          hold: true,
        });
        const remote = fetch(`${fake.url}/api/v1/agent/sessions/s2/stream`, {
          method: 'POST',
          headers: {
            'Content-Type': 'application/json',
            Authorization: `Bearer ${app.accessToken}`,
          },
          body: JSON.stringify({ content: '远程问题', attachments: [], clientId: 'other-client' }),
        }).then((r) => r.text());

        await page.keyboard.press('F6');
        const cards = page.locator('[data-testid="running-card"]');
        await until(
          async () =>
            JSON.stringify(
              await cards.evaluateAll((list) => list.map((c) => c.dataset.sessionId)),
            ) === JSON.stringify(['s1', 's2', 's3']),
          'three cards in agent and session order',
        );
        await shot(page, 'running-view');
        // Reports have no effect in a card: the action is not offered there.
        const poem = page.locator('[data-session-id="s3"]');
        await poem.getByText('春眠不觉晓').waitFor();
        expectEqual(await poem.getByText('举报', { exact: true }).count(), 0, 'report in a card');

        const pins = () => page.evaluate(() => localStorage.getItem('runningView_pinnedSessions'));
        await page.locator('[data-session-id="s3"] [data-testid="pin-button"]').click();
        await until(async () => (await pins()) === '["s3"]', 'pin s3');
        expectEqual(
          await cards.evaluateAll((list) => list.map((c) => c.dataset.sessionId)),
          ['s3', 's1', 's2'],
          'the pinned card first',
        );
        await page.locator('[data-session-id="s1"] [data-testid="pin-button"]').click();
        await until(async () => (await pins()) === '["s1"]', 'pin s1 unpins s3');

        await control('POST', '/__test/stream/release');
        await remote;
        await page
          .locator('[data-session-id="s2"]')
          .waitFor({ state: 'detached', timeout: 30_000 });
        expectEqual(await cards.count(), 2, 'cards after the remote turn ended');
        await app.close();
      },
    ],
    [
      "a queued HTML file opens inert in the attachment viewer, not as a page of the app's origin",
      async () => {
        // Its script would copy the stored token where a test can see it.
        const html =
          "<h1>page</h1><script>localStorage.setItem('leaked', localStorage.getItem('quorvel:token'))</script>";
        const item = {
          id: 'queue-1',
          content: '看看这个页面',
          attachments: [
            {
              id: 'file-1',
              name: 'page.html',
              size: html.length,
              mime: 'text/html',
              dataUrl: `data:text/html;base64,${Buffer.from(html).toString('base64')}`,
            },
          ],
          editing: false,
          priority: false,
        };
        const seed = {
          ...SEED,
          sessions: [
            sessionRecord('s1', 'a1', '第一个会话', {
              messageQueueAutoExecute: false,
              messageQueue: [item],
            }),
            ...SEED.sessions.slice(1),
          ],
        };
        const app = await openChat('agentId=a1&sessionId=s1', seed);
        const { page } = app;
        const popups = [];
        app.context.on('page', (p) => popups.push(p.url()));
        await page.locator('[data-testid="queue-item"] [data-kind="file"]').click();
        const viewer = page.locator('.attachment-viewer');
        await viewer.getByText("localStorage.setItem('leaked'", { exact: false }).waitFor();
        await shot(page, 'input-queue-html-viewer');
        expectEqual(popups, [], 'windows opened');
        expectEqual(
          await page.evaluate(() => localStorage.getItem('leaked')),
          null,
          "what the file's script stored",
        );
        await page.keyboard.press('Escape');
        await viewer.waitFor({ state: 'detached' });
        await app.close();
      },
    ],
  ]);
} finally {
  await app0.close();
}
