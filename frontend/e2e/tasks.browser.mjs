// The tasks screen and scheduled-task triggers in chromium against the fake gateway: filters and
// their counts ("failed" under expired), an unreadable requirement's link text, the link opening
// the chat's requirement board on that requirement, an untouched save sending the loaded times
// back in two time zones, a cleared schedule sent as null, the form showing the stored type and
// repeat of a recurring task (also of a type it does not know, or none), and the trigger pushed over the socket
// into an idle session, into a session mid-turn (queued, completed only once the queued text was
// sent) and with nothing to send. Nothing may leave the loopback interface. With
// VELMARO_SCREENSHOTS=<dir> the cases also save screenshots.
import { assert, expectEqual, poll, runCases, startSignedInSuite } from './harness.mjs';

const app = await startSignedInSuite();
const { control, shot } = app;

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const iso = (ms) => new Date(ms).toISOString();
const agent = (id, name, isCurrent = false) => ({
  id,
  name,
  description: '',
  avatar: '',
  systemPrompt: '',
  createdAt: iso(T0),
  updatedAt: iso(T0),
  isCurrent,
});
const session = (id, agentId, title, isCurrent = false) => ({
  id,
  agentId,
  title,
  isCurrent,
  useSystemMode: false,
  memoryEnabled: true,
  chatMode: 'work',
  permissionMode: 'request_approval',
  appNotifyEnabled: false,
  modelPrefs: {},
  messageQueueAutoExecute: true,
  messageQueue: [],
  createdAt: iso(T0),
  updatedAt: iso(T0),
});
const task = (id, title, status, more = {}) => ({
  id,
  title,
  description: '',
  status,
  taskType: 'one_time',
  createdAt: iso(T0),
  ...more,
});

const SEED = {
  settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN', userName: 'Ann' },
  agents: [agent('a1', 'Helper', true)],
  sessions: [session('s1', 'a1', '日常', true), session('s2', 'a1', '周报')],
  messages: [],
  tasks: [
    task('t1', '整理周报', 'pending', {
      description: '每周五汇总本周进展',
      scheduledAt: '2025-03-09T06:30:45.123Z',
      startTime: '2025-03-01T00:00:00+08:00',
      requirementId: 'r1',
      platformApply: 'linux',
    }),
    task('t2', '备份数据库', 'failed', { requirementId: 'gone' }),
    task('t3', '发布说明', 'completed', { taskType: 'recurring' }),
    task('t4', '清理日志', 'expired'),
  ],
  requirements: [
    {
      id: 'r0',
      agentId: 'a1',
      type: 'requirement',
      title: '登录改版',
      status: 'in_progress',
      priority: 'high',
      attachments: [],
      tasks: [],
      children: [
        {
          id: 'r1',
          agentId: 'a1',
          type: 'requirement',
          title: '周报自动化',
          status: 'pending',
          priority: 'medium',
          attachments: [],
          children: [],
          tasks: ['t1'],
        },
      ],
    },
  ],
};

const requests = async (method, route) =>
  (await control('GET', '/__test/requests')).requests.filter(
    (r) =>
      r.server === 'gateway' &&
      r.method === method &&
      (route instanceof RegExp ? route.test(r.path) : r.path === `/api/v1${route}`),
  );

/** A signed-in main window at `hash`, in `language` and the browser time zone `timezoneId`. */
const open = (hash, { language = 'zh-CN', timezoneId = 'Asia/Shanghai', seed = SEED } = {}) =>
  app.open(hash, { language, timezoneId, seed });

const card = (page, id) => page.locator(`[data-task="${id}"]`);
const shownTasks = (page) =>
  page.locator('[data-task]').evaluateAll((els) => els.map((el) => el.getAttribute('data-task')));
const untilText = (locator, text, what) =>
  poll(async () => (await locator.innerText().catch(() => '')).includes(text), what);

async function chatReady(page) {
  await page.locator('[data-testid="chat-input-box"]').waitFor({ timeout: 30_000 });
  await poll(
    async () => (await control('GET', '/__test/ws/clients')).clients.length > 0,
    'the app socket',
  );
}

const push = (payload) =>
  control('POST', '/__test/ws/push', { message: { type: 'task_trigger', payload } });

