// The chat page in chromium against the fake gateway: choosing sessions by mouse and keyboard,
// the cascade delete of a generating parent, the paid-model lock for guests, retry with an
// image, feedback scores and the gateway's "session_switch". Nothing may leave the loopback
// interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { assert, runCases, startSignedInSuite, toastShown, until } from './harness.mjs';

const app = await startSignedInSuite();
const { control, fake, shot } = app;

const requests = async (method, prefix) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.server === 'gateway' && r.method === method && r.path.startsWith(prefix),
  );

// ---- the seed: two agents, a session tree, models of both kinds ----

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const iso = (ms) => new Date(ms).toISOString();

function session(id, agentId, title, extra = {}) {
  return {
    id,
    agentId,
    title,
    selectModelId: null,
    useSystemMode: true,
    memoryEnabled: true,
    chatMode: 'work',
    permissionMode: 'request_approval',
    appNotifyEnabled: false,
    modelPrefs: {},
    memory: '',
    messageQueueAutoExecute: true,
    messageQueue: [],
    lastMessageSummary: '',
    parentSessionId: null,
    branchFromSessionId: null,
    branchMessageId: null,
    createdAt: iso(T0),
    updatedAt: iso(T0 + 60_000),
    unreadCount: 0,
    totalChargedCredits: 0,
    totalPromptTokens: 0,
    totalCompletionTokens: 0,
    totalTotalTokens: 0,
    isGenerating: false,
    currentMessageId: null,
    ...extra,
  };
}

function message(id, sessionId, role, content, extra = {}) {
  return {
    id,
    sessionId,
    role,
    content,
    attachments: [],
    createdAt: iso(T0),
    toolCalls: [],
    status: 'completed',
    modelName: role === 'assistant' ? 'My model' : null,
    usage: null,
    feedback: null,
    midTurn: false,
    ...extra,
  };
}

const agent = (id, name, isCurrent) => ({
  id,
  name,
  description: '',
  avatar: '',
  systemPrompt: '',
  createdAt: iso(T0),
  updatedAt: iso(T0),
  isCurrent,
});

function seed(overrides = {}) {
  return {
    settings: { chatFontScale: 100, systemFontScale: 100, language: overrides.language ?? 'zh-CN' },
    agents: [agent('a1', 'Helper', true), agent('a2', 'Writer', false)],
    sessions: [
      session('s1', 'a1', 'First chat', {
        totalChargedCredits: 250,
        totalPromptTokens: 1200,
        totalCompletionTokens: 340,
        totalTotalTokens: 1540,
        unreadCount: 0,
      }),
      session('s2', 'a1', 'Release plan'),
      session('s3', 'a1', 'Build the installer', { parentSessionId: 's2' }),
      session('s4', 'a1', 'Write the release notes for every language', {
        parentSessionId: 's2',
        unreadCount: 3,
      }),
      session('s5', 'a1', 'Notes'),
      session('s9', 'a2', 'Draft'),
    ],
    messages: [
      message('m1', 's1', 'user', 'Hi'),
      message('m2', 's1', 'assistant', 'Hello! How can I help?'),
    ],
    models: [
      {
        id: 'um1',
        modelName: 'My model',
        provider: 'openai',
        modelId: 'gpt-x',
        maxTokens: 128000,
        score: 0,
        isPrimary: true,
        isActive: true,
        apiKey: 'sk-must-not-echo',
      },
    ],
    systemModels: [
      {
        id: 'sm1',
        modelName: 'free-model',
        provider: 'quorvel',
        isForFree: true,
        pricing: { inputPriceDisplay: '0', outputPriceDisplay: '0', cacheReadPriceDisplay: '0' },
        enableOffpeak: false,
        maxTokens: 64000,
      },
      {
        id: 'sm2',
        modelName: 'claude-paid',
        provider: 'quorvel',
        isForFree: false,
        pricing: {
          inputPriceDisplay: '300',
          outputPriceDisplay: '1500',
          cacheReadPriceDisplay: '30',
        },
        enableOffpeak: true,
        maxTokens: 1000000,
      },
    ],
    ...overrides,
  };
}

