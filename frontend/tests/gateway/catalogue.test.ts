import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  agentsApi,
  authApi,
  chatApi,
  completionText,
  localSettingsApi,
  modelsApi,
  notesApi,
  quotaApi,
  requirementData,
  requirementsApi,
  sessionsApi,
  settingsApi,
  skillHubsApi,
  skillHubsService,
  skillsApi,
  skillsService,
  systemApi,
  tasksApi,
} from '../../src/gateway/catalogue';
import { runWithConcurrency } from '../../src/gateway/concurrency';
import { checkGatewayHealth, checkRelayHealth } from '../../src/gateway/health';
import { getClientId, getToken, setToken } from '../../src/gateway/tokens';
import { fetchAttachmentBlob, uploadApi } from '../../src/gateway/uploads';
import { Blob as NodeBlob } from 'node:buffer';
import { spawnFake, withFakeGateway } from './fake';

// Node's fetch streams only its own Blobs (the page's Blob of jsdom is foreign to it); in the
// browser the page's Blob serves.
const file = (text: string, type?: string) => new NodeBlob([text], { type }) as unknown as Blob;

const gateway = withFakeGateway({ signIn: true });
let accessToken: string;

beforeEach(async () => {
  accessToken = gateway.tokens.accessToken;
  await gateway.fake.clearRequests();
});

type Row = [
  name: string,
  call: () => Promise<unknown>,
  method: string,
  path: string,
  query: Record<string, string>,
  body: unknown,
];

const custom = {
  name: 'N',
  description: 'D',
  content: 'C',
  isActive: 1,
  apiKeyRequired: 0,
  source: 'custom',
};
const modelBody = {
  provider: 'p',
  modelId: 'm',
  modelName: 'M',
  isPrimary: true,
  isActive: true,
  apiKey: 'k',
  maxTokens: 9,
};
const taskBody = {
  title: 'T',
  description: '',
  taskType: 'once',
  scheduledAt: '2025-01-01T00:00:00.000Z',
};
const noteBody = {
  content: 'c',
  attachments: [],
  x: 1,
  y: 2,
  width: 3,
  height: 4,
  color: 'red',
  zIndex: 5,
};
const insertBody = { content: 'go on', attachments: [], userMessageId: 'u9' };

