// The chat page's requirement board in chromium against the fake gateway: both trees with their
// counts, twelve files offered to the form (nine taken, uploaded one at a time, saving refused
// while one uploads and while one failed), the description cleared on edit and left out on
// create, a refused collapse reverted, a defect highlighted after switching tabs, thumbnails
// fetched (and opened in the viewer) with the token from the gateway's origin and without it
// from another loopback origin, and a delete through the page's confirmation. Nothing may leave
// the loopback interface. With VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { makePng } from './fixtures.mjs';
import {
  assert,
  expectEqual,
  poll,
  releaseHeld,
  runCases,
  startSignedInSuite,
} from './harness.mjs';

const app = await startSignedInSuite();
const { control, fake, shot } = app;

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const iso = (ms) => new Date(ms).toISOString();
const req = (id, title, more = {}) => ({
  id,
  agentId: 'a1',
  type: 'requirement',
  title,
  description: '',
  status: 'pending',
  priority: 'medium',
  attachments: [],
  children: [],
  tasks: [],
  createdAt: iso(T0),
  updatedAt: iso(T0 + 3600_000),
  ...more,
});

function seed(attachments = []) {
  return {
    settings: { chatFontScale: 100, systemFontScale: 100, userName: 'Ann' },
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
    sessions: [],
    messages: [],
    tasks: [
      { id: 't1', title: '写登录接口', status: 'running', taskType: 'one_time' },
      { id: 't9', title: '别的任务', status: 'pending', taskType: 'one_time' },
    ],
    requirements: [
      req('r1', '登录改版', {
        status: 'in_progress',
        priority: 'high',
        description: '统一登录页与找回密码流程',
        attachments,
        tasks: ['t1'],
        children: [
          req('r2', '短信登录'),
          req('r3', '第三方登录', {
            children: [req('r4', '微信'), req('r5', 'GitHub'), req('r6', 'Apple')],
          }),
        ],
      }),
      req('d1', '登录按钮无响应', {
        type: 'defect',
        status: 'to_verify',
        priority: 'urgent',
        description: '点击两次才生效',
      }),
      req('d2', '图标模糊', { type: 'defect', priority: 'low' }),
    ],
  };
}

const requests = async (method, route, server = 'gateway') =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) => r.server === server && r.method === method && r.path === route,
  );

async function openBoard(options = {}) {
  const session = await app.open('/chat', {
    seed: options.seed ?? seed(),
    language: options.language ?? 'zh-CN',
    afterReset: options.afterReset,
  });
  const { page } = session;
  await page.locator('[data-testid="board-button"]').click({ timeout: 30_000 });
  const board = page.locator('[data-testid="requirement-board"]');
  await board.locator('[data-req="r1"]').waitFor({ timeout: 30_000 });
  return { ...session, board };
}

const tabCounts = (board) =>
  board.locator('[data-tab]').evaluateAll((els) => els.map((el) => el.textContent));