/** A signed-in main window at `hash`. */
const openApp = (hash, { language = 'zh-CN', width = 1200, height = 760 } = {}) =>
  app.openPage(hash.replace(/^#/, ''), {
    language,
    viewport: { width, height },
    pageErrors: 'log',
  });

const close = (opened) => opened.close();

const selectedId = (page) =>
  page
    .locator('.session-row.selected')
    .getAttribute('data-session-id', { timeout: 1000 })
    .catch(() => null);

async function waitSelected(page, id) {
  await until(async () => (await selectedId(page)) === id, `session ${id} selected`);
}

const waitToast = (page, text) => toastShown(page, text);

/** A turn of another client in `sessionId` that holds until released. */
async function holdRemoteTurn(accessToken, sessionId) {
  await control('POST', '/__test/stream/script', { events: [{ hold: true }], hold: true });
  const response = await fetch(`${fake.url}/api/v1/agent/sessions/${sessionId}/stream`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${accessToken}` },
    body: JSON.stringify({ content: 'work', attachments: [], clientId: 'other-client' }),
  });
  return response.text().catch(() => '');
}

const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8DwnwEJMDGgAcICAFyrAwFd2UxmAAAAAElFTkSuQmCC';

try {
  await runCases([
    [
      'sessions: the tree, switching by click and by Ctrl+Q (the previously used one), Ctrl+Tab with one agent',
      async () => {
        await control('POST', '/__test/reset', { seed: seed() });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        const rows = await page
          .locator('.session-row')
          .evaluateAll((els) =>
            els.map((e) => [e.getAttribute('data-session-id'), parseInt(e.style.paddingLeft, 10)]),
          );
        assert(
          JSON.stringify(rows) ===
            JSON.stringify([
              ['s1', 10],
              ['s2', 10],
              ['s3', 24],
              ['s4', 24],
              ['s5', 10],
            ]),
          `tree rows ${JSON.stringify(rows)}`,
        );
        await shot(page, 'chat-page-zh');
        await page.locator('.session-row[data-session-id="s5"]').click();
        await waitSelected(page, 's5');
        await page.locator('.session-row[data-session-id="s1"]').click();
        await waitSelected(page, 's1');

        await page.keyboard.down('Control');
        await page.keyboard.press('q');
        await page.locator('.session-switcher').waitFor();
        const highlighted = await page.locator('.switcher-item.highlighted .title').innerText();
        assert(highlighted === 'Notes', `switcher highlights ${highlighted}`);
        await shot(page, 'chat-session-switcher-zh');
        await page.keyboard.up('Control');
        await waitSelected(page, 's5');
        await waitToast(page, '已切换到：Notes');
        assert((await page.locator('.session-switcher').count()) === 0, 'switcher closed');

        // Collapsing the parent hides both children.
        await page.locator('.session-row[data-session-id="s2"] .tree-toggle').click();
        assert((await page.locator('.session-row').count()) === 3, 'children hidden');
        await close(app);

        await control('POST', '/__test/reset', {
          seed: seed({ agents: [agent('a1', 'Helper', true)] }),
        });
        const single = await openApp('#/chat');
        await waitSelected(single.page, 's1');
        await single.page.keyboard.down('Control');
        await single.page.keyboard.press('Tab');
        await single.page.keyboard.up('Control');
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert((await single.page.locator('.cycle-switcher').count()) === 0, 'no agent switcher');
        await close(single);
      },
    ],
    [
      'deleting a generating parent with two children stops all three, then deletes children (reverse order) and parent',
      async () => {
        await control('POST', '/__test/reset', { seed: seed() });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        const turn = holdRemoteTurn(app.accessToken, 's2');
        await until(
          async () =>
            (await control('GET', '/__test/requests')).requests.some((r) =>
              r.path.endsWith('/s2/stream'),
            ),
          'the remote turn',
        );
        // The page learns of it through the list's isGenerating.
        await control('POST', '/__test/ws/push', {
          message: { type: 'data_changed', payload: { resource: 'session', action: 'update' } },
        });
        await page.locator('.session-row.generating[data-session-id="s2"]').waitFor();
        await control('DELETE', '/__test/requests');
        await page.locator('.session-row[data-session-id="s2"]').hover();
        await page.locator('.session-row[data-session-id="s2"] .session-delete').click();
        const text = await page.locator('.confirm-message').innerText();
        assert(
          text.includes('2 个子会话') && text.includes('1 个会话正在生成'),
          `confirmation: ${text}`,
        );
        await shot(page, 'chat-cascade-confirm-zh');
        await page.locator('.confirm-btn-danger').click();
        await until(async () => (await page.locator('.session-row').count()) === 2, 'rows gone');
        const log = (await control('GET', '/__test/requests')).requests
          .filter(
            (r) => r.server === 'gateway' && (r.path.endsWith('/reset') || r.method === 'DELETE'),
          )
          .map((r) => `${r.method} ${r.path.replace('/api/v1/agent/', '')}`);
        assert(
          JSON.stringify(log) ===
            JSON.stringify([
              'POST sessions/s2/reset',
              'POST sessions/s3/reset',
              'POST sessions/s4/reset',
              'DELETE a1/sessions/s4',
              'DELETE a1/sessions/s3',
              'DELETE a1/sessions/s2',
            ]),
          `requests ${JSON.stringify(log)}`,
        );
        await turn;
        await close(app);
      },
    ],
    [
      'a guest picking a paid system model is refused with the guest text and nothing is saved',
      async () => {
        await control('POST', '/__test/reset', {
          seed: seed({
            quota: {
              scope: 'guest',
              periodMonth: '2025-01',
              totalRemainingCredits: 500,
              totalRemainingCreditsDisplay: '5.00',
              freeTier: { remainingCredits: 500, remainingCreditsDisplay: '5.00' },
              paidTier: null,
              paidModelAvailable: false,
            },
          }),
        });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        await until(
          async () => (await requests('GET', '/api/v1/quota')).length > 0,
          'the quota read',
        );
        await control('DELETE', '/__test/requests');
        await page.locator('.model-menu-button').dispatchEvent('mousedown');
        await page.locator('.model-entry[data-model-id="sm2"].locked').waitFor();
        await page.locator('.model-entry[data-model-id="sm2"]').hover();
        await page.locator('.price-card').waitFor();
        await shot(page, 'chat-model-menu-zh');
        await page.locator('.model-entry[data-model-id="sm2"]').click();
        await waitToast(page, '游客不可使用付费模型，请登录');
        const puts = await requests('PUT', '/api/v1/agent/a1/sessions/');
        assert(puts.length === 0, `no session update, got ${puts.length}`);
        // A free model is taken.
        await page.locator('.model-entry[data-model-id="sm1"]').click();
        await until(
          async () => (await requests('PUT', '/api/v1/agent/a1/sessions/s1')).length === 1,
          'the free model saved',
        );
        await close(app);
      },
    ],
    [
      'like, then dislike: whole model entries without the key, score +1 then -2',
      async () => {
        const base = seed();
        base.sessions[0].useSystemMode = false;
        await control('POST', '/__test/reset', { seed: base });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        const bar = page.locator('#message-m2');
        await bar.hover();
        await bar.getByRole('button', { name: '赞', exact: true }).click();
        await waitToast(page, 'My model +1分 👍');
        await bar.getByRole('button', { name: '踩', exact: true }).click();
        await waitToast(page, 'My model -1分 👎');
        const puts = (await requests('PUT', '/api/v1/models/')).map((r) => r.body);
        assert(puts.length === 2, `two updates, got ${puts.length}`);
        assert(
          puts.every((b) => !('apiKey' in b) && b.modelId === 'gpt-x'),
          'entries whole, without key',
        );
        assert(puts[0].score === 1 && puts[1].score === -1, `scores ${puts.map((b) => b.score)}`);
        await close(app);
      },
    ],
    [
      'retry a message with an image: both deleted, then a stream POST carrying the image',
      async () => {
        const base = seed();
        await control('POST', '/__test/reset', { seed: base });
        const { url } = await control('POST', '/__test/files', {
          name: 'cat.png',
          contentType: 'image/png',
          base64: PNG_BASE64,
        });
        base.messages[0].attachments = [{ name: 'cat.png', type: 'image', url }];
        await control('POST', '/__test/reset', { seed: base });
        await control('POST', '/__test/files', {
          name: 'cat.png',
          contentType: 'image/png',
          base64: PNG_BASE64,
        });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        await page.locator('#message-m2').hover();
        await page.locator('#message-m2').getByRole('button', { name: '重试' }).click();
        await until(
          async () => (await requests('POST', '/api/v1/agent/sessions/s1/stream')).length === 1,
          'the resend',
        );
        const deletes = (await requests('DELETE', '/api/v1/agent/sessions/s1/messages/')).map((r) =>
          r.path.split('/').pop(),
        );
        assert(JSON.stringify(deletes) === '["m1","m2"]', `deletes ${deletes}`);
        const [post] = await requests('POST', '/api/v1/agent/sessions/s1/stream');
        assert(post.body.content === 'Hi', 'the text');
        assert(
          post.body.attachments.length === 1 &&
            post.body.attachments[0] === `data:image/png;base64,${PNG_BASE64}`,
          'the image as a data URL',
        );
        const fetched = (await control('GET', '/__test/requests')).requests.filter(
          (r) => r.path === new URL(url).pathname,
        );
        assert(
          fetched.some((r) => /^Bearer /.test(r.headers.authorization ?? '')),
          'the gateway file fetched with the bearer',
        );

        // Again, with the resend refused: the question and its image go back into the box.
        await page.locator('.message-row.assistant').last().waitFor();
        await until(
          async () => (await page.locator('.message-row').count()) === 2,
          'the answered resend',
        );
        await control('DELETE', '/__test/requests');
        await control('POST', '/__test/fault', {
          path: '/api/v1/agent/sessions/s1/stream',
          method: 'POST',
          status: 500,
        });
        const last = page.locator('.message-row.assistant').last();
        await last.hover();
        await last.getByRole('button', { name: '重试' }).click();
        const box = page.locator('[data-testid="chat-input-box"]');
        await until(async () => (await box.inputValue()) === 'Hi', 'the text back in the box');
        await page.locator('[data-testid="chat-input"] [data-kind="image"] img').waitFor();
        await page.locator('[data-testid="chat-input"] [role="alert"]').waitFor();
        const again = await requests('DELETE', '/api/v1/agent/sessions/s1/messages/');
        assert(again.length === 2, `two deletions, got ${again.length}`);
        await shot(page, 'chat-retry-restored-zh');
        await close(app);
      },
    ],
    [
      'a running card and "session_switch" leave the running view for their session (the switch picks the agent)',
      async () => {
        await control('POST', '/__test/reset', { seed: seed() });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        await page.locator('.session-row[data-session-id="s5"]').click();
        await waitSelected(page, 's5');
        // A card's full view hands its session back to the page.
        await page.keyboard.press('F6');
        await page.locator('[data-testid="running-card"][data-session-id="s5"]').waitFor();
        await shot(page, 'chat-running-view-zh');
        await page
          .locator('[data-testid="running-card"][data-session-id="s5"] [data-testid="view-full"]')
          .click();
        await waitSelected(page, 's5');
        assert((await page.locator('.running-view-slot').count()) === 0, 'card left the view');

        await page.keyboard.press('F6');
        await page.locator('.running-view-slot').waitFor();
        await control('POST', '/__test/ws/push', {
          message: {
            type: 'session_switch',
            payload: { sessionId: 's9', agentId: 'a2', title: 'Draft' },
          },
        });
        await waitSelected(page, 's9');
        assert((await page.locator('.running-view-slot').count()) === 0, 'running view left');
        assert(
          (await page.locator('.agent-picker .name').innerText()) === 'Writer',
          'agent picked',
        );
        await close(app);
      },
    ],
    [
      'a new agent with an avatar: the image uploaded as avatar_<ms>.png, the agent made current; branching selects the copy',
      async () => {
        await control('POST', '/__test/reset', { seed: seed() });
        const app = await openApp('#/chat');
        const { page } = app;
        await waitSelected(page, 's1');
        await page.locator('.agent-picker').click();
        await page.locator('.agent-dropdown .new-agent').click();
        const dialog = page.locator('.new-agent-dialog');
        await dialog.locator('input[type="file"]').setInputFiles({
          name: 'face.png',
          mimeType: 'image/png',
          buffer: Buffer.from(PNG_BASE64, 'base64'),
        });
        await dialog.locator('.agent-avatar img').waitFor();
        await dialog.getByPlaceholder('输入智能体名称').fill('Tester');
        await shot(page, 'chat-new-agent-zh');
        await dialog.getByRole('button', { name: '创建' }).click();
        await waitToast(page, '智能体创建成功');
        const [upload] = await requests('POST', '/api/v1/upload');
        const part = upload.body.multipart[0];
        assert(/^avatar_\d+\.png$/.test(part.filename), `upload name ${part.filename}`);
        assert(part.size === Buffer.from(PNG_BASE64, 'base64').length, 'PNG bytes uploaded');
        const [create] = await requests('POST', '/api/v1/agent/create');
        assert(/^http:\/\/127\.0\.0\.1:\d+\/files\//.test(create.body.avatar), 'the answered URL');
        await until(
          async () => (await page.locator('.agent-picker .name').innerText()) === 'Tester',
          'the new agent current',
        );

        // Back to Helper, branch from the answer: the copy is listed and selected.
        await page.locator('.agent-picker').click();
        await page.locator('.agent-dropdown [role="option"]', { hasText: 'Helper' }).click();
        await waitSelected(page, 's1');
        await page.locator('#message-m2').hover();
        await page.locator('#message-m2').getByRole('button', { name: '分支' }).click();
        await waitToast(page, '已创建分支会话');
        await until(
          async () => !['s1', null].includes(await selectedId(page)),
          'the branch selected',
        );
        await page.locator('.branch-divider').waitFor();
        await close(app);
      },
    ],
    [
      'the page in English on a narrow window: the sidebar is a drawer',
      async () => {
        await control('POST', '/__test/reset', { seed: seed({ language: 'en-US' }) });
        const app = await openApp('#/chat', { language: 'en-US', width: 700, height: 700 });
        const { page } = app;
        await page.locator('.chat-header .open-sidebar').waitFor();
        await page.locator('.chat-header .open-sidebar').click();
        await page.locator('.sidebar-backdrop').waitFor();
        await shot(page, 'chat-drawer-en');
        await page.locator('.session-row[data-session-id="s5"]').click();
        await until(
          async () => (await page.locator('.sidebar-backdrop').count()) === 0,
          'drawer closed',
        );
        assert(
          (await page.locator('.session-header-title').innerText()) === 'Notes',
          'Notes shown',
        );
        // Escape closes the switcher without a change.
        await page.keyboard.down('Control');
        await page.keyboard.press('q');
        await page.locator('.session-switcher').waitFor();
        await shot(page, 'chat-session-switcher-en');
        await page.keyboard.press('Escape');
        await page.keyboard.up('Control');
        assert((await page.locator('.session-switcher').count()) === 0, 'switcher closed');
        const title = await page.locator('.session-header-title').innerText();
        assert(title === 'Notes', `unchanged, shows ${title}`);
        await close(app);
      },
    ],
  ]);
} finally {
  await app.close();
}
