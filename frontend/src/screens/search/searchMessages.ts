// The message search: every session of every agent, one session at a time, the first page of
// each session's messages, the user's own messages only, at most three hits per session.
// A search stops without a word as soon as a newer one has started.
import { agentsApi, isSuccess, sessionsApi, type ApiResponse } from '../../gateway';
import { createLogger } from '../../logging';
import { findMatch } from './snippet';

const log = createLogger('Search');

export const HITS_PER_SESSION = 3;
/** The first page of each session is searched, at the gateway's own page size. */
export const MESSAGES_PAGE = 1;
export const MESSAGES_PAGE_SIZE = 20;

export interface SearchResult {
  sessionId: string;
  /** Empty when the session has no title. */
  sessionTitle: string;
  agentId: string;
  agentName: string;
  messageId: string;
  content: string;
  matchStart: number;
  matchEnd: number;
}

export interface SearchProgress {
  total: number;
  done: number;
}

export interface SearchApi {
  listAgents: () => Promise<ApiResponse | undefined>;
  listSessions: (agentId: string) => Promise<ApiResponse | undefined>;
  firstMessages: (sessionId: string) => Promise<ApiResponse | undefined>;
}

export const gatewaySearchApi: SearchApi = {
  listAgents: () => agentsApi.list(),
  listSessions: (agentId) => agentsApi.getSessions(agentId),
  firstMessages: (sessionId) =>
    sessionsApi.getMessages(sessionId, MESSAGES_PAGE, MESSAGES_PAGE_SIZE),
};

interface Record_ {
  id?: unknown;
  name?: unknown;
  title?: unknown;
  role?: unknown;
  content?: unknown;
}

/** The records of a successful list answer; anything else is a failure. */
function recordsOf(answer: ApiResponse | undefined, what: string): Record_[] {
  if (!isSuccess(answer) || !Array.isArray(answer.data)) {
    throw new Error(`${what}: ${answer?.error ?? answer?.message ?? 'no answer'}`);
  }
  return answer.data.filter((item): item is Record_ => !!item && typeof item === 'object');
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** Up to three hits among the user messages of one page, in page order. */
export function hitsIn(
  messages: readonly Record_[],
  query: string,
): Array<{ messageId: string; content: string; matchStart: number; matchEnd: number }> {
  const hits = [];
  for (const message of messages) {
    const content = text(message.content);
    if (message.role !== 'user' || !content) continue;
    const match = findMatch(content, query);
    if (!match) continue;
    hits.push({ messageId: String(message.id), content, matchStart: match[0], matchEnd: match[1] });
    if (hits.length >= HITS_PER_SESSION) break;
  }
  return hits;
}

export interface SearchRun {
  query: string;
  /** False once a newer search has started. */
  isLatest: () => boolean;
  onProgress: (progress: SearchProgress) => void;
  api?: SearchApi;
}

/**
 * Runs one search. Answers the results in the order found, or null when a newer search took
 * over. A failing agent or session is skipped; a failing agent list fails the search.
 */
export async function searchMessages(run: SearchRun): Promise<SearchResult[] | null> {
  const { query, isLatest, onProgress, api = gatewaySearchApi } = run;
  const agents = recordsOf(await api.listAgents(), 'agents');
  const work: Array<{ agentId: string; agentName: string; session: Record_ }> = [];
  for (const agent of agents) {
    const agentId = String(agent.id);
    try {
      const sessions = recordsOf(await api.listSessions(agentId), `sessions of ${agentId}`);
      for (const session of sessions) work.push({ agentId, agentName: text(agent.name), session });
    } catch (error) {
      log.warn('搜索时读取会话列表失败:', error);
    }
    if (!isLatest()) return null;
  }
  const progress = { total: work.length, done: 0 };
  onProgress({ ...progress });

  const results: SearchResult[] = [];
  for (const { agentId, agentName, session } of work) {
    const sessionId = String(session.id);
    try {
      const messages = recordsOf(await api.firstMessages(sessionId), `messages of ${sessionId}`);
      for (const hit of hitsIn(messages, query)) {
        results.push({ sessionId, sessionTitle: text(session.title), agentId, agentName, ...hit });
      }
    } catch (error) {
      log.warn('搜索时读取消息失败:', error);
    }
    if (!isLatest()) return null;
    progress.done += 1;
    onProgress({ ...progress });
  }
  return results;
}
