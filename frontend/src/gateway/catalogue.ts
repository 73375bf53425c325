// The gateway's REST interface as named operation groups. Every operation is one `apiRequest`
// with a fixed method, path and options; what a screen does with the answer is the screen's.
// An operation answers undefined when the credentials were refused for good.
import {
  apiRequest,
  type ApiRequestOptions,
  type ApiResponse,
  type QueryParams,
} from './apiRequest';
import { getToken } from './tokens';
import { fetchAttachmentBlob, uploadRequirementAttachment } from './uploads';

type Body = Record<string, unknown>;
type Id = string | number;

/** The generic form of the same calls. */
export const apiClient = {
  get<T = ApiResponse>(path: string, options?: ApiRequestOptions) {
    return apiRequest<T>('GET', path, options);
  },
  post<T = ApiResponse>(path: string, body?: unknown, options?: ApiRequestOptions) {
    return apiRequest<T>('POST', path, { ...options, body });
  },
  put<T = ApiResponse>(path: string, body?: unknown, options?: ApiRequestOptions) {
    return apiRequest<T>('PUT', path, { ...options, body });
  },
  delete<T = ApiResponse>(path: string, options?: ApiRequestOptions) {
    return apiRequest<T>('DELETE', path, options);
  },
};

// ---- chat completion (the game window's bots) ----

export interface CompletionRequest {
  content: string;
  maxTokens: number;
  /** When a model is chosen. */
  systemMode?: boolean;
  modelId?: string;
}