const rows: Row[] = [
  [
    'chatApi.completion',
    () =>
      chatApi.completion({ content: 'move?', maxTokens: 256, systemMode: false, modelId: 'um1' }),
    'POST',
    '/chat/completion',
    {},
    {
      messages: [{ role: 'user', content: 'move?' }],
      stream: false,
      max_tokens: 256,
      enable_thinking: false,
      system_mode: false,
      model_id: 'um1',
    },
  ],
  [
    'authApi.login',
    () => authApi.login({ username: 'demo', password: 'demo-pass' }),
    'POST',
    '/auth/login',
    {},
    { username: 'demo', password: 'demo-pass' },
  ],
  ['authApi.isAuth', () => authApi.isAuth(), 'GET', '/auth/isAuth', {}, undefined],
  [
    'authApi.getPublishToken',
    () => authApi.getPublishToken(),
    'GET',
    '/auth/publish-token',
    {},
    undefined,
  ],
  ['skillsApi.list', () => skillsApi.list(), 'GET', '/skills', {}, undefined],
  ['skillsApi.get', () => skillsApi.get('sk1'), 'GET', '/skills/sk1', {}, undefined],
  ['skillsApi.create', () => skillsApi.create(custom), 'POST', '/skills', {}, custom],
  [
    'skillsService.install',
    () => skillsService.install('h1'),
    'POST',
    '/skills',
    {},
    { skillHubId: 'h1' },
  ],
  ['skillsApi.delete', () => skillsApi.delete('sk1'), 'DELETE', '/skills/sk1', {}, undefined],
  [
    'skillsApi.setApiKey',
    () => skillsApi.setApiKey('sk1', 'key'),
    'POST',
    '/skills/sk1/api-key',
    {},
    { apiKey: 'key' },
  ],
  [
    'skillsApi.parse',
    () => skillsApi.parse('# skill'),
    'POST',
    '/skills/parse',
    {},
    { content: '# skill' },
  ],
  [
    'skillHubsApi.list',
    () => skillHubsApi.list({ page: 1, pageSize: 10, keyword: 'Se' }),
    'GET',
    '/skill-hubs',
    { page: '1', pageSize: '10', keyword: 'Se' },
    undefined,
  ],
  [
    'skillHubsApi.list (home page)',
    () => skillHubsApi.list({ pageSize: '6' }),
    'GET',
    '/skill-hubs',
    { pageSize: '6' },
    undefined,
  ],
  ['skillHubsApi.detail', () => skillHubsApi.detail('h1'), 'GET', '/skill-hubs/h1', {}, undefined],
  [
    'skillHubsApi.upgrade',
    () => skillHubsApi.upgrade('h1', 'sk1'),
    'POST',
    '/skill-hubs/h1/upgrade',
    {},
    { skillId: 'sk1' },
  ],
  [
    'skillHubsService.checkUsed',
    () => skillHubsService.checkUsed('h1'),
    'GET',
    '/skill-hubs/h1/used',
    {},
    undefined,
  ],
  [
    'skillHubsApi.rate',
    () => skillHubsApi.rate('h1', 5),
    'POST',
    '/skill-hubs/h1/rate',
    {},
    { rating: 5 },
  ],
  [
    'skillHubsApi.getUserRating',
    () => skillHubsApi.getUserRating('h1'),
    'GET',
    '/skill-hubs/h1/user-rating',
    {},
    undefined,
  ],
  ['modelsApi.list', () => modelsApi.list(), 'GET', '/models', {}, undefined],
  [
    'modelsApi.getSystemModels',
    () => modelsApi.getSystemModels(),
    'GET',
    '/models/system',
    {},
    undefined,
  ],
  ['modelsApi.create', () => modelsApi.create(modelBody), 'POST', '/models', {}, modelBody],
  [
    'modelsApi.update',
    () => modelsApi.update('um1', { score: 1 }),
    'PUT',
    '/models/um1',
    {},
    { score: 1 },
  ],
  ['modelsApi.delete', () => modelsApi.delete('um1'), 'DELETE', '/models/um1', {}, undefined],
  [
    'modelsApi.setPrimary',
    () => modelsApi.setPrimary('um1'),
    'POST',
    '/models/um1/primary',
    {},
    undefined,
  ],
  ['quotaApi.getQuota', () => quotaApi.getQuota(), 'GET', '/quota', {}, undefined],
  [
    'quotaApi.getConsumeLogs',
    () => quotaApi.getConsumeLogs({ page: 2, pageSize: 20 }),
    'GET',
    '/quota/consume-logs',
    { page: '2', pageSize: '20' },
    undefined,
  ],
  [
    'quotaApi.getRechargeLogs',
    () => quotaApi.getRechargeLogs({ page: 1, pageSize: 10 }),
    'GET',
    '/quota/recharge-logs',
    { page: '1', pageSize: '10' },
    undefined,
  ],
  [
    'quotaApi.getEntryLink',
    () => quotaApi.getEntryLink('desktop'),
    'GET',
    '/payments/virtual/entry-link',
    { platform: 'desktop' },
    undefined,
  ],
  ['tasksApi.list', () => tasksApi.list(), 'GET', '/tasks', {}, undefined],
  ['tasksApi.create', () => tasksApi.create(taskBody), 'POST', '/tasks', {}, taskBody],
  ['tasksApi.update', () => tasksApi.update('t1', taskBody), 'PUT', '/tasks/t1', {}, taskBody],
  ['tasksApi.delete', () => tasksApi.delete('t1'), 'DELETE', '/tasks/t1', {}, undefined],
  ['tasksApi.start', () => tasksApi.start('t1'), 'POST', '/tasks/t1/start', {}, undefined],
  ['tasksApi.complete', () => tasksApi.complete('t1'), 'POST', '/tasks/t1/complete', {}, undefined],
  [
    'requirementsApi.tree',
    () => requirementsApi.tree('a1', 'defect'),
    'GET',
    '/requirements',
    { agentId: 'a1', type: 'defect' },
    undefined,
  ],
  [
    'requirementsApi.tree (no type)',
    () => requirementsApi.tree('a1'),
    'GET',
    '/requirements',
    { agentId: 'a1' },
    undefined,
  ],
  [
    'requirementsApi.get',
    () => requirementsApi.get('r1'),
    'GET',
    '/requirements/r1',
    {},
    undefined,
  ],
  [
    'requirementsApi.getTasks',
    () => requirementsApi.getTasks('r1'),
    'GET',
    '/requirements/r1/tasks',
    {},
    undefined,
  ],
  [
    'requirementsApi.create',
    () => requirementsApi.create({ agentId: 'a1', type: 'requirement', title: 'X' }),
    'POST',
    '/requirements',
    {},
    { agentId: 'a1', type: 'requirement', title: 'X' },
  ],
  [
    'requirementsApi.update',
    () => requirementsApi.update('r1', { collapsed: true }),
    'PUT',
    '/requirements/r1',
    {},
    { collapsed: true },
  ],
  [
    'requirementsApi.delete',
    () => requirementsApi.delete('r1'),
    'DELETE',
    '/requirements/r1',
    {},
    undefined,
  ],
  ['settingsApi.get', () => settingsApi.get(), 'GET', '/settings', {}, undefined],
  [
    'settingsApi.update',
    () => settingsApi.update({ chatFontScale: 110 }),
    'PUT',
    '/settings',
    {},
    { chatFontScale: 110 },
  ],
  [
    'settingsApi.updatePassword',
    () => settingsApi.updatePassword('demo-pass', 'new'),
    'POST',
    '/settings/password',
    {},
    { oldPassword: 'demo-pass', newPassword: 'new' },
  ],
  [
    'settingsApi.deleteAccount',
    () => settingsApi.deleteAccount('pw'),
    'POST',
    '/auth/account/delete',
    {},
    { password: 'pw' },
  ],
  ['localSettingsApi.get', () => localSettingsApi.get(), 'GET', '/settings/local', {}, undefined],
  [
    'localSettingsApi.update',
    () => localSettingsApi.update({ teamMode: 'true' }),
    'PUT',
    '/settings/local',
    {},
    { teamMode: 'true' },
  ],
  ['systemApi.getInfo', () => systemApi.getInfo(), 'GET', '/system/info', {}, undefined],
  ['agentsApi.list', () => agentsApi.list(), 'GET', '/agent/list', {}, undefined],
  [
    'agentsApi.create',
    () => agentsApi.create({ name: 'A', description: '', systemPrompt: '', avatar: '' }),
    'POST',
    '/agent/create',
    {},
    { name: 'A', description: '', systemPrompt: '', avatar: '' },
  ],
  [
    'agentsApi.update',
    () => agentsApi.update('a1', { name: 'B' }),
    'PUT',
    '/agent/a1',
    {},
    { name: 'B' },
  ],
  ['agentsApi.delete', () => agentsApi.delete('a1'), 'DELETE', '/agent/a1', {}, undefined],
  [
    'agentsApi.getSessions',
    () => agentsApi.getSessions('a1'),
    'GET',
    '/agent/a1/sessions',
    {},
    undefined,
  ],
  [
    'agentsApi.setCurrentAgent',
    () => agentsApi.setCurrentAgent('a1'),
    'POST',
    '/agent/set-current',
    {},
    { agentId: 'a1' },
  ],
  [
    'sessionsApi.create',
    () => sessionsApi.create({ agentId: 'a1', title: 'New', useSystemMode: true }),
    'POST',
    '/agent/a1/sessions',
    {},
    { agentId: 'a1', title: 'New', useSystemMode: true },
  ],
  [
    'sessionsApi.update',
    () => sessionsApi.update('s1', 'a1', { messageQueue: [], messageQueueAutoExecute: true }),
    'PUT',
    '/agent/a1/sessions/s1',
    {},
    { messageQueue: [], messageQueueAutoExecute: true },
  ],
  [
    'sessionsApi.delete',
    () => sessionsApi.delete('s1', 'a1'),
    'DELETE',
    '/agent/a1/sessions/s1',
    {},
    undefined,
  ],
  [
    'sessionsApi.setCurrentSession',
    () => sessionsApi.setCurrentSession('s1'),
    'POST',
    '/agent/sessions/s1/set-current',
    {},
    undefined,
  ],
  [
    'sessionsApi.getMessages (defaults)',
    () => sessionsApi.getMessages('s1'),
    'GET',
    '/agent/sessions/s1/messages',
    { page: '1', pageSize: '20' },
    undefined,
  ],
  [
    'sessionsApi.getMessages',
    () => sessionsApi.getMessages('s1', 3, 50),
    'GET',
    '/agent/sessions/s1/messages',
    { page: '3', pageSize: '50' },
    undefined,
  ],
  [
    'sessionsApi.syncMessage',
    () => sessionsApi.syncMessage('s1'),
    'GET',
    '/agent/sessions/s1/messages/sync',
    {},
    undefined,
  ],
  [
    'sessionsApi.getSessionState',
    () => sessionsApi.getSessionState('s1'),
    'GET',
    '/agent/sessions/s1/state',
    {},
    undefined,
  ],
  [
    'sessionsApi.deleteMessage',
    () => sessionsApi.deleteMessage('s1', 'm1'),
    'DELETE',
    '/agent/sessions/s1/messages/m1',
    {},
    undefined,
  ],
  [
    'sessionsApi.deleteMessages',
    () => sessionsApi.deleteMessages('s1'),
    'DELETE',
    '/agent/sessions/s1/messages',
    {},
    undefined,
  ],
  [
    'sessionsApi.insertMessage',
    () => sessionsApi.insertMessage('s1', insertBody),
    'POST',
    '/agent/sessions/s1/insert-message',
    {},
    insertBody,
  ],
  [
    'sessionsApi.interruptTool',
    () => sessionsApi.interruptTool('s1', insertBody),
    'POST',
    '/agent/sessions/s1/interrupt-tool',
    {},
    insertBody,
  ],
  [
    'sessionsApi.branch',
    () => sessionsApi.branch('s1', 'm2'),
    'POST',
    '/agent/sessions/s1/branch',
    {},
    { messageId: 'm2' },
  ],
  [
    'sessionsApi.resetSession',
    () => sessionsApi.resetSession('s1'),
    'POST',
    '/agent/sessions/s1/reset',
    {},
    undefined,
  ],
  [
    'sessionsApi.compress',
    () => sessionsApi.compress('s1', { mode: 'auto' }),
    'POST',
    '/session/s1/compress',
    {},
    { historyKeep: 0, mode: 'auto' },
  ],
  [
    'sessionsApi.updateFeedback',
    () => sessionsApi.updateFeedback('s1', 'm2', 'like'),
    'PUT',
    '/agent/sessions/s1/messages/m2/feedback',
    {},
    { feedback: 'like' },
  ],
  [
    'sessionsApi.submitReport',
    () => sessionsApi.submitReport({ messageId: 'm2', content: 'c', reason: 'r', note: 'n' }),
    'POST',
    '/feedbacks',
    {},
    { type: 'report', messageId: 'm2', content: 'c', reason: 'r', note: 'n' },
  ],
  ['notesApi.list', () => notesApi.list(), 'GET', '/notes', {}, undefined],
  ['notesApi.create', () => notesApi.create(noteBody), 'POST', '/notes', {}, noteBody],
  [
    'notesApi.update',
    () => notesApi.update('n 1', { color: 'blue' }),
    'PUT',
    '/notes/n%201',
    {},
    { color: 'blue' },
  ],
  ['notesApi.remove', () => notesApi.remove('n 1'), 'DELETE', '/notes/n%201', {}, undefined],
];

