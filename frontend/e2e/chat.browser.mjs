// The chat model inside the built app, in chromium against the fake gateway: a turn that another
// client runs reaches the signed-in main window through "data_changed" and the WebSocket mirror;
// its approvals open the dialogs and are answered over the socket; while it runs, the chat ring
// turns on /home and outside links are held back; a turn handed over to the mirror ends even when
// its end came while the socket was down. Nothing may leave the loopback interface.
// With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots of what they show.
import { defaultData } from './fake-gateway/state.mjs';
import { assert, runCases, startSignedInSuite, toastShown, until } from './harness.mjs';

const app = await startSignedInSuite();
const { control, fake, shot, site } = app;

const approvalAnswers = async () =>
  (await control('GET', '/__test/ws/received')).received
    .filter((r) => r.message.type === 'approval_response')
    .map((r) => r.message.payload);

/** A signed-in main window at `hash`. */
const openApp = (hash) =>
  app.openPage(hash.replace(/^#/, ''), {
    viewport: { width: 1100, height: 720 },
    pageErrors: 'log',
  });

const PLAN = JSON.stringify({
  kind: 'plan_confirm',
  summary: '整理发布',
  steps: [{ step: '构建' }, { oops: true }, { step: '上传' }],
});

/**
 * Another client's turn in s1, driven by the fake: it holds, then asks two approvals (a command,
 * then a plan) and holds again until released.
 */