await runCases([
  [
    'both trees with counts; collapse shows all descendants; a refused collapse reverts; tasks and descriptions on demand; English',
    async () => {
      const { page, board, close } = await openBoard();
      expectEqual(await tabCounts(board), ['需求6', '缺陷2'], 'tabs');
      await board.getByText('共 6 条需求').waitFor();
      await board.locator('[data-req="r1"]').getByText('进行中').waitFor();
      await board.locator('[data-req="r1"]').getByText('2 子需求').waitFor();
      await board.locator('[data-req="r1"] .tasks-toggle').click();
      await board.locator('[data-req="r1"]').getByText('写登录接口（running）').waitFor();
      expectEqual(
        await board.locator('[data-req="r1"]').getByText('别的任务').count(),
        0,
        'other tasks',
      );
      await board.locator('[data-req="r1"] .desc-toggle').click();
      await board.getByText('统一登录页与找回密码流程').waitFor();
      await shot(page, 'board-requirements-zh');

      await board.locator('[data-req="r1"] .collapse-toggle').click();
      await board.locator('[data-req="r1"]').getByText('(5)').waitFor();
      expectEqual(await board.locator('[data-req="r4"]').count(), 0, 'hidden descendants');
      await poll(
        async () => (await requests('PUT', '/api/v1/requirements/r1')).length === 1,
        'PUT',
      );
      expectEqual(
        (await requests('PUT', '/api/v1/requirements/r1'))[0].body,
        { collapsed: true },
        'collapse body',
      );

      await control('POST', '/__test/fault', {
        path: '/api/v1/requirements/r3',
        method: 'PUT',
        status: 500,
        hold: true,
      });
      await board.locator('[data-req="r1"] .collapse-toggle').click();
      await board.locator('[data-req="r3"] .collapse-toggle').click();
      await board.locator('[data-req="r3"]').getByText('(3)').waitFor();
      await releaseHeld(control);
      await poll(
        async () => (await board.locator('[data-req="r4"]').count()) === 1,
        'the refused collapse reverted',
      );
      await close();

      const en = await openBoard({ language: 'en-US' });
      expectEqual(await tabCounts(en.board), ['Requirements6', 'Defects2'], 'English tabs');
      await en.board.getByText('6 requirements').waitFor();
      await en.board.locator('[data-tab="defect"]').click();
      await en.board.getByText('To verify').waitFor();
      await en.board.locator('[data-req="d1"] .detail-toggle').click();
      await en.board.getByText('点击两次才生效').waitFor();
      await shot(en.page, 'board-defects-en');
      await en.close();
    },
  ],
  [
    'a defect named in the address is highlighted once its tab is chosen; empty tabs explain themselves',
    async () => {
      const session = await app.open('/chat?requirement=d2', {
        seed: seed(),
      });
      const board = session.page.locator('[data-testid="requirement-board"]');
      await board.locator('[data-req="r1"]').waitFor({ timeout: 30_000 });
      await board.locator('[data-tab="defect"]').click();
      await board.locator('[data-req="d2"][data-highlighted="true"]').waitFor();
      await session.close();

      const empty = await openBoard({ seed: { ...seed(), requirements: [req('r1', '唯一')] } });
      await empty.board.locator('[data-tab="defect"]').click();
      await empty.board.getByText('当前 Agent 暂无缺陷。').waitFor();
      await shot(empty.page, 'board-defects-empty-zh');
      await empty.close();
    },
  ],
  [
    'twelve files: nine taken and uploaded one at a time; saving waits for uploads and refuses a failed one; created without a description',
    async () => {
      const { page, board, close } = await openBoard();
      await board.locator('[data-action="new"]').click();
      const form = page.locator('[data-testid="requirement-form"]');
      await form.locator('input[name="title"]').fill('  导出报表  ');
      const upload = '/api/v1/requirements/attachments';
      await control('POST', '/__test/fault', { path: upload, hold: true });
      await control('POST', '/__test/fault', {
        path: upload,
        status: 500,
        body: { success: false, error: '磁盘已满' },
      });
      const files = Array.from({ length: 12 }, (_, i) =>
        i === 0
          ? { name: 'shot.png', mimeType: 'image/png', buffer: makePng(16) }
          : { name: `log-${i}.txt`, mimeType: 'text/plain', buffer: Buffer.from(`line ${i}\n`) },
      );
      await form.locator('[data-testid="attachment-input"]').setInputFiles(files);
      await form.getByText('最多添加 9 个附件').waitFor();
      await form.getByText('9/9').waitFor();
      await form.locator('[data-action="save"]').click();
      await form.getByText('附件上传中，请稍候再保存').waitFor();
      await shot(page, 'board-form-uploading-zh');
      await releaseHeld(control);
      await poll(
        async () => (await form.locator('[data-status="uploading"]').count()) === 0,
        'uploads finished',
      );
      expectEqual((await requests('POST', upload)).length, 9, 'uploads');
      expectEqual(
        (await control('GET', '/__test/in-flight')).maxInFlight[`POST ${upload}`],
        1,
        'uploads at once',
      );
      await form.getByText('1 个附件上传失败，请移除后重试').waitFor();
      await form.locator('[data-action="save"]').click();
      await form.getByText('有附件上传失败，请移除后重试').waitFor();
      await shot(page, 'board-form-failed-zh');
      await form.locator('[data-status="error"] .remove').click();
      await form.locator('[data-action="save"]').click();
      await form.waitFor({ state: 'detached' });
      await page.getByText('需求已创建').waitFor();
      const [created] = await requests('POST', '/api/v1/requirements');
      expectEqual(
        [created.body.title, 'description' in created.body, created.body.attachments.length],
        ['导出报表', false, 8],
        'the create',
      );
      await board.getByText('共 7 条需求').waitFor();
      await close();
    },
  ],
  [
    'editing clears the description; thumbnails carry the token only to the gateway origin; delete asks first',
    async () => {
      const storeImage = () =>
        control('POST', '/__test/files', {
          name: 'here.png',
          contentType: 'image/png',
          base64: makePng(12).toString('base64'),
        });
      // Ids of stored files restart with every reset: the first one is always the same.
      const id = (await storeImage()).url.split('/').at(-1);
      const elsewhere = `${fake.relayUrl}/files/${id}`;
      const attachments = [
        { id: 'f1', name: 'here.png', size: 300, mime: 'image/png', url: `/files/${id}` },
        { id: 'f2', name: 'there.png', size: 300, mime: 'image/png', url: elsewhere },
        { id: 'f3', name: 'notes.txt', size: 1536, mime: 'text/plain', url: `/files/${id}` },
      ];
      const { page, board, close } = await openBoard({
        seed: seed(attachments),
        afterReset: storeImage,
      });
      await board.locator('[data-req="r1"] .board-chip').getByText('2 KB').waitFor();
      const thumbs = board.locator('[data-req="r1"] .board-thumb img');
      await poll(async () => (await thumbs.count()) === 2, 'two thumbnails drawn');
      const fileLog = async (server) => (await requests('GET', `/files/${id}`, server)).at(-1);
      expectEqual(
        [
          (await fileLog('gateway'))?.headers.authorization?.startsWith('Bearer '),
          (await fileLog('relay'))?.headers.authorization,
        ],
        [true, undefined],
        'authorization by origin',
      );
      await shot(page, 'board-thumbnails-zh');

      // The viewer follows the same rule when it opens them.
      const opened = async (name, server) => {
        const before = (await requests('GET', `/files/${id}`, server)).length;
        await board.locator(`[data-req="r1"] [data-attachment="${name}"]`).click();
        await poll(
          async () => (await requests('GET', `/files/${id}`, server)).length > before,
          `the viewer reading ${name}`,
        );
        await page.keyboard.press('Escape');
        return (await fileLog(server)).headers.authorization;
      };
      expectEqual(await opened('there.png', 'relay'), undefined, 'viewer, other origin');
      assert(
        (await opened('notes.txt', 'gateway'))?.startsWith('Bearer '),
        'viewer, gateway origin',
      );

      await board.locator('[data-req="r1"] .edit').first().click();
      const form = page.locator('[data-testid="requirement-form"]');
      await form.locator('textarea[name="description"]').fill('');
      await form.locator('textarea[name="description"]').press('Control+Enter');
      await form.waitFor({ state: 'detached' });
      const [put] = await requests('PUT', '/api/v1/requirements/r1');
      expectEqual([put.body.description, put.body.attachments.length], ['', 3], 'the edit');

      page.once('dialog', (dialog) => dialog.accept());
      await board.locator('[data-req="r2"] .delete').click();
      await poll(async () => (await board.locator('[data-req="r2"]').count()) === 0, 'deleted');
      await close();
    },
  ],
]);

await app.close();