describe('the REST catalogue as the gateway sees it', () => {
  it.each(rows)('%s', async (_name, call, method, path, query, body) => {
    const answer = await call();
    expect(answer).toBeDefined();
    const requests = await gateway.fake.requests((r) => r.method !== 'OPTIONS');
    expect(requests).toHaveLength(1);
    const [request] = requests;
    expect(request.method).toBe(method);
    expect(request.path).toBe(`/api/v1${path}`);
    expect(request.query).toEqual(query);
    expect(request.body).toEqual(body);
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.headers['x-client-id']).toBe(getClientId());
    expect(request.headers.authorization).toBe(`Bearer ${accessToken}`);
  });

  it('authApi.logout posts the stored refresh token and sends nothing without one', async () => {
    const refreshToken = getToken()!.refreshToken;
    await authApi.logout();
    const [request] = await gateway.fake.requests();
    expect(request).toMatchObject({
      method: 'POST',
      path: '/api/v1/auth/logout',
      body: { refreshToken },
    });
    await gateway.fake.clearRequests();
    setToken({ accessToken });
    await authApi.logout();
    expect(await gateway.fake.requests()).toHaveLength(0);
  });

  it('notesApi.list gives an empty list when data is not a list', async () => {
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/notes',
      status: 200,
      body: { success: true, data: { notes: [] } },
    });
    expect(await notesApi.list()).toEqual([]);
    expect(await notesApi.list()).toEqual([expect.objectContaining({ id: 'n 1' })]);
  });

  it('requirement answers are read also when nested as data.data', async () => {
    expect(requirementData(await requirementsApi.tree('a1'))).toEqual([
      expect.objectContaining({ id: 'r1' }),
    ]);
    expect(requirementData({ success: true, data: [1] })).toEqual([1]);
    expect(requirementData(undefined)).toBeUndefined();
  });
});