async function startRemoteTurn(accessToken) {
  await control('POST', '/__test/stream/script', {
    events: [
      { hold: true },
      { approval: { token: 't-cmd', command: 'rm -rf /tmp/demo' }, allow: [], deny: [] },
      { approval: { token: 't-plan', errorMessage: PLAN }, allow: [], deny: [] },
    ],
    hold: true,
  });
  const response = await fetch(`${fake.url}/api/v1/agent/sessions/s1/stream`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${accessToken}` },
    body: JSON.stringify({ content: 'deploy', attachments: [], clientId: 'other-client' }),
  });
  // Read the answer away in the background; the turn ends when released.
  const drained = response.text().catch(() => '');
  return { drained };
}

try {
  await runCases([
    [
      'a turn of another client: loaded by "data_changed", its approvals answered, links held back',
      async () => {
        // The window takes its language from the gateway's settings.
        await control('POST', '/__test/reset', {
          seed: {
            settings: {
              chatFontScale: 100,
              systemFontScale: 100,
              language: 'zh-CN',
              userName: 'Demo',
            },
          },
        });
        const app = await openApp('#/home');
        const { page } = app;
        await page.locator('[data-screen="home"]').waitFor();
        await until(
          async () => (await control('GET', '/__test/ws/clients')).clients.length > 0,
          'the app socket',
        );
        const turn = await startRemoteTurn(app.accessToken);
        await until(
          async () =>
            (
              await (
                await fetch(`${fake.url}/api/v1/agent/a1/sessions`, {
                  headers: { Authorization: `Bearer ${app.accessToken}` },
                })
              ).json()
            ).data.some((s) => s.id === 's1' && s.isGenerating),
          'the running turn',
        );

        // The model learns of the running session by reloading the agents.
        await control('POST', '/__test/ws/push', {
          message: { type: 'data_changed', payload: { resource: 'agent', action: 'update' } },
        });
        await page.locator('[data-testid="chat-generating"]').waitFor({ timeout: 20_000 });
        await shot(page, 'chat-ring-home');

        // An outside link while a session generates is cancelled with the warning.
        await page.evaluate(() => {
          const a = document.createElement('a');
          a.href = 'https://example.invalid/';
          a.textContent = 'outside';
          a.id = 'outside-link';
          document.body.appendChild(a);
        });
        await page.click('#outside-link');
        await shot(page, 'chat-outside-link');
        await toastShown(page, '存在会话处于活动中，请先等待会话完成后再访问外部链接。');
        assert(page.url().startsWith(site.url), 'the page stayed');

        // The command approval: the dialog shows the command; a click beside it rejects.
        await control('POST', '/__test/stream/release');
        const command = page.locator('[data-testid="approval-command"]');
        await command.waitFor({ timeout: 20_000 });
        assert((await command.textContent()) === 'rm -rf /tmp/demo', 'the command shown');
        await shot(page, 'chat-approval-dialog');
        await page.mouse.click(10, 10);
        await until(async () => (await approvalAnswers()).length === 1, 'the first answer');

        // The plan: its valid steps, and "开始执行" approves.
        const steps = page.locator('[data-testid="plan-steps"] li');
        await steps.first().waitFor({ timeout: 20_000 });
        assert(
          JSON.stringify(await steps.allTextContents()) === JSON.stringify(['构建', '上传']),
          'the plan steps',
        );
        await shot(page, 'chat-plan-dialog');
        await page.getByRole('button', { name: '开始执行' }).click();
        await until(async () => (await approvalAnswers()).length === 2, 'the second answer');
        const answers = await approvalAnswers();
        assert(
          JSON.stringify(answers) ===
            JSON.stringify([
              { token: 't-cmd', approved: false },
              { token: 't-plan', approved: true },
            ]),
          `the answers: ${JSON.stringify(answers)}`,
        );
        assert((await page.locator('[role="dialog"]').count()) === 0, 'no dialog left');

        // The turn ends: the ring goes.
        await control('POST', '/__test/stream/release');
        await turn.drained;
        await page
          .locator('[data-testid="chat-generating"]')
          .waitFor({ state: 'detached', timeout: 20_000 });
        await app.close();
      },
    ],
    [
      'a turn handed over to the mirror ends although its end came while the socket was down',
      async () => {
        const [s1] = defaultData().sessions;
        await control('POST', '/__test/reset', {
          seed: {
            settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN' },
            sessions: [{ ...s1, messageQueueAutoExecute: true }],
          },
        });
        const app = await openApp('#/chat?agentId=a1&sessionId=s1');
        const { page } = app;
        const box = page.locator('[data-testid="chat-input-box"]');
        const mainKind = () =>
          page.locator('[data-testid="main-button"]').getAttribute('data-kind');
        const requests = async (method, path) =>
          (await control('GET', '/__test/requests')).requests.filter(
            (r) => r.method === method && r.path === `/api/v1/agent/sessions/s1/${path}`,
          );
        await box.waitFor();
        await until(
          async () => (await control('GET', '/__test/ws/clients')).clients.length > 0,
          'the app socket',
        );
        // The stream breaks after the first words while the gateway goes on: the page hands the
        // turn over to the mirror. Then every socket drops, and the rest of the turn and its end
        // are pushed while none is connected.
        await control('POST', '/__test/stream/script', {
          events: [
            { event: { type: 'content', data: '第一段' } },
            { hold: true },
            { dropSockets: true },
            { event: { type: 'content', data: '，第二段' } },
            { event: { type: 'complete', status: 'success' } },
          ],
          cutSseAfter: 1,
        });
        await box.fill('讲个故事');
        await box.press('Enter');
        await page.getByText('第一段').waitFor();
        await until(async () => (await requests('GET', 'state')).length >= 1, 'the hand-over');
        await control('POST', '/__test/stream/release');
        await until(
          async () => (await control('GET', '/__test/ws/clients')).clients.length === 0,
          'the sockets down',
        );
        // A question asked now waits in the queue while the page believes the turn runs.
        await box.fill('再来一个');
        await box.press('Enter');

        // The socket comes back: the page reads the session again and the turn ends.
        await page.getByText('第一段，第二段').waitFor({ timeout: 30_000 });
        await until(async () => (await mainKind()) !== 'stop', 'the end of the first turn');
        await until(
          async () => (await requests('POST', 'stream')).length === 2,
          'the question asked meanwhile',
        );
        const asked = (await requests('POST', 'stream')).map((r) => r.body.content);
        assert(
          JSON.stringify(asked) === JSON.stringify(['讲个故事', '再来一个']),
          `the questions sent: ${JSON.stringify(asked)}`,
        );
        await page.getByText('echo: 再来一个').waitFor();
        await shot(page, 'chat-mirror-after-reconnect');
        await app.close();
      },
    ],
  ]);
} finally {
  await app.close();
}
