// The models screen, the chat's credits (quota bar, purchase dialog, the busy-system prompt) and
// the credits records screen in chromium against the fake gateway: request bodies, the stored
// key surviving an edit, refusals that change nothing, one delayed quota read for two requests
// (on the page's fake clock), and paging with its errors. Nothing may leave the loopback
// interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { quotaSeeds, topUpRecords, usageRecords } from './fake-gateway/billing.mjs';
import {
  assert,
  expectEqual,
  runCases,
  startSignedInSuite,
  toastShown,
  until,
} from './harness.mjs';

const app = await startSignedInSuite();
const { control, fake, shot } = app;
const requests = async (method, pathName) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.server === 'gateway' && r.method === method && r.path === pathName,
  );

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const iso = (ms) => new Date(ms).toISOString();

const model = (id, fields = {}) => ({
  id,
  modelName: `Model ${id}`,
  provider: 'openai',
  modelId: `gpt-${id}`,
  maxTokens: 128000,
  score: 2,
  isPrimary: false,
  isActive: true,
  apiKey: `sk-stored-${id}`,
  ...fields,
});

function session(id, extra = {}) {
  return {
    id,
    agentId: 'a1',
    title: 'Credits',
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
    updatedAt: iso(T0),
    unreadCount: 0,
    isGenerating: false,
    currentMessageId: null,
    ...extra,
  };
}

const message = (id, role, content) => ({
  id,
  sessionId: 's1',
  role,
  content,
  attachments: [],
  createdAt: iso(T0),
  toolCalls: [],
  status: 'completed',
  modelName: role === 'assistant' ? 'free-model' : null,
  usage: null,
  feedback: null,
  midTurn: false,
});

function seed(overrides = {}) {
  return {
    settings: { chatFontScale: 100, systemFontScale: 100, language: overrides.language ?? 'zh-CN' },
    agents: [
      {
        id: 'a1',
        name: 'Helper',
        description: '',
        avatar: '',
        systemPrompt: '',
        createdAt: iso(T0),
        updatedAt: iso(T0),
        isCurrent: true,
      },
    ],
    sessions: [session('s1')],
    messages: [message('m1', 'user', 'Hi'), message('m2', 'assistant', 'Hello!')],
    models: [],
    quota: quotaSeeds.user,
    ...overrides,
  };
}

/** A signed-in main window at `hash`; `clock` installs the page's fake clock first. */
const openApp = (hash, { language = 'zh-CN', clock = false } = {}) =>
  app.openPage(hash.replace(/^#/, ''), {
    language,
    pageErrors: 'log',
    beforeLoad: async (page) => {
      if (clock) await page.clock.install();
    },
  });

const close = (opened) => opened.close();

const toastTexts = (page) => page.locator('[data-testid="toast"]').allInnerTexts();
const waitToast = (page, text) => toastShown(page, text);
const cards = (page) => page.locator('[data-testid="model-card"]');
const dialog = (page) => page.locator('.model-dialog');
const field = (page, name) => dialog(page).locator(`input[name="${name}"]`);

async function addModel(page, { modelId, context, key }) {
  await page.getByTestId('add-model').click();
  await field(page, 'modelId').fill(modelId);
  await field(page, 'maxTokensK').fill(context);
  if (key !== undefined) await field(page, 'apiKey').fill(key);
  await dialog(page).getByTestId('save-model').click();
  await dialog(page).waitFor({ state: 'detached' });
}

const box = (page) => page.locator('[data-testid="chat-input"] textarea').first();

async function sendText(page, text) {
  await box(page).fill(text);
  await box(page).press('Enter');
}