describe('chatApi.completion', () => {
  it('answers the reply text of the gateway', async () => {
    expect(await chatApi.completion({ content: 'e2e4?', maxTokens: 200 })).toBe('echo: e2e4?');
    const [request] = await gateway.fake.requests();
    expect(request.body).not.toHaveProperty('model_id');
  });

  it.each([
    [{ choices: [{ message: { content: 'a' } }] }, 'a'],
    [{ data: { choices: [{ message: { content: 'b' } }] } }, 'b'],
    [{ data: { content: 'c' } }, 'c'],
    [{ content: 'd' }, 'd'],
    [{ success: true }, undefined],
    [undefined, undefined],
  ])('%j → %j', (answer, want) => {
    expect(completionText(answer)).toBe(want);
  });
});

describe('direct uploads and attachments', () => {
  // jsdom's FormData and Node's fetch come from different realms; give the page Node's own for
  // these tests (the browser test sends the page's real ones).
  beforeAll(async () => {
    const nodeForm = await new Response(new URLSearchParams('a=1')).formData();
    vi.stubGlobal('FormData', nodeForm.constructor);
  });
  afterAll(() => {
    vi.unstubAllGlobals();
  });

  it('uploads multipart with the bearer header only', async () => {
    const answer = await uploadApi.upload(file('hello', 'text/plain'), 'a.txt');
    // The fake answers the stored file's absolute address.
    expect(answer.data?.url).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/files\/f\d+$/);
    const [request] = await gateway.fake.requests();
    expect(request.headers.authorization).toBe(`Bearer ${accessToken}`);
    expect(request.headers['x-client-id']).toBeUndefined();
    expect(request.headers['content-type']).toMatch(/^multipart\/form-data/);
    expect(request.body).toEqual({
      multipart: [expect.objectContaining({ name: 'file', filename: 'a.txt', size: 5 })],
    });
  });

  it('an upload refused by the gateway fails with "Upload failed: <status>"', async () => {
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/upload',
      status: 413,
      body: 'too big',
    });
    await expect(uploadApi.upload(file('x'), 'x')).rejects.toThrow('Upload failed: 413');
  });

  it('requirement attachments: upload, then fetch back through the relative URL with the bearer token', async () => {
    const uploaded = await requirementsApi.uploadAttachment(
      file('PNGDATA', 'image/png'),
      'shot.png',
    );
    expect(uploaded.data).toMatchObject({ name: 'shot.png', size: 7, mime: 'image/png' });
    await gateway.fake.clearRequests();
    const blob = await requirementsApi.fetchAttachmentBlob(uploaded.data.url);
    expect(await blob.text()).toBe('PNGDATA');
    const [request] = await gateway.fake.requests();
    expect(request.headers.authorization).toBe(`Bearer ${accessToken}`);
  });

  it('never sends the bearer token to another origin', async () => {
    const other = await spawnFake();
    try {
      await fetchAttachmentBlob(`${other.url}/files/none`).catch(() => {});
      const [request] = await other.requests();
      expect(request.path).toBe('/files/none');
      expect(request.headers.authorization).toBeUndefined();
    } finally {
      await other.shutdown();
    }
  });

  it.each([
    [{ status: 500, body: 'not json' }, 'Upload failed: 500'],
    [{ status: 400, body: { success: false, error: 'bad type' } }, 'bad type'],
    [{ status: 200, body: { success: false } }, 'Upload failed: 200'],
  ])('a refused requirement attachment %j fails with %j', async (fault, message) => {
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/requirements/attachments',
      ...fault,
    });
    await expect(requirementsApi.uploadAttachment(file('x'), 'x')).rejects.toThrow(message);
  });

  it('a missing attachment fails with its status', async () => {
    await expect(fetchAttachmentBlob('/files/missing')).rejects.toThrow(
      'attachment fetch failed: 404',
    );
  });
});