function textOf(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** The reply text wherever the gateway put it. */
export function completionText(answer: unknown): string | undefined {
  const a = (answer ?? {}) as Record<string, unknown>;
  const fromChoices = (holder: unknown) => {
    const choices = (holder as { choices?: unknown } | null)?.choices;
    if (!Array.isArray(choices)) return undefined;
    return textOf(
      (choices[0] as { message?: { content?: unknown } } | undefined)?.message?.content,
    );
  };
  const data = a.data as Record<string, unknown> | undefined;
  return (
    fromChoices(a) ??
    fromChoices(data) ??
    (data && typeof data === 'object' ? textOf(data.content) : undefined) ??
    textOf(a.content)
  );
}

export const chatApi = {
  async completion(request: CompletionRequest): Promise<string | undefined> {
    const body: Body = {
      messages: [{ role: 'user', content: request.content }],
      stream: false,
      max_tokens: request.maxTokens,
      enable_thinking: false,
    };
    if (request.modelId !== undefined) {
      body.system_mode = request.systemMode ?? false;
      body.model_id = request.modelId;
    }
    const answer = await apiRequest('POST', '/chat/completion', { body, timeoutMs: 120_000 });
    return completionText(answer);
  },
};

// ---- auth ----

export interface LoginData {
  accessToken: string;
  refreshToken: string;
  user?: unknown;
  expiresIn?: number;
}

export const authApi = {
  login(credentials: { username: string; password: string }) {
    return apiRequest<ApiResponse<LoginData>>('POST', '/auth/login', { body: credentials });
  },
  async logout(): Promise<void> {
    const refreshToken = getToken()?.refreshToken;
    if (!refreshToken) return;
    await apiRequest('POST', '/auth/logout', {
      body: { refreshToken },
      silent: true,
      timeoutMs: 3000,
    });
  },
  isAuth() {
    return apiRequest<ApiResponse & { authenticated?: boolean; user?: unknown }>(
      'GET',
      '/auth/isAuth',
      {
        timeoutMs: 8000,
      },
    );
  },
  getPublishToken() {
    return apiRequest<ApiResponse & { token?: string }>('GET', '/auth/publish-token');
  },
};

// ---- skills and the skill hub ----

export const skillsApi = {
  list: () => apiRequest('GET', '/skills'),
  get: (id: Id) => apiRequest('GET', `/skills/${id}`),
  create: (body: Body) => apiRequest('POST', '/skills', { body }),
  delete: (id: Id) => apiRequest('DELETE', `/skills/${id}`),
  setApiKey: (id: Id, apiKey: string) =>
    apiRequest('POST', `/skills/${id}/api-key`, { body: { apiKey } }),
  parse: (content: string) => apiRequest('POST', '/skills/parse', { body: { content } }),
};

export const skillsService = {
  ...skillsApi,
  install: (hubId: Id) => skillsApi.create({ skillHubId: hubId }),
};

export const skillHubsApi = {
  list: (params?: QueryParams) => apiRequest('GET', '/skill-hubs', { params }),
  detail: (id: Id) => apiRequest('GET', `/skill-hubs/${id}`),
  upgrade: (hubId: Id, skillId: Id) =>
    apiRequest('POST', `/skill-hubs/${hubId}/upgrade`, { body: { skillId } }),
  used: (hubId: Id) => apiRequest('GET', `/skill-hubs/${hubId}/used`),
  rate: (hubId: Id, rating: number) =>
    apiRequest('POST', `/skill-hubs/${hubId}/rate`, { body: { rating } }),
  getUserRating: (hubId: Id) => apiRequest('GET', `/skill-hubs/${hubId}/user-rating`),
};

export const skillHubsService = { ...skillHubsApi, checkUsed: skillHubsApi.used };

// ---- models ----

export const modelsApi = {
  list: () => apiRequest('GET', '/models'),
  getSystemModels: () => apiRequest('GET', '/models/system'),
  create: (body: Body) => apiRequest('POST', '/models', { body }),
  update: (id: Id, body: Body) => apiRequest('PUT', `/models/${id}`, { body }),
  delete: (id: Id) => apiRequest('DELETE', `/models/${id}`),
  setPrimary: (id: Id) => apiRequest('POST', `/models/${id}/primary`),
};

export const modelsService = modelsApi;

// ---- quota ----

export const quotaApi = {
  getQuota: () => apiRequest('GET', '/quota', { silent: true }),
  getConsumeLogs: (params?: QueryParams) =>
    apiRequest('GET', '/quota/consume-logs', { params, silent: true }),
  getRechargeLogs: (params?: QueryParams) =>
    apiRequest('GET', '/quota/recharge-logs', { params, silent: true }),
  getEntryLink: (platform = 'desktop') =>
    apiRequest('GET', '/payments/virtual/entry-link', { params: { platform } }),
};

// ---- tasks and requirements ----

export const tasksApi = {
  list: () => apiRequest('GET', '/tasks'),
  create: (body: Body) => apiRequest('POST', '/tasks', { body }),
  update: (id: Id, body: Body) => apiRequest('PUT', `/tasks/${id}`, { body }),
  delete: (id: Id) => apiRequest('DELETE', `/tasks/${id}`),
  start: (id: Id) => apiRequest('POST', `/tasks/${id}/start`),
  complete: (id: Id) => apiRequest('POST', `/tasks/${id}/complete`),
};

export const tasksService = tasksApi;

// The requirement board's uploads and attachment downloads bypass `apiRequest`; see uploads.ts.
export const requirementsApi = {
  tree: (agentId: Id, type?: 'requirement' | 'defect') =>
    apiRequest('GET', '/requirements', { params: { agentId, type } }),
  get: (id: Id) => apiRequest('GET', `/requirements/${id}`),
  getTasks: (id: Id) => apiRequest('GET', `/requirements/${id}/tasks`),
  create: (body: Body) => apiRequest('POST', '/requirements', { body }),
  update: (id: Id, body: Body) => apiRequest('PUT', `/requirements/${id}`, { body }),
  delete: (id: Id) => apiRequest('DELETE', `/requirements/${id}`),
  uploadAttachment: uploadRequirementAttachment,
  fetchAttachmentBlob,
};

export const requirementsService = requirementsApi;

/** `data` of a requirement answer, also when the gateway nests it once more as `data.data`. */
export function requirementData<T = unknown>(answer: ApiResponse | undefined): T | undefined {
  const data = answer?.data as { data?: unknown } | undefined;
  if (data && typeof data === 'object' && !Array.isArray(data) && 'data' in data) {
    return data.data as T;
  }
  return data as T | undefined;
}

// ---- settings ----

export const settingsApi = {
  get: () => apiRequest('GET', '/settings'),
  update: (partial: Body) => apiRequest('PUT', '/settings', { body: partial }),
  updatePassword: (oldPassword: string, newPassword: string) =>
    apiRequest('POST', '/settings/password', { body: { oldPassword, newPassword } }),
  deleteAccount: (password: string) =>
    apiRequest('POST', '/auth/account/delete', { body: { password } }),
};

export const localSettingsApi = {
  get: () => apiRequest('GET', '/settings/local'),
  update: (partial: Record<string, string>) =>
    apiRequest('PUT', '/settings/local', { body: partial }),
};

export const settingsService = { ...settingsApi, local: localSettingsApi };

export const systemApi = {
  getInfo: () => apiRequest('GET', '/system/info', { silent: true, timeoutMs: 8000 }),
};

// ---- agents and sessions ----

export const agentsApi = {
  list: () => apiRequest('GET', '/agent/list'),
  create: (body: Body) => apiRequest('POST', '/agent/create', { body }),
  update: (id: Id, body: Body) => apiRequest('PUT', `/agent/${id}`, { body }),
  delete: (id: Id) => apiRequest('DELETE', `/agent/${id}`),
  getSessions: (agentId: Id) => apiRequest('GET', `/agent/${agentId}/sessions`),
  setCurrentAgent: (agentId: Id) => apiRequest('POST', '/agent/set-current', { body: { agentId } }),
};

export const agentsService = { list: agentsApi.list };

export interface MessageInsertBody {
  content: string;
  attachments?: unknown[];
  userMessageId?: string;
}

export const sessionsApi = {
  create: (body: { agentId: Id; title?: string; useSystemMode?: boolean }) =>
    apiRequest('POST', `/agent/${body.agentId}/sessions`, { body }),
  update: (sessionId: Id, agentId: Id, body: Body) =>
    apiRequest('PUT', `/agent/${agentId}/sessions/${sessionId}`, { body }),
  delete: (sessionId: Id, agentId: Id) =>
    apiRequest('DELETE', `/agent/${agentId}/sessions/${sessionId}`),
  setCurrentSession: (id: Id) => apiRequest('POST', `/agent/sessions/${id}/set-current`),
  getMessages: (id: Id, page = 1, pageSize = 20) =>
    apiRequest('GET', `/agent/sessions/${id}/messages`, { params: { page, pageSize } }),
  syncMessage: (id: Id) => apiRequest('GET', `/agent/sessions/${id}/messages/sync`),
  getSessionState: (id: Id) => apiRequest('GET', `/agent/sessions/${id}/state`),
  deleteMessage: (id: Id, messageId: Id) =>
    apiRequest('DELETE', `/agent/sessions/${id}/messages/${messageId}`),
  deleteMessages: (id: Id) => apiRequest('DELETE', `/agent/sessions/${id}/messages`),
  insertMessage: (id: Id, body: MessageInsertBody) =>
    apiRequest('POST', `/agent/sessions/${id}/insert-message`, { body }),
  interruptTool: (id: Id, body: MessageInsertBody) =>
    apiRequest('POST', `/agent/sessions/${id}/interrupt-tool`, { body }),
  branch: (id: Id, messageId: Id) =>
    apiRequest('POST', `/agent/sessions/${id}/branch`, { body: { messageId } }),
  resetSession: (id: Id) => apiRequest('POST', `/agent/sessions/${id}/reset`),
  compress: (id: Id, options: Body = {}) =>
    apiRequest('POST', `/session/${id}/compress`, { body: { historyKeep: 0, ...options } }),
  updateFeedback: (id: Id, messageId: Id, feedback: unknown) =>
    apiRequest('PUT', `/agent/sessions/${id}/messages/${messageId}/feedback`, {
      body: { feedback },
    }),
  submitReport: (body: { messageId: Id; content?: string; reason?: string; note?: string }) =>
    apiRequest('POST', '/feedbacks', { body: { type: 'report', ...body } }),
};

// ---- notes ----

export const notesApi = {
  async list(): Promise<unknown[]> {
    const answer = await apiClient.get('/notes', { silent: true });
    return Array.isArray(answer?.data) ? answer.data : [];
  },
  create: (note: Body) => apiClient.post('/notes', note, { silent: true }),
  update: (id: Id, changes: Body) =>
    apiClient.put(`/notes/${encodeURIComponent(String(id))}`, changes, { silent: true }),
  remove: (id: Id) =>
    apiClient.delete(`/notes/${encodeURIComponent(String(id))}`, { silent: true }),
};
