// The gateway's REST interface under /api/v1, as a table of [method, pattern, handler, options].
// A handler answers the JSON body (status 200) or { status, body }. Options: `open: true` for
// routes that need no bearer token.

const ok = (data, extra = {}) => ({ success: true, data, ...extra });
const fail = (status, error) => ({ status, body: { success: false, error } });

function find(list, id) {
  return list.find((x) => String(x.id) === String(id));
}

function nextId(state, prefix) {
  state.nextId += 1;
  return `${prefix}${state.nextId}`;
}

function taskStatus(data, id, status) {
  const task = find(data.tasks, id);
  if (!task) return fail(404, 'not found');
  task.status = status;
  return ok(null);
}

function crud(name, prefix, base) {
  return [
    ['GET', base, ({ data }) => ok(data[name])],
    [
      'POST',
      base,
      ({ state, data, body }) => {
        const item = { id: nextId(state, prefix), ...(body ?? {}) };
        data[name].push(item);
        return ok(item);
      },
    ],
    [
      'PUT',
      `${base}/:id`,
      ({ data, params, body }) => {
        const item = find(data[name], params.id);
        if (!item) return fail(404, 'not found');
        Object.assign(item, body ?? {});
        return ok(item);
      },
    ],
    [
      'DELETE',
      `${base}/:id`,
      ({ data, params }) => {
        const before = data[name].length;
        data[name] = data[name].filter((x) => String(x.id) !== String(params.id));
        return before === data[name].length ? fail(404, 'not found') : ok(null);
      },
    ],
  ];
}

/** Every requirement of a forest, depth first, with the list that holds it. */
function* walkRequirements(list) {
  for (const node of list) {
    yield [node, list];
    yield* walkRequirements(node.children ?? []);
  }
}

const findRequirement = (data, id) => {
  for (const [node] of walkRequirements(data.requirements))
    if (String(node.id) === String(id)) return node;
  return undefined;
};

/** A tree as the gateway answers it: `type`, `childrenCount` and `taskCount` at every depth. */
function requirementView(node) {
  const children = (node.children ?? []).map(requirementView);
  return {
    ...node,
    type: node.type ?? 'requirement',
    children,
    childrenCount: node.childrenCount ?? children.length,
    taskCount: node.taskCount ?? (node.tasks ?? []).length,
  };
}

/** The installed record of a hub skill: its texts, its version as both installed and latest. */
function installedFromHub(id, entry) {
  return {
    id,
    name: entry.name,
    description: entry.description ?? '',
    content: entry.content ?? '',
    icon: entry.icon ?? '',
    version: entry.version ?? '',
    latestVersion: entry.version ?? '',
    templateId: entry.id,
    apiKeyRequired: entry.apiKeyRequired ?? 0,
    installCount: (entry.installCount ?? 0) + 1,
    rating: entry.rating ?? 0,
    ratingCount: entry.ratingCount ?? 0,
    isActive: 1,
    source: 'hub',
  };
}

/**
 * The next seeded parse answer (`skillParseAnswers`, used once each), else a parse of the text:
 * its first line is the name, the second the description, and a mention of an API key asks for one.
 */