describe('health checks', () => {
  it.each([
    [undefined, 'healthy'],
    [{ status: 200, body: { status: 'healthy' } }, 'healthy'],
    [{ status: 200, body: { status: 'starting' } }, 'unhealthy'],
    [{ status: 200, body: {} }, 'unhealthy'],
    [{ status: 200, body: 'not json' }, 'unhealthy'],
    [{ status: 503, body: { status: 'ok' } }, 'unhealthy'],
  ])('gateway answering %j is %s', async (fault, want) => {
    if (fault) await gateway.fake.control('POST', '/__test/fault', { path: '/health', ...fault });
    const result = await checkGatewayHealth(`${gateway.fake.url}/`);
    expect(result.status).toBe(want);
    if (want === 'unhealthy')
      expect(result.message).toBe(
        'The gateway is not responding properly. Please check whether it is running.',
      );
  });

  it('an address where nobody listens is unreachable', async () => {
    // The discard port: a port freed by a stopped server can be taken at once by another test's.
    const gone = { url: 'http://127.0.0.1:9', relayUrl: 'http://127.0.0.1:9' };
    const result = await checkGatewayHealth(gone.url);
    expect(result).toEqual({
      status: 'unreachable',
      message: 'Cannot reach the gateway. Please check its address and running status.',
    });
    const relay = await checkRelayHealth(gone.relayUrl);
    expect(relay.status).toBe('unreachable');
  });

  it('the relay answers its health under /api/v1/health', async () => {
    expect(await checkRelayHealth(gateway.fake.relayUrl)).toEqual({ status: 'healthy' });
  });
});

describe('runWithConcurrency', () => {
  it('runs 12 items with at most 5 in flight and answers in item order', async () => {
    let running = 0;
    let peak = 0;
    const items = Array.from({ length: 12 }, (_, i) => i);
    const results = await runWithConcurrency(items, 5, async (item) => {
      running++;
      peak = Math.max(peak, running);
      await new Promise((r) => setTimeout(r, (12 - item) * 2));
      running--;
      return item * 10;
    });
    expect(peak).toBe(5);
    expect(results).toEqual(items.map((i) => i * 10));
  });

  it.each([[0], [0.5], [2.9]])('limit %s still makes progress', async (limit) => {
    expect(await runWithConcurrency([1, 2, 3], limit, async (x) => x)).toEqual([1, 2, 3]);
  });

  it('an empty list answers at once and the first failure fails the call', async () => {
    expect(await runWithConcurrency([], 5, async () => 1)).toEqual([]);
    await expect(
      runWithConcurrency([1, 2, 3], 2, async (x) => {
        if (x === 2) throw new Error('two');
        return x;
      }),
    ).rejects.toThrow('two');
  });
});