// VELMARO_ONLY=<text> runs only the cases whose names hold it.
const only = process.env.VELMARO_ONLY;
try {
  await runCases(
    [
      [
        'models: the first model is primary, the second is not; the context size in thousands',
        async () => {
          await control('POST', '/__test/reset', { seed: seed() });
          const opened = await openApp('#/model');
          const { page } = opened;
          await page.getByTestId('models-empty').getByText('暂无配置的模型').waitFor();
          await shot(page, 'models-empty-zh');
          await page.getByTestId('add-model').click();
          // The hint turns into the invalid text while typing, and saving waits for a valid size.
          await field(page, 'modelId').fill('gpt-a');
          expectEqual(await field(page, 'modelName').inputValue(), 'gpt-a', 'name follows the id');
          await field(page, 'maxTokensK').fill('300 k');
          await dialog(page).getByText('请输入 1 ~ 10000 之间的整数（单位 K）').waitFor();
          await field(page, 'maxTokensK').fill('300');
          await dialog(page)
            .getByText('取值范围 1K ~ 10000K，即 1000 ~ 10,000,000 tokens')
            .waitFor();
          await field(page, 'apiKey').fill('  k1 ');
          await shot(page, 'models-dialog-zh');
          await dialog(page).getByTestId('save-model').click();
          await until(async () => (await cards(page).count()) === 1, 'one card');
          await addModel(page, { modelId: 'gpt-b', context: '300k' });
          await until(async () => (await cards(page).count()) === 2, 'two cards');
          await page.getByText('已配置的模型 (2)').waitFor();
          const posts = (await requests('POST', '/api/v1/models')).map((r) => r.body);
          expectEqual(
            posts.map((b) => [
              b.modelId,
              b.isPrimary,
              b.maxTokens,
              b.apiKey,
              b.isActive,
              b.provider,
            ]),
            [
              ['gpt-a', true, 300000, 'k1', true, 'openai'],
              ['gpt-b', false, 300000, '', true, 'openai'],
            ],
            'create bodies',
          );
          assert(
            posts.every((b) => b.baseUrl === 'https://api.openai.com/v1'),
            `base URLs ${JSON.stringify(posts.map((b) => b.baseUrl))}`,
          );
          await shot(page, 'models-list-zh');
          await close(opened);
        },
      ],
      [
        'models: an edit that leaves the key empty keeps the stored key; a typed key is trimmed',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({ models: [model('um1', { isPrimary: true })] }),
          });
          const opened = await openApp('#/model');
          const { page } = opened;
          await cards(page).first().waitFor();
          await control('DELETE', '/__test/requests');
          for (const key of [null, ' k2 ']) {
            await cards(page).first().getByRole('button', { name: '编辑' }).click();
            expectEqual(await field(page, 'apiKey').inputValue(), '', 'the key field starts empty');
            expectEqual(
              await field(page, 'apiKey').getAttribute('placeholder'),
              '留空则保留当前 API Key',
              'edit placeholder',
            );
            expectEqual(await field(page, 'maxTokensK').inputValue(), '128', 'size in thousands');
            await field(page, 'modelName').fill(key ? 'Renamed again' : 'Renamed');
            if (key) await field(page, 'apiKey').fill(key);
            await dialog(page).getByTestId('save-model').click();
            await dialog(page).waitFor({ state: 'detached' });
          }
          const puts = (await requests('PUT', '/api/v1/models/um1')).map((r) => r.body);
          expectEqual(
            puts.map((b) => [b.modelName, 'apiKey' in b ? b.apiKey : '(none)', 'isPrimary' in b]),
            [
              ['Renamed', '(none)', false],
              ['Renamed again', 'k2', false],
            ],
            'update bodies',
          );
          await cards(page).getByText('Renamed again').waitFor();
          expectEqual(fake.state.data.models[0].apiKey, 'k2', 'the stored key after both edits');
          await close(opened);
        },
      ],
      [
        'models: ?edit=<id> opens that model with the context field focused and the address cleaned; an unknown id opens nothing',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({ models: [model('um1', { maxTokens: undefined }), model('um2')] }),
          });
          let opened = await openApp('#/model?edit=um1');
          let { page } = opened;
          await dialog(page).waitFor();
          await until(
            () =>
              page.evaluate(() => document.activeElement?.getAttribute('name') === 'maxTokensK'),
            'the context field focused',
          );
          expectEqual(await page.evaluate(() => location.hash), '#/model', 'address');
          expectEqual(await field(page, 'modelId').inputValue(), 'gpt-um1', 'the edited model');
          // The size is missing: saving stays disabled until one is typed.
          assert(await dialog(page).getByTestId('save-model').isDisabled(), 'save disabled');
          await close(opened);
          opened = await openApp('#/model?edit=nope');
          page = opened.page;
          await cards(page).nth(1).waitFor();
          await page.waitForTimeout(500);
          expectEqual(await dialog(page).count(), 0, 'no dialog for an unknown id');
          await close(opened);
        },
      ],
      [
        'models: set-primary and delete answered {success:false} change nothing; the delete dialog closes',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({ models: [model('um1', { isPrimary: true }), model('um2')] }),
          });
          const opened = await openApp('#/model');
          const { page } = opened;
          await cards(page).nth(1).waitFor();
          for (const [method, pathName] of [
            ['POST', '/api/v1/models/um2/primary'],
            ['DELETE', '/api/v1/models/um2'],
          ])
            await control('POST', '/__test/fault', {
              path: pathName,
              method,
              status: 200,
              body: { success: false },
            });
          const second = cards(page).nth(1);
          await second.getByTestId('set-primary').click();
          await until(
            async () => (await requests('POST', '/api/v1/models/um2/primary')).length === 1,
            'set-primary sent',
          );
          await page.waitForTimeout(300);
          expectEqual(await page.getByTestId('primary-mark').count(), 1, 'one primary');
          await cards(page).first().getByTestId('primary-mark').waitFor();
          await second.getByRole('button', { name: '删除' }).click();
          await page
            .locator('.delete-model-dialog')
            .getByText('确定要删除模型「Model um2」吗？此操作不可恢复。')
            .waitFor();
          await shot(page, 'models-delete-zh');
          await page.getByTestId('confirm-delete-model').click();
          await page.locator('.delete-model-dialog').waitFor({ state: 'detached' });
          expectEqual(await cards(page).count(), 2, 'both entries stay');
          // Answered for real, the delete removes the entry.
          await second.getByRole('button', { name: '删除' }).click();
          await page.getByTestId('confirm-delete-model').click();
          await until(async () => (await cards(page).count()) === 1, 'the entry removed');
          await close(opened);
        },
      ],
      [
        'models: a stored provider that is no preset shows as stored and selects no chip (English)',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({
              language: 'en-US',
              models: [model('um1', { provider: 'acme', isPrimary: true })],
            }),
          });
          const opened = await openApp('#/model', { language: 'en-US' });
          const { page } = opened;
          await cards(page)
            .first()
            .locator('.provider')
            .getByText('acme', { exact: true })
            .waitFor();
          await page.getByText('Configured Models (1)').waitFor();
          await shot(page, 'models-list-en');
          await cards(page).first().getByRole('button', { name: 'Edit' }).click();
          expectEqual(
            await dialog(page).locator('[role="radio"][aria-checked="true"]').count(),
            0,
            'no chip',
          );
          assert(
            !(await field(page, 'baseUrl').getAttribute('readonly')),
            'no preset: the URL is editable',
          );
          await dialog(page).getByRole('radio', { name: '自定义' }).click();
          await dialog(page).getByText('Only OpenAI-compatible API URLs are supported').waitFor();
          await shot(page, 'models-dialog-en');
          await close(opened);
        },
      ],
      [
        'quota bar: a guest sees no paid figure; an answer without a display text shows no bar',
        async () => {
          await control('POST', '/__test/reset', { seed: seed({ quota: quotaSeeds.guest }) });
          let opened = await openApp('#/chat');
          let { page } = opened;
          await page.getByTestId('quota-bar').waitFor();
          expectEqual(await page.getByTestId('quota-free').innerText(), '赠送 5.00', 'bonus');
          expectEqual(await page.getByTestId('quota-paid').count(), 0, 'no paid figure');
          await shot(page, 'chat-quota-guest-zh');
          await close(opened);
          await control('POST', '/__test/reset', {
            seed: seed({ quota: { ...quotaSeeds.user, totalRemainingCreditsDisplay: 12345 } }),
          });
          opened = await openApp('#/chat');
          page = opened.page;
          await until(
            async () => (await requests('GET', '/api/v1/quota')).length > 0,
            'the quota read',
          );
          await page.locator('.message-list').waitFor();
          await page.waitForTimeout(500);
          expectEqual(await page.getByTestId('quota-bar').count(), 0, 'no bar');
          await close(opened);
        },
      ],
      [
        'quota bar: two refresh requests within 3 s read the quota once, 3 s after the first',
        async () => {
          await control('POST', '/__test/reset', { seed: seed() });
          const opened = await openApp('#/chat', { clock: true });
          const { page } = opened;
          await page.getByTestId('quota-bar').waitFor();
          await page.locator('#message-m2').waitFor();
          const now = await page.evaluate(() => Date.now());
          await page.clock.pauseAt(now + 1000);
          await until(
            async () => (await requests('GET', '/api/v1/quota')).length > 0,
            'the first read',
          );
          // Loading the session's messages asked for a refresh too: let that one run first.
          await page.clock.runFor(4000);
          await page.waitForTimeout(500);
          await control('DELETE', '/__test/requests');
          // An update of the shown system-mode session asks for a refresh.
          const touch = (text) =>
            control('POST', '/__test/ws/push', {
              message: {
                type: 'session_stream',
                payload: {
                  sessionId: 's1',
                  agentId: 'a1',
                  assistantMessageId: 'm2',
                  event: { type: 'content', data: text },
                },
              },
            });
          // The message list shows a session's change at the next frame, so the paused clock
          // runs a frame at a time until it shows; the steps below leave out the time that took.
          let framesTime = 0;
          const shows = async (text) => {
            const end = Date.now() + 60_000;
            const shown = page.locator('#message-m2').getByText(text);
            do {
              await page.clock.runFor(16);
              framesTime += 16;
              if (await shown.isVisible()) return;
              await page.waitForTimeout(50);
            } while (Date.now() < end);
            throw new Error(`"${text}" never showed`);
          };
          await touch('one');
          await shows('one');
          await page.clock.runFor(2000);
          await touch('two');
          await shows('two');
          await page.clock.runFor(900 - framesTime);
          await page.waitForTimeout(300);
          expectEqual((await requests('GET', '/api/v1/quota')).length, 0, 'nothing before 3 s');
          await page.clock.runFor(200 + framesTime);
          await until(
            async () => (await requests('GET', '/api/v1/quota')).length === 1,
            'the read at 3 s',
          );
          await page.clock.runFor(4000);
          await page.waitForTimeout(300);
          expectEqual((await requests('GET', '/api/v1/quota')).length, 1, 'one read only');
          await close(opened);
        },
      ],
      [
        'purchase dialog: a failed entry link is asked again; a held one is not',
        async () => {
          await control('POST', '/__test/reset', { seed: seed() });
          await control('POST', '/__test/fault', {
            path: '/api/v1/payments/virtual/entry-link',
            status: 500,
          });
          const opened = await openApp('#/chat');
          const { page } = opened;
          const links = () => requests('GET', '/api/v1/payments/virtual/entry-link');
          await page.getByTestId('quota-buy').click();
          await page.getByText('获取支付二维码失败，请稍后重试').waitFor();
          await page.locator('.purchase-dialog').getByRole('button', { name: '关闭' }).click();
          for (let i = 0; i < 2; i++) {
            await page.getByTestId('quota-buy').click();
            const qr = page.getByAltText('wechat-qrcode');
            await qr.waitFor();
            await until(
              () => qr.evaluate((img) => img.complete && img.naturalWidth > 0),
              'the QR image',
            );
            if (i === 0) await shot(page, 'chat-purchase-zh');
            // A click outside closes it.
            await page.mouse.click(5, 5);
            await page.locator('.purchase-dialog').waitFor({ state: 'detached' });
          }
          expectEqual((await links()).length, 2, 'entry link requests');
          expectEqual((await links())[0].query.platform, 'desktop', 'platform');
          // Paid: the quota is read again.
          await control('DELETE', '/__test/requests');
          await page.getByTestId('quota-buy').click();
          await page.getByRole('button', { name: '我已支付，刷新额度' }).click();
          // At least one: the page's own throttled refresh may read it too on a loaded machine.
          await until(
            async () => (await requests('GET', '/api/v1/quota')).length >= 1,
            'the quota re-read',
          );
          await close(opened);
        },
      ],
      [
        'busy system: a rate-limited send prompts once per chat screen; confirming switches to the first own model',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({ models: [model('um1', { isPrimary: true }), model('um2')] }),
          });
          const opened = await openApp('#/chat');
          const { page } = opened;
          await page.locator('#message-m2').waitFor();
          const streams = () => requests('POST', '/api/v1/agent/sessions/s1/stream');
          const failTurn = () =>
            control('POST', '/__test/stream/script', {
              events: [{ event: { type: 'error', error: 'upstream 429' } }],
            });
          await failTurn();
          await sendText(page, 'first');
          const prompt = page.locator('.confirm-dialog');
          await prompt
            .getByText(
              '系统资源紧张（已达到小时 / 周 / 月使用上限），建议您切换到自定义模型继续使用。',
            )
            .waitFor();
          await prompt
            .getByText('您已配置自定义模型，是否立即切换到自定义模式继续当前对话？')
            .waitFor();
          await shot(page, 'chat-system-busy-zh');
          await prompt.getByRole('button', { name: '稍后再说' }).click();
          await failTurn();
          await sendText(page, 'second');
          await until(async () => (await streams()).length === 2, 'the second send');
          await page.waitForTimeout(1000);
          expectEqual(await prompt.count(), 0, 'no second prompt');
          const toasts = await toastTexts(page);
          assert(
            !toasts.some((t) => t.includes('429')),
            `no error toast: ${JSON.stringify(toasts)}`,
          );
          await close(opened);

          // A new chat screen prompts again; confirming switches.
          const again = await openApp('#/chat');
          await again.page.locator('#message-m2').waitFor();
          await control('DELETE', '/__test/requests');
          await failTurn();
          await sendText(again.page, 'third');
          await again.page.getByRole('button', { name: '切换到自定义模式' }).click();
          await waitToast(again.page, '已切换到自定义模式');
          const puts = (await requests('PUT', '/api/v1/agent/a1/sessions/s1')).map((r) => r.body);
          expectEqual(puts, [{ useSystemMode: false, selectModelId: 'um1' }], 'session update');
          await close(again);
        },
      ],
      [
        'busy system (English): an empty system list clears the chosen model and offers the own models',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({
              language: 'en-US',
              sessions: [session('s1', { selectModelId: 'sm9' })],
              systemModels: [],
              models: [model('um1', { isPrimary: true })],
            }),
          });
          const opened = await openApp('#/chat', { language: 'en-US' });
          const { page } = opened;
          const prompt = page.locator('.confirm-dialog');
          await prompt
            .getByText('System models are temporarily unavailable.', { exact: false })
            .waitFor();
          await prompt.getByText('Switch to custom mode now', { exact: false }).waitFor();
          await page.getByTestId('quota-bar').getByText('付费 23.45').waitFor();
          await shot(page, 'chat-empty-models-en');
          await prompt.getByRole('button', { name: 'Switch to Custom Mode' }).click();
          await waitToast(page, 'Switched to custom mode');
          const puts = (await requests('PUT', '/api/v1/agent/a1/sessions/s1')).map((r) => r.body);
          expectEqual(
            puts,
            [{ selectModelId: null }, { useSystemMode: false, selectModelId: 'um1' }],
            'session updates',
          );
          await close(opened);
        },
      ],
      [
        'records: 45 usage records in pages of 20; top-ups refused with 403 ask to sign in without a retry',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({ consumeLogs: usageRecords(45), rechargeLogs: topUpRecords(3) }),
          });
          const opened = await openApp('#/billing');
          const { page } = opened;
          const rows = page.getByTestId('usage-row');
          await until(async () => (await rows.count()) === 20, 'page 1');
          await page.getByTestId('balance').getByText('123.45').waitFor();
          await page.getByTestId('paid-row').getByText('23.45').waitFor();
          await shot(page, 'billing-usage-zh');
          await page.getByTestId('load-more').click();
          await until(async () => (await rows.count()) === 40, 'page 2');
          await page.getByTestId('load-more').click();
          await until(async () => (await rows.count()) === 45, 'page 3');
          expectEqual(await page.getByTestId('load-more').count(), 0, 'no more pages');
          expectEqual(
            (await requests('GET', '/api/v1/quota/consume-logs')).map((r) => [
              r.query.page,
              r.query.pageSize,
            ]),
            [
              ['1', '20'],
              ['2', '20'],
              ['3', '20'],
            ],
            'pages asked',
          );
          await control('POST', '/__test/fault', {
            path: '/api/v1/quota/recharge-logs',
            status: 403,
          });
          await page.getByRole('tab', { name: '充值记录' }).click();
          await page.getByTestId('records-guest').getByText('登录后可查看充值记录').waitFor();
          expectEqual(await page.getByRole('button', { name: '重试' }).count(), 0, 'no retry');
          await close(opened);
        },
      ],
      [
        'records: switching to top-ups while the first usage page loads lets both lists finish',
        async () => {
          await control('POST', '/__test/reset', {
            seed: seed({ consumeLogs: usageRecords(3), rechargeLogs: topUpRecords(2) }),
          });
          await control('POST', '/__test/fault', {
            path: '/api/v1/quota/consume-logs',
            delayMs: 2000,
          });
          const opened = await openApp('#/billing');
          const { page } = opened;
          await page.getByRole('tab', { name: '充值记录' }).click();
          await until(async () => (await page.getByTestId('topup-row').count()) === 2, 'top-ups');
          await page.getByTestId('topup-row').first().getByText('+10.00').waitFor();
          await shot(page, 'billing-topups-zh');
          await page.getByRole('tab', { name: '消费记录' }).click();
          await until(async () => (await page.getByTestId('usage-row').count()) === 3, 'usage');
          expectEqual(
            (await requests('GET', '/api/v1/quota/recharge-logs')).length,
            1,
            'the top-ups read once',
          );
          await close(opened);
        },
      ],
      [
        'records: a failed first page retries; an unparsable time is shown as sent; a guest has no top-up tab',
        async () => {
          const records = usageRecords(2);
          records[1].createdAt = 'soon';
          await control('POST', '/__test/reset', { seed: seed({ consumeLogs: records }) });
          await control('POST', '/__test/fault', {
            path: '/api/v1/quota/consume-logs',
            status: 500,
          });
          let opened = await openApp('#/billing');
          let { page } = opened;
          await page.getByTestId('records-error').getByText('加载失败，请稍后重试').waitFor();
          await shot(page, 'billing-error-zh');
          await control('DELETE', '/__test/requests');
          await page.getByRole('button', { name: '重试' }).click();
          await until(async () => (await page.getByTestId('usage-row').count()) === 2, 'rows');
          await page.getByTestId('usage-row').nth(1).getByText('soon', { exact: true }).waitFor();
          expectEqual(
            (await requests('GET', '/api/v1/quota')).length,
            1,
            'the retry reads the quota too',
          );
          await close(opened);

          await control('POST', '/__test/reset', {
            seed: seed({ language: 'en-US', quota: quotaSeeds.guest, consumeLogs: [] }),
          });
          opened = await openApp('#/billing', { language: 'en-US' });
          page = opened.page;
          await page.getByText('No usage records yet').waitFor();
          await page.getByTestId('balance').getByText('5.00').first().waitFor();
          expectEqual(await page.getByRole('tab').allInnerTexts(), ['Usage'], 'tabs');
          expectEqual(await page.getByTestId('paid-row').count(), 0, 'no paid row');
          await shot(page, 'billing-guest-en');
          await close(opened);
        },
      ],
    ].filter(([name]) => !only || name.includes(only)),
  );
} finally {
  await app.close();
}