function parseSkill(data, content) {
  if (data.skillParseAnswers.length > 0) return data.skillParseAnswers.shift();
  const lines = String(content ?? '')
    .split('\n')
    .map((line) => line.replace(/^#+\s*/, '').trim())
    .filter(Boolean);
  return ok({
    name: lines[0] ?? 'Parsed',
    description: lines[1] ?? '',
    apiKeyRequired: /api[\s_-]?key/i.test(String(content ?? '')),
  });
}

function maskModelKey(model) {
  const view = { ...model };
  if (view.apiKey) view.apiKey = 'sk-***';
  else delete view.apiKey;
  return view;
}

/** Page `page` (from 1) of `pageSize` records: `{items, page, totalPages}`. */
function recordPage(records, query) {
  const size = Math.max(1, Number(query.pageSize ?? 20));
  const page = Math.max(1, Number(query.page ?? 1));
  return {
    items: records.slice((page - 1) * size, page * size),
    page,
    totalPages: Math.max(1, Math.ceil(records.length / size)),
  };
}

function userView(user) {
  const view = { ...user };
  delete view.password;
  return view;
}

/** A message inserted into the running turn of a session; null when none runs. */
async function insertIntoTurn(turns, state, sessionId, body) {
  const turn = turns.running(sessionId);
  if (!turn) return null;
  const message = {
    id: body?.userMessageId ?? nextId(state, 'um'),
    sessionId,
    role: 'user',
    content: body?.content ?? '',
    attachments: body?.attachments ?? [],
    createdAt: new Date().toISOString(),
    midTurn: true,
  };
  state.data.messages.push(message);
  await turn.emit({ type: 'user_insert_message', message });
  return message;
}

export function createRoutes({ issueTokens, startStream, turns }) {
  return [
    // ---- auth ----
    [
      'POST',
      '/auth/login',
      ({ state, body }) => {
        const user = state.data.users.find(
          (u) => u.username === body?.username && u.password === body?.password,
        );
        if (!user) return fail(400, '用户名或密码错误');
        return ok({ ...issueTokens(user.id), user: userView(user) });
      },
      { open: true },
    ],
    [
      'POST',
      '/auth/refresh',
      ({ state, body }) => {
        const entry = state.refreshTokens.get(body?.refreshToken);
        if (!entry || entry.revoked) return fail(401, 'refresh token invalid');
        const tokens = issueTokens(entry.userId, {
          refreshToken: state.rotateRefresh ? undefined : body.refreshToken,
        });
        if (state.rotateRefresh) entry.revoked = true;
        return ok({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
      },
      { open: true },
    ],
    [
      'POST',
      '/auth/logout',
      ({ state, body }) => {
        const entry = state.refreshTokens.get(body?.refreshToken);
        if (entry) entry.revoked = true;
        return ok(null);
      },
      { open: true },
    ],
    [
      'GET',
      '/auth/isAuth',
      ({ user }) => ({ success: true, authenticated: true, user: userView(user) }),
    ],
    ['GET', '/auth/publish-token', () => ({ success: true, token: 'publish-token-1' })],
    [
      'POST',
      '/auth/account/delete',
      ({ user, body }) =>
        body?.password === user.password
          ? { success: true }
          : { success: false, error: '密码错误' },
    ],
    [
      'POST',
      '/auth/adopt-token',
      ({ state, body }) => {
        state.adopted.push({
          accessToken: body?.accessToken,
          refreshToken: body?.refreshToken,
          expiresIn: body?.expiresIn,
        });
        return ok(null);
      },
    ],

    // ---- chat completion ----
    [
      'POST',
      '/chat/completion',
      ({ state, body }) => {
        // A scripted answer first: a text is the reply's content, an object {status, body} is sent as is.
        if (state.completionAnswers.length > 0) {
          const next = state.completionAnswers.shift();
          if (typeof next === 'string') {
            return { success: true, choices: [{ message: { role: 'assistant', content: next } }] };
          }
          return next;
        }
        const last = body?.messages?.[body.messages.length - 1]?.content ?? '';
        return {
          success: true,
          choices: [{ message: { role: 'assistant', content: `echo: ${last}` } }],
        };
      },
    ],

    // ---- skills and hub ----
    ['GET', '/skills', ({ data }) => ok(data.skills)],
    ['POST', '/skills/parse', ({ data, body }) => parseSkill(data, body?.content)],
    [
      'GET',
      '/skills/:id',
      ({ data, params }) =>
        find(data.skills, params.id) ? ok(find(data.skills, params.id)) : fail(404, 'not found'),
    ],
    [
      'POST',
      '/skills',
      ({ state, data, body }) => {
        if (body?.skillHubId === undefined) {
          const item = { id: nextId(state, 'sk'), ...(body ?? {}) };
          data.skills.push(item);
          return { success: true, data: item, message: 'created' };
        }
        const entry = find(data.skillHubs, body.skillHubId);
        if (!entry) return { status: 404, body: { success: false, message: 'no such hub skill' } };
        const item = installedFromHub(nextId(state, 'sk'), entry);
        entry.installCount = (entry.installCount ?? 0) + 1;
        data.skills.push(item);
        return { success: true, data: item, message: 'created' };
      },
    ],
    [
      'DELETE',
      '/skills/:id',
      ({ data, params }) => {
        const before = data.skills.length;
        data.skills = data.skills.filter((s) => String(s.id) !== params.id);
        return before === data.skills.length ? fail(404, 'not found') : ok(null);
      },
    ],
    [
      'POST',
      '/skills/:id/api-key',
      ({ data, params, body }) => {
        const skill = find(data.skills, params.id);
        if (!skill) return fail(404, 'not found');
        skill.apiKeySet = typeof body?.apiKey === 'string' && body.apiKey !== '';
        return ok(null);
      },
    ],
    [
      'GET',
      '/skill-hubs',
      ({ data, query }) => {
        const keyword = query.keyword ?? '';
        const matches = data.skillHubs.filter((h) => h.name.includes(keyword));
        const size = Number(query.pageSize) || matches.length;
        const page = Math.max(1, Number(query.page) || 1);
        return ok(matches.slice((page - 1) * size, page * size));
      },
    ],
    [
      'GET',
      '/skill-hubs/:id',
      ({ data, params }) =>
        find(data.skillHubs, params.id)
          ? ok(find(data.skillHubs, params.id))
          : fail(404, 'not found'),
    ],
    [
      'POST',
      '/skill-hubs/:hubId/upgrade',
      ({ data, params, body }) => {
        const skill = find(data.skills, body?.skillId);
        const entry = find(data.skillHubs, params.hubId);
        if (!skill || !entry || skill.templateId !== params.hubId) return fail(404, 'not found');
        skill.version = entry.version;
        skill.latestVersion = entry.version;
        return ok(skill);
      },
    ],
    [
      'GET',
      '/skill-hubs/:hubId/used',
      ({ data, params }) => ok({ hasUsed: data.skillHubUsed.includes(params.hubId) }),
    ],
    [
      'POST',
      '/skill-hubs/:hubId/rate',
      ({ data, params, body }) => {
        const rating = body?.rating;
        if (!Number.isInteger(rating) || rating < 1 || rating > 5) return fail(400, 'bad rating');
        data.skillHubUserRatings[params.hubId] = rating;
        return ok(null);
      },
    ],
    [
      'GET',
      '/skill-hubs/:hubId/user-rating',
      ({ data, params }) => ok({ rating: data.skillHubUserRatings[params.hubId] ?? null }),
    ],

    // ---- models ----
    // The list and the write answers never carry a stored key, only a mask: a client that
    // writes back what it read is caught by the stored key turning into the mask.
    ['GET', '/models/system', ({ data }) => ok(data.systemModels)],
    ['GET', '/models', ({ data }) => ok(data.models.map(maskModelKey))],
    [
      'POST',
      '/models/:id/primary',
      ({ data, params }) => {
        for (const m of data.models) m.isPrimary = String(m.id) === params.id;
        return ok(null);
      },
    ],
    ...crud('models', 'um', '/models')
      .filter(([method]) => method !== 'GET')
      .map(([method, pattern, handler]) => [
        method,
        pattern,
        (ctx) => {
          const answer = handler(ctx);
          return answer.success && answer.data ? ok(maskModelKey(answer.data)) : answer;
        },
      ]),

    // ---- quota ----
    ['GET', '/quota', ({ data }) => ok(data.quota)],
    ['GET', '/quota/consume-logs', ({ data, query }) => ok(recordPage(data.consumeLogs, query))],
    ['GET', '/quota/recharge-logs', ({ data, query }) => ok(recordPage(data.rechargeLogs, query))],
    [
      'GET',
      '/payments/virtual/entry-link',
      ({ baseUrl }) =>
        ok({ qrCodeUrl: `${baseUrl}/payments/qr.svg`, urlLink: `${baseUrl}/payments/go` }),
    ],

    // ---- tasks ----
    ['POST', '/tasks/:id/start', ({ data, params }) => taskStatus(data, params.id, 'running')],
    ['POST', '/tasks/:id/complete', ({ data, params }) => taskStatus(data, params.id, 'completed')],
    ...crud('tasks', 't', '/tasks'),

    // ---- requirements (trees: `children` nest at any depth) ----
    [
      'GET',
      '/requirements',
      ({ data, query }) =>
        ok({
          data: data.requirements
            .filter(
              (r) =>
                (!query.agentId || r.agentId === query.agentId) &&
                (!query.type || (r.type ?? 'requirement') === query.type),
            )
            .map(requirementView),
        }),
    ],
    [
      'POST',
      '/requirements/attachments',
      ({ state, body, baseUrl }) => {
        const file = body?.multipart?.find((p) => p.name === 'file');
        if (!file) return fail(400, 'no file');
        const id = nextId(state, 'f');
        state.files = state.files ?? new Map();
        state.files.set(id, file);
        return ok({
          id,
          url: `/files/${id}`,
          name: file.filename,
          size: file.size,
          mime: file.contentType,
          absoluteUrl: `${baseUrl}/files/${id}`,
        });
      },
    ],
    [
      'GET',
      '/requirements/:id/tasks',
      ({ data, params }) => ok(findRequirement(data, params.id)?.tasks ?? []),
    ],
    [
      'GET',
      '/requirements/:id',
      ({ data, params }) => {
        const item = findRequirement(data, params.id);
        return item ? ok(requirementView(item)) : fail(404, 'not found');
      },
    ],
    [
      'POST',
      '/requirements',
      ({ state, data, body }) => {
        const item = { id: nextId(state, 'r'), children: [], tasks: [], ...(body ?? {}) };
        const parent = item.parentId ? findRequirement(data, item.parentId) : undefined;
        (parent ? (parent.children = parent.children ?? []) : data.requirements).push(item);
        return ok(item);
      },
    ],
    [
      'PUT',
      '/requirements/:id',
      ({ data, params, body }) => {
        const item = findRequirement(data, params.id);
        if (!item) return fail(404, 'not found');
        Object.assign(item, body ?? {});
        return ok(item);
      },
    ],
    [
      'DELETE',
      '/requirements/:id',
      ({ data, params }) => {
        for (const [node, list] of walkRequirements(data.requirements)) {
          if (String(node.id) !== params.id) continue;
          list.splice(list.indexOf(node), 1);
          return ok(null);
        }
        return fail(404, 'not found');
      },
    ],

    // ---- settings and system ----
    ['GET', '/settings', ({ data }) => ok(data.settings)],
    ['PUT', '/settings', ({ data, body }) => ok(Object.assign(data.settings, body ?? {}))],
    [
      'POST',
      '/settings/password',
      ({ user, body }) => {
        if (body?.oldPassword !== user.password) return { success: false, error: '原密码错误' };
        user.password = body.newPassword;
        return { success: true };
      },
    ],
    ['GET', '/settings/local', ({ data }) => ok(data.localSettings)],
    [
      'PUT',
      '/settings/local',
      ({ data, body }) => ok(Object.assign(data.localSettings, body ?? {})),
    ],
    ['GET', '/system/info', ({ data }) => ok(data.systemInfo)],

    // ---- agents ----
    ['GET', '/agent/list', ({ data }) => ok(data.agents)],
    [
      'POST',
      '/agent/create',
      ({ state, data, body }) => {
        const now = new Date().toISOString();
        const agent = {
          id: nextId(state, 'a'),
          createdAt: now,
          updatedAt: now,
          isCurrent: false,
          ...(body ?? {}),
        };
        data.agents.push(agent);
        return ok(agent);
      },
    ],
    [
      'POST',
      '/agent/set-current',
      ({ data, body }) => {
        for (const a of data.agents) a.isCurrent = String(a.id) === String(body?.agentId);
        return ok(null);
      },
    ],
    ['POST', '/agent/sessions/:id/set-current', () => ok(null)],
    [
      'PUT',
      '/agent/:id',
      ({ data, params, body }) => {
        const agent = find(data.agents, params.id);
        if (!agent) return fail(404, 'not found');
        Object.assign(agent, body ?? {}, { updatedAt: new Date().toISOString() });
        return ok(agent);
      },
    ],
    [
      'DELETE',
      '/agent/:id',
      ({ data, params }) => {
        data.agents = data.agents.filter((a) => String(a.id) !== params.id);
        return ok(null);
      },
    ],
    [
      'GET',
      '/agent/:agentId/sessions',
      ({ data, params }) =>
        ok(
          data.sessions
            .filter((s) => s.agentId === params.agentId)
            .map((s) => {
              const turn = turns.running(s.id);
              return turn
                ? { ...s, isGenerating: true, currentMessageId: turn.assistantMessageId }
                : s;
            }),
        ),
    ],

    // ---- sessions and messages ----
    [
      'POST',
      '/agent/:agentId/sessions',
      ({ state, data, params, body }) => {
        const now = new Date().toISOString();
        const session = {
          ...data.sessions[0],
          id: nextId(state, 's'),
          agentId: params.agentId,
          title: body?.title ?? '',
          useSystemMode: body?.useSystemMode ?? true,
          createdAt: now,
          updatedAt: now,
          unreadCount: 0,
        };
        data.sessions.push(session);
        return ok(session);
      },
    ],
    [
      'PUT',
      '/agent/:agentId/sessions/:sessionId',
      ({ data, params, body }) => {
        const session = find(data.sessions, params.sessionId);
        if (!session) return fail(404, 'not found');
        Object.assign(session, body ?? {});
        if (body && ('selectModelId' in body || 'modelId' in body)) {
          session.modelPrefs = {
            ...session.modelPrefs,
            selectModelId: body.selectModelId ?? body.modelId,
          };
          return ok({ modelPrefs: session.modelPrefs });
        }
        return ok(session);
      },
    ],
    [
      'DELETE',
      '/agent/:agentId/sessions/:sessionId',
      ({ data, params }) => {
        data.sessions = data.sessions.filter((s) => String(s.id) !== params.sessionId);
        return ok(null);
      },
    ],
    [
      'GET',
      '/agent/sessions/:id/messages/sync',
      ({ data, params }) => {
        const list = data.messages.filter((m) => m.sessionId === params.id);
        return ok(list[list.length - 1] ?? null);
      },
    ],
    [
      'GET',
      '/agent/sessions/:id/messages',
      ({ data, params, query }) => {
        const page = Number(query.page ?? 1);
        const pageSize = Number(query.pageSize ?? 20);
        const list = data.messages.filter((m) => m.sessionId === params.id);
        // Page 1 is the newest page; each page is oldest first.
        const end = list.length - (page - 1) * pageSize;
        const start = Math.max(0, end - pageSize);
        return ok(end > 0 ? list.slice(start, end) : [], {
          pagination: { page, pageSize, hasMore: start > 0 },
        });
      },
    ],
    [
      'GET',
      '/agent/sessions/:id/state',
      ({ state, params }) =>
        ok(
          state.sessionState[params.id] ?? {
            isGenerating: false,
            currentMessageId: null,
            plan: null,
          },
        ),
    ],
    [
      'DELETE',
      '/agent/sessions/:id/messages/:messageId',
      ({ data, params }) => {
        data.messages = data.messages.filter((m) => String(m.id) !== params.messageId);
        return ok(null);
      },
    ],
    [
      'DELETE',
      '/agent/sessions/:id/messages',
      ({ data, params }) => {
        data.messages = data.messages.filter((m) => m.sessionId !== params.id);
        return ok(null);
      },
    ],
    [
      'POST',
      '/agent/sessions/:id/insert-message',
      async ({ state, params, body }) => ({
        success: true,
        inserted: (await insertIntoTurn(turns, state, params.id, body)) !== null,
      }),
    ],
    [
      'POST',
      '/agent/sessions/:id/interrupt-tool',
      async ({ state, params, body }) => ({
        success: (await insertIntoTurn(turns, state, params.id, body)) !== null,
      }),
    ],
    [
      'POST',
      '/agent/sessions/:id/branch',
      ({ state, data, params, body }) => {
        const source = find(data.sessions, params.id);
        if (!source) return fail(404, 'not found');
        const id = nextId(state, 's');
        // The branch holds the messages up to the one branched from, which it names.
        const own = data.messages.filter((m) => m.sessionId === source.id);
        const cut = own.findIndex((m) => String(m.id) === String(body?.messageId));
        const copied = cut < 0 ? own : own.slice(0, cut + 1);
        const now = new Date().toISOString();
        data.sessions.push({
          ...source,
          id,
          title: `${source.title ?? ''} (branch)`,
          branchFromSessionId: source.id,
          branchMessageId: cut < 0 ? null : String(body.messageId),
          isGenerating: false,
          createdAt: now,
          updatedAt: now,
        });
        for (const m of copied) data.messages.push({ ...m, sessionId: id });
        return ok({ id });
      },
    ],
    [
      'POST',
      '/agent/sessions/:id/reset',
      ({ params }) => {
        turns.stop(params.id);
        return ok(null);
      },
    ],
    ['POST', '/session/:id/compress', () => ({ success: true })],
    [
      'PUT',
      '/agent/sessions/:id/messages/:messageId/feedback',
      ({ data, params, body }) => {
        const message = find(data.messages, params.messageId);
        if (message) message.feedback = body?.feedback ?? null;
        return ok(null);
      },
    ],
    ['POST', '/feedbacks', () => ({ success: true })],
    ['POST', '/agent/sessions/:id/stream', (ctx) => startStream(ctx)],

    // ---- uploads ----
    [
      'POST',
      '/upload',
      ({ state, body, baseUrl }) => {
        const file = body?.multipart?.find((p) => p.name === 'file');
        if (!file) return fail(400, 'no file');
        const id = nextId(state, 'f');
        state.files = state.files ?? new Map();
        state.files.set(id, file);
        return ok({ url: `${baseUrl}/files/${id}` });
      },
    ],

    // ---- notes ----
    ...crud('notes', 'n', '/notes'),

    // ---- updates ----
    [
      'GET',
      '/version/latest',
      ({ data, baseUrl }) => {
        // A path ("/installers/…") is served by this gateway itself.
        const url = data.version.downloadUrl ?? '';
        return ok({
          version: data.version.desktop,
          updateContent: data.version.updateContent ?? [],
          downloadUrl: url.startsWith('/') ? `${baseUrl}${url}` : url,
        });
      },
    ],
    [
      'GET',
      '/service/check-update',
      ({ data }) =>
        ok({
          hasUpdate: data.version.gateway !== data.version.latestGateway,
          currentVersion: data.version.gateway,
          latestVersion: data.version.latestGateway,
          forceUpdate: false,
          error: null,
        }),
    ],
    [
      'POST',
      '/service/update',
      () => ({ success: true, message: 'updating', manual: false, error: null }),
    ],

    // ---- relay pairing on the local gateway ----
    ['GET', '/relay/status', ({ data }) => ok(data.relayStatus), { open: true }],
    [
      'POST',
      '/relay/pair',
      ({ data, body }) => {
        Object.assign(data.relayStatus, {
          paired: true,
          enabled: true,
          connected: true,
          gatewayId: 'g-local',
        });
        return ok({ gatewayId: 'g-local', name: body?.name ?? 'This PC' });
      },
    ],
    [
      'POST',
      '/relay/enable',
      ({ data }) => ok(Object.assign(data.relayStatus, { enabled: true })),
      { open: true },
    ],
    [
      'POST',
      '/relay/disable',
      ({ data }) => ok(Object.assign(data.relayStatus, { enabled: false })),
      { open: true },
    ],
    [
      'POST',
      '/relay/unpair',
      ({ data }) =>
        ok(
          Object.assign(data.relayStatus, {
            paired: false,
            enabled: false,
            connected: false,
            gatewayId: '',
          }),
        ),
      { open: true },
    ],
  ];
}
