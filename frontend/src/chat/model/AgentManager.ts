// The main window's one store of agents and their sessions. Loading is single-flight: two views
// asking at once share one request, and the default agent is made only when the gateway answered
// an empty list. Signing out clears it; an answer that arrives after that is dropped.
import { DEFAULT_CONCURRENCY, agentsApi, runWithConcurrency } from '../../gateway';
import { createLogger } from '../../logging';
import { Agent } from './Agent';
import { ok, refusal } from './helpers';
import type { Session, SessionHost } from './Session';
import type { AgentFields, AgentRecord } from './types';

const log = createLogger('AgentManager');

export const DEFAULT_AGENT_NAME = 'Velmaro';

export class AgentManager implements SessionHost {
  private agents: Agent[] = [];
  private loaded = false;
  private loading: Promise<Agent[]> | null = null;
  /** Bumped by `clearAll`: loads started before it drop their answers. */
  private generation = 0;
  private readonly listeners = new Set<(from?: Session) => void>();
  private readonly sessionObservers = new Set<(session: Session) => void>();

  // ---- notices ----

  /**
   * Notices of the manager; `from` is set when the notice is an update of the current session,
   * which a listener may take once per frame. A turn's writes into its messages (most of its
   * notices) are not passed on: the views of messages follow their session themselves.
   */
  subscribe(listener: (from?: Session) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  triggerUpdate(from?: Session): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(from);
      } catch (error) {
        log.error('[AgentManager] 监听器异常:', error);
      }
    }
  }

  /** Every update notice of every session (the manager's own notices cover current ones only). */
  observeSessions(observer: (session: Session) => void): () => void {
    this.sessionObservers.add(observer);
    return () => {
      this.sessionObservers.delete(observer);
    };
  }

  onSessionUpdate(session: Session, messageWrite = false): void {
    for (const observer of [...this.sessionObservers]) {
      try {
        observer(session);
      } catch (error) {
        log.error('[AgentManager] 会话观察者异常:', error);
      }
    }
    if (session.isCurrent && !messageWrite) this.triggerUpdate(session);
  }

  // ---- reading ----

  get isLoaded(): boolean {
    return this.loaded;
  }

  getAgents(): Agent[] {
    return this.agents;
  }

  getAgent(id: string): Agent | null {
    return this.agents.find((a) => a.id === id) ?? null;
  }

  getCurrentAgent(): Agent | null {
    return this.agents.find((a) => a.isCurrent) ?? null;
  }

  /** The loaded sessions of every agent, in agent order. */
  getLoadedSessions(): Session[] {
    return this.agents.flatMap((a) => a.sessions ?? []);
  }

  /** A loaded session, among the agent `agentId` when given, else among all agents. */
  findSession(sessionId: string, agentId?: string | null): Session | null {
    const agents = agentId ? this.agents.filter((a) => a.id === agentId) : this.agents;
    for (const agent of agents) {
      const session = agent.getSession(sessionId);
      if (session) return session;
    }
    return null;
  }

  findAgentOfSession(sessionId: string): Agent | null {
    return this.agents.find((a) => a.getSession(sessionId) !== null) ?? null;
  }

  isAnySessionGenerating(): boolean {
    return this.agents.some((a) => a.isLoading);
  }

  // ---- loading ----

  loadAgents(): Promise<Agent[]> {
    if (this.loaded) return Promise.resolve(this.agents);
    if (!this.loading) {
      const load = this.fetchAgents(this.generation).finally(() => {
        if (this.loading === load) this.loading = null;
      });
      this.loading = load;
    }
    return this.loading;
  }

  private async fetchAgents(generation: number): Promise<Agent[]> {
    let records: AgentRecord[];
    try {
      const answer = await agentsApi.list();
      if (!ok(answer) || !Array.isArray(answer.data)) throw refusal(answer, '获取 Agent 列表失败');
      records = answer.data as AgentRecord[];
    } catch (error) {
      log.error('获取 Agent 列表失败', error);
      return this.agents;
    }
    if (generation !== this.generation) return this.agents;
    let agents = records.map((r) => new Agent(r, this));
    if (agents.length > 0 && !agents.some((a) => a.isCurrent)) agents[0].isCurrent = true;
    if (agents.length === 0) {
      try {
        const created = await this.requestCreate({
          name: DEFAULT_AGENT_NAME,
          description: '',
          systemPrompt: '',
          avatar: null,
        });
        if (generation !== this.generation) return this.agents;
        created.isCurrent = true;
        agents = [created];
      } catch (error) {
        log.error('Failed to create default agent:', error);
        return this.agents;
      }
    }
    this.agents = agents;
    this.loaded = true;
    this.triggerUpdate();
    void this.preloadSessions(generation);
    return this.agents;
  }

  private async preloadSessions(generation: number): Promise<void> {
    const pending = this.agents.filter((a) => !a.hasLoadedSessions);
    await runWithConcurrency(pending, DEFAULT_CONCURRENCY, (agent) =>
      agent
        .loadSessionsAsync()
        .catch((error) => log.error(`预加载 Agent ${agent.id} 会话失败:`, error)),
    );
    if (generation === this.generation) this.triggerUpdate();
  }

  /** Loads the list afresh: every `Agent` object is replaced. */
  async reloadAgents(): Promise<Agent[]> {
    if (this.loading) await this.loading.catch(() => {});
    this.loaded = false;
    return this.loadAgents();
  }

  // ---- changes ----

  private async requestCreate(fields: AgentFields): Promise<Agent> {
    const answer = await agentsApi.create({ ...fields });
    const record = answer?.data as AgentRecord | undefined;
    if (!ok(answer) || !record || typeof record !== 'object' || record.id === undefined)
      throw refusal(answer, '创建 Agent 失败');
    return new Agent(record, this);
  }

  async setCurrentAgent(id: string | null | undefined): Promise<void> {
    if (!id) return;
    const answer = await agentsApi.setCurrentAgent(id);
    if (!ok(answer)) throw refusal(answer, '设置当前 Agent 失败');
    this.markCurrentAgent(id);
  }

  /** Moves the current flag locally (the chat page does this at once when the user picks). */
  markCurrentAgent(id: string): void {
    for (const agent of this.agents) agent.isCurrent = agent.id === id;
    this.triggerUpdate();
  }

  async createAgent(fields: AgentFields): Promise<Agent> {
    const agent = await this.requestCreate(fields);
    for (const other of this.agents) other.isCurrent = false;
    agent.isCurrent = true;
    this.agents = [...this.agents, agent];
    this.triggerUpdate();
    return agent;
  }

  async updateAgent(id: string, fields: AgentFields): Promise<void> {
    const answer = await agentsApi.update(id, {
      name: fields.name,
      description: fields.description,
      systemPrompt: fields.systemPrompt,
      avatar: fields.avatar,
    });
    if (!ok(answer)) throw refusal(answer, '更新 Agent 失败');
    const data = answer.data;
    if (data && typeof data === 'object') this.getAgent(id)?.assign(data as AgentRecord);
    this.triggerUpdate();
  }

  async deleteAgent(id: string): Promise<void> {
    const answer = await agentsApi.delete(id);
    if (!ok(answer)) throw refusal(answer, '删除 Agent 失败');
    const wasCurrent = this.getAgent(id)?.isCurrent === true;
    this.agents = this.agents.filter((a) => a.id !== id);
    if (wasCurrent && this.agents.length > 0) this.agents[0].isCurrent = true;
    this.triggerUpdate();
  }

  /** Sign-out: forgets everything; loads in flight drop their answers. */
  clearAll(): void {
    this.generation++;
    for (const session of this.getLoadedSessions()) session.detach();
    this.agents = [];
    this.loaded = false;
    this.loading = null;
    this.triggerUpdate();
  }
}

/** The main window's one manager. */
export const agentManager = new AgentManager();
