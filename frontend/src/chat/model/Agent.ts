// One agent of the model and its sessions, loaded once and afterwards merged with the gateway's
// list so that the objects views hold keep their identity.
import { agentsApi, sessionsApi } from '../../gateway';
import { createLogger } from '../../logging';
import { ok, refusal } from './helpers';
import { Session, type SessionHost } from './Session';
import type { AgentRecord, SessionRecord } from './types';

const log = createLogger('Agent');

export const DEFAULT_SESSION_TITLE = '新会话';
/** The picture of an agent that has none of its own. */
export const DEFAULT_AGENT_AVATAR = '/app-icons/icon.png';

export class Agent {
  id: string;
  name: string;
  description: string;
  avatar: string | null;
  systemPrompt: string;
  createdAt: string;
  updatedAt: string;
  isCurrent: boolean;
  /** null until loaded. */
  sessions: Session[] | null = null;
  private sessionsLoad: Promise<void> | null = null;
  private readonly host: SessionHost | null;

  constructor(record: AgentRecord, host: SessionHost | null = null) {
    this.host = host;
    this.id = String(record.id);
    this.name = record.name ?? '';
    this.description = record.description ?? '';
    this.avatar = record.avatar ?? null;
    this.systemPrompt = record.systemPrompt ?? '';
    this.createdAt = record.createdAt ?? '';
    this.updatedAt = record.updatedAt ?? '';
    this.isCurrent = record.isCurrent === true;
  }

  get unreadCount(): number {
    return (this.sessions ?? []).reduce((sum, s) => sum + (s.unreadCount || 0), 0);
  }

  get isLoading(): boolean {
    return (this.sessions ?? []).some((s) => s.isLoading);
  }

  get hasLoadedSessions(): boolean {
    return this.sessions !== null;
  }

  /** Takes fields of an answer record (update). */
  assign(record: Partial<AgentRecord>): void {
    if (typeof record.name === 'string') this.name = record.name;
    if (typeof record.description === 'string') this.description = record.description;
    if (record.avatar !== undefined) this.avatar = record.avatar ?? null;
    if (typeof record.systemPrompt === 'string') this.systemPrompt = record.systemPrompt;
    if (typeof record.createdAt === 'string') this.createdAt = record.createdAt;
    if (typeof record.updatedAt === 'string') this.updatedAt = record.updatedAt;
  }

  makeSession(record: SessionRecord): Session {
    return new Session(record, this.id, this.host);
  }

  /** Loads the sessions once; two callers share one request. */
  loadSessionsAsync(): Promise<void> {
    if (this.sessions !== null) return Promise.resolve();
    if (!this.sessionsLoad) {
      this.sessionsLoad = this.fetchSessions()
        .then((records) => {
          if (this.sessions === null) this.sessions = records.map((r) => this.makeSession(r));
        })
        .catch((error) => log.error('获取会话列表失败', error))
        .finally(() => {
          this.sessionsLoad = null;
        });
    }
    return this.sessionsLoad;
  }

  private async fetchSessions(): Promise<SessionRecord[]> {
    const answer = await agentsApi.getSessions(this.id);
    if (!ok(answer) || !Array.isArray(answer.data)) throw refusal(answer, '获取会话列表失败');
    return answer.data as SessionRecord[];
  }

  /** Fetches the list again, keeping the objects of known sessions. */
  async reloadSessionsAsync(): Promise<void> {
    let records: SessionRecord[];
    try {
      records = await this.fetchSessions();
    } catch (error) {
      log.error('刷新会话列表失败', error);
      return;
    }
    const known = new Map((this.sessions ?? []).map((s) => [s.id, s]));
    this.sessions = records.map((record) => {
      const session = known.get(String(record.id));
      if (!session) return this.makeSession(record);
      session.title = record.title ?? session.title;
      session.lastMessageSummary = record.lastMessageSummary ?? '';
      session.updatedAt = record.updatedAt ?? session.updatedAt;
      session.parentSessionId = record.parentSessionId ?? null;
      session.totalChargedCredits = record.totalChargedCredits ?? 0;
      session.totalPromptTokens = record.totalPromptTokens ?? 0;
      session.totalCompletionTokens = record.totalCompletionTokens ?? 0;
      session.totalTotalTokens = record.totalTotalTokens ?? 0;
      session.unreadCount = session.isCurrent
        ? 0
        : typeof record.unreadCount === 'number'
          ? record.unreadCount
          : session.unreadCount;
      return session;
    });
  }

  getSession(id: string): Session | null {
    return this.sessions?.find((s) => s.id === id) ?? null;
  }

  getCurrentSession(): Session | null {
    return this.sessions?.find((s) => s.isCurrent) ?? null;
  }

  setDefaultCurrentSession(): void {
    if (!this.sessions || this.sessions.length === 0 || this.getCurrentSession()) return;
    this.sessions[0].isCurrent = true;
  }

  /**
   * Shows `session` as the agent's current one at once, read: the only current session of the
   * agent. The gateway hears of it through `setCurrentSession`.
   */
  selectSession(session: Session): void {
    for (const other of this.sessions ?? []) if (other !== session) other.isCurrent = false;
    session.isCurrent = true;
    session.markRead();
  }

  async setCurrentSession(id: string): Promise<void> {
    const answer = await sessionsApi.setCurrentSession(id);
    if (!ok(answer)) throw refusal(answer, '设置当前会话失败');
    for (const session of this.sessions ?? []) session.isCurrent = session.id === id;
  }

  async createSession(title: string = DEFAULT_SESSION_TITLE): Promise<Session> {
    const answer = await sessionsApi.create({ agentId: this.id, title, useSystemMode: true });
    const record = answer?.data as SessionRecord | undefined;
    if (!ok(answer) || !record || typeof record !== 'object' || record.id === undefined)
      throw new Error('创建会话失败');
    const session = this.makeSession(record);
    this.sessions = [session, ...(this.sessions ?? [])];
    return session;
  }

  async deleteSession(id: string): Promise<void> {
    const session = this.getSession(id);
    if (session) session.isCurrent = false;
    const answer = await sessionsApi.delete(id, this.id);
    if (!ok(answer)) throw refusal(answer, '删除会话失败');
    this.removeSessionLocal(id);
  }

  removeSessionLocal(id: string): void {
    const session = this.getSession(id);
    if (session) session.isCurrent = false;
    if (this.sessions) this.sessions = this.sessions.filter((s) => s.id !== id);
  }
}