/** The task and stream requests in arrival order, as short labels. */
async function taskAndStreamOrder() {
  return (await control('GET', '/__test/requests')).requests
    .filter((r) => r.server === 'gateway' && r.method === 'POST')
    .map((r) => {
      const task = /\/tasks\/([^/]+)\/(start|complete)$/.exec(r.path);
      if (task) return `${task[2]} ${task[1]}`;
      const stream = /\/agent\/sessions\/([^/]+)\/stream$/.exec(r.path);
      return stream ? `stream ${stream[1]} ${r.body?.content}` : null;
    })
    .filter(Boolean);
}

await runCases([
  [
    'filters with counts; "failed" under expired with complete and edit; an unreadable requirement reads "需求"; English texts',
    async () => {
      const { page, close } = await open('/task');
      await poll(async () => (await shownTasks(page)).length === 4, 'four tasks');
      const counts = await page
        .locator('[data-filter]')
        .evaluateAll((els) => els.map((el) => el.textContent));
      expectEqual(counts, ['全部', '待执行1', '进行中0', '已完成1', '已过期2'], 'filters');
      await untilText(card(page, 't1').locator('.task-requirement'), '📋 周报自动化', 'the title');
      expectEqual(
        await card(page, 't2').locator('.task-requirement').innerText(),
        '📋 需求',
        'link',
      );
      expectEqual(
        await card(page, 't1')
          .innerText()
          .then((s) => s.includes('平台: linux')),
        true,
        'platform',
      );
      await shot(page, 'tasks-all-zh');

      await page.locator('[data-filter="expired"]').click();
      expectEqual(await shownTasks(page), ['t2', 't4'], 'expired tab');
      expectEqual(await card(page, 't2').locator('.task-status').innerText(), '失败', 'status');
      const actions = (id) =>
        card(page, id)
          .locator('[data-action]')
          .evaluateAll((els) => els.map((el) => el.getAttribute('data-action')));
      expectEqual(await actions('t2'), ['complete', 'edit', 'delete'], 'failed task actions');
      expectEqual(await actions('t4'), ['delete'], 'expired task actions');
      await page.locator('[data-filter="running"]').click();
      await page.getByText('暂无任务').waitFor();
      await page.getByText('请在对话中添加您的第一个任务').waitFor();
      await shot(page, 'tasks-empty-zh');

      await page.locator('[data-filter="all"]').click();
      await card(page, 't1').locator('.task-requirement').click();
      const board = page.locator('[data-testid="requirement-board"]');
      await board.locator('[data-req="r1"][data-highlighted="true"]').waitFor({ timeout: 30_000 });
      assert(page.url().includes('/chat?requirement=r1'), `the link went to ${page.url()}`);
      await poll(
        async () =>
          board.locator('[data-req="r1"]').evaluate((el) => {
            const box = el.getBoundingClientRect();
            return box.top >= 0 && box.bottom <= window.innerHeight;
          }),
        'the highlighted requirement in view',
      );
      await shot(page, 'tasks-link-board-zh');
      await close();

      const en = await open('/task', { language: 'en-US' });
      await poll(async () => (await shownTasks(en.page)).length === 4, 'four tasks (en)');
      await card(en.page, 't2').getByText('Failed').waitFor();
      await untilText(card(en.page, 't2').locator('.task-requirement'), 'Requirement', 'en link');
      await en.page.locator('[data-filter="expired"]').getByText('Expired').waitFor();
      await card(en.page, 't1').locator('[data-action="edit"]').click();
      await en.page.getByText('Edit Task').waitFor();
      await shot(en.page, 'tasks-edit-en');
      await en.close();
    },
  ],
  [
    'saving untouched sends the loaded times in both time zones; a cleared schedule goes as null; complete and delete confirm',
    async () => {
      for (const timezoneId of ['Asia/Shanghai', 'America/New_York']) {
        const { page, close } = await open('/task', { timezoneId });
        await card(page, 't1').locator('[data-action="edit"]').click();
        const form = page.locator('[data-testid="task-edit"]');
        await form.locator('[data-action="save"]').click();
        const [put] = await poll(async () => {
          const list = await requests('PUT', '/tasks/t1');
          return list.length ? list : null;
        }, 'the PUT');
        expectEqual(
          [put.body.scheduledAt, put.body.startTime, 'endTime' in put.body, put.body.platformApply],
          ['2025-03-09T06:30:45.123Z', '2025-03-01T00:00:00+08:00', false, 'linux'],
          `untouched save in ${timezoneId}`,
        );
        await form.waitFor({ state: 'detached' });
        await close();
      }

      const { page, close } = await open('/task');
      await card(page, 't1').locator('[data-action="edit"]').click();
      const form = page.locator('[data-testid="task-edit"]');
      await form.locator('input[name="scheduledAt"]').fill('');
      await control('POST', '/__test/fault', {
        path: '/api/v1/tasks/t1',
        method: 'PUT',
        status: 500,
      });
      await form.locator('[data-action="save"]').click();
      await poll(async () => (await requests('PUT', '/tasks/t1')).length === 1, 'the refused PUT');
      assert(await form.isVisible(), 'the form stays open after a refusal');
      await form.locator('[data-action="save"]').click();
      await form.waitFor({ state: 'detached' });
      const puts = await requests('PUT', '/tasks/t1');
      expectEqual(puts[1].body.scheduledAt, null, 'cleared schedule');

      await card(page, 't1').locator('[data-action="complete"]').click();
      await page.getByText('确定要完成任务「整理周报」吗？').waitFor();
      await shot(page, 'tasks-confirm-complete-zh');
      await page.locator('[data-testid="task-confirm"] [data-action="confirm"]').click();
      await poll(
        async () => (await card(page, 't1').locator('.task-status').innerText()) === '已完成',
        'completed after reload',
      );
      await card(page, 't4').locator('[data-action="delete"]').click();
      await page.locator('[data-testid="task-confirm"] [data-action="confirm"]').click();
      await poll(async () => !(await shownTasks(page)).includes('t4'), 'deleted');
      await close();
    },
  ],
  [
    'the edit form shows the stored type and repeat: recurring, a type it does not know, none; light and dark, both languages',
    async () => {
      const tasks = [
        task('r1', '巡检服务器', 'pending', {
          taskType: 'recurring',
          intervalValue: 2,
          intervalUnit: 'hours',
          startTime: '2025-03-01T00:00:00+08:00',
          endTime: '2025-04-01T00:00:00+08:00',
          recurrenceRule: 'FREQ=HOURLY;INTERVAL=2',
        }),
        task('r2', '每日汇报', 'pending', { taskType: 'once', intervalUnit: 'fortnights' }),
        task('r3', '没有类型', 'pending', { taskType: undefined }),
      ];
      const shown = async (form) => ({
        oneTime: await form.locator('input[value="one_time"]').isChecked(),
        recurring: await form.locator('input[value="recurring"]').isChecked(),
        repeat: (await form.getByTestId('task-repeat').count())
          ? (await form.getByTestId('task-repeat').innerText()).split('\n')
          : null,
      });
      const cases = [
        [
          'r1',
          ['每 2 小时', '2025-03-01 00:00 至 2025-04-01 00:00', '规则：FREQ=HOURLY;INTERVAL=2'],
        ],
        ['r2', ['每 1 fortnights']],
        ['r3', ['每 1 天']],
      ];
      const sent = async (id) => (await requests('PUT', `/tasks/${id}`)).map((r) => r.body);
      for (const theme of ['light', 'dark']) {
        const seed = { ...SEED, tasks, localSettings: { themePreference: theme } };
        const { page, close } = await open('/task', { seed });
        for (const [id, repeat] of cases) {
          await card(page, id).locator('[data-action="edit"]').click();
          const form = page.locator('[data-testid="task-edit"]');
          expectEqual(await shown(form), { oneTime: false, recurring: true, repeat }, id);
          if (id === 'r1') await shot(page, `tasks-edit-recurring-${theme}-zh`);
          await form.locator('[data-action="save"]').click();
          await form.waitFor({ state: 'detached' });
        }
        const [r1] = await sent('r1');
        expectEqual(
          [r1.taskType, r1.intervalValue, r1.intervalUnit, r1.startTime, r1.recurrenceRule],
          ['recurring', '2', 'hours', '2025-03-01T00:00:00+08:00', 'FREQ=HOURLY;INTERVAL=2'],
          'an untouched recurring task goes back as stored',
        );
        expectEqual((await sent('r2'))[0].taskType, 'once', 'a type the form does not know');
        assert(!('taskType' in (await sent('r3'))[0]), 'no type where none was stored');
        await card(page, 'r1').locator('[data-action="edit"]').click();
        const form = page.locator('[data-testid="task-edit"]');
        await form.getByText('一次性任务').click();
        expectEqual((await shown(form)).repeat, null, 'no repeat for a one-time task');
        await close();

        const en = await open('/task', { seed, language: 'en-US' });
        await card(en.page, 'r1').locator('[data-action="edit"]').click();
        const enForm = en.page.locator('[data-testid="task-edit"]');
        expectEqual(
          (await shown(enForm)).repeat,
          [
            'Every 2 hour(s)',
            '2025-03-01 00:00 to 2025-04-01 00:00',
            'Rule: FREQ=HOURLY;INTERVAL=2',
          ],
          'English repeat',
        );
        await shot(en.page, `tasks-edit-recurring-${theme}-en`);
        await en.close();
      }
    },
  ],
  [
    'a trigger into an idle session: start, the stream, complete, in that order; an empty one sends nothing',
    async () => {
      const { page, close } = await open('/chat?agentId=a1&sessionId=s2');
      await chatReady(page);
      await control('DELETE', '/__test/requests');
      await push({ id: 'nothing', title: '', description: '', sessionId: 's1' });
      await push({ id: 't1', title: '整理周报', description: '汇总本周进展', sessionId: 's1' });
      await page.getByText('📋 整理周报').first().waitFor();
      await poll(async () => (await taskAndStreamOrder()).length === 3, 'three requests');
      expectEqual(
        await taskAndStreamOrder(),
        ['start t1', 'stream s1 汇总本周进展', 'complete t1'],
        'order',
      );
      const tasks = (await control('GET', '/__test/requests')).requests.filter((r) =>
        r.path.includes('nothing'),
      );
      expectEqual(tasks.length, 0, 'requests for the empty trigger');
      await close();
    },
  ],
  [
    'a trigger into a session mid-turn queues the text; the task completes only after the queued text was sent',
    async () => {
      const { page, close } = await open('/chat?agentId=a1&sessionId=s1');
      await chatReady(page);
      await control('POST', '/__test/stream/script', {
        events: [{ hold: true }, { event: { type: 'content', data: '好的', modelName: 'm' } }],
      });
      const box = page.locator('[data-testid="chat-input"] textarea').first();
      await box.fill('先做这个');
      await box.press('Enter');
      await poll(
        async () => (await requests('POST', /\/sessions\/s1\/stream$/)).length === 1,
        'turn',
      );
      await push({ id: 't1', title: '整理周报', description: '', sessionId: 's1' });
      await page.locator('[data-testid="queue-item"]').first().waitFor({ timeout: 30_000 });
      await shot(page, 'tasks-trigger-queued');
      await poll(async () => (await requests('POST', '/tasks/t1/start')).length === 1, 'start');
      expectEqual((await requests('POST', '/tasks/t1/complete')).length, 0, 'no completion yet');
      // The queue's save and the start go out on their own connections, in either order.
      const savedTask = async () =>
        (await requests('PUT', /\/sessions\/s1$/)).at(-1)?.body?.messageQueue?.[0]?.taskId;
      await poll(async () => (await savedTask()) === 't1', 'the queued item carrying the task');

      await control('POST', '/__test/stream/release');
      await poll(
        async () => (await requests('POST', '/tasks/t1/complete')).length === 1,
        'complete',
      );
      const order = await taskAndStreamOrder();
      expectEqual(
        order,
        ['stream s1 先做这个', 'start t1', 'stream s1 整理周报', 'complete t1'],
        'order',
      );
      const t1 = (await control('GET', '/__test/requests')).requests;
      assert(t1.length > 0, 'requests logged');
      await close();
    },
  ],
]);

await app.close();
