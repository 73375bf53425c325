// The home screen's three sources. Each answers its records or throws: an answer without
// `success: true` (or none at all, after a refused retry) is a failure like any other.
import type { TFunction } from 'i18next';
import { isSuccess, skillHubsApi, tasksApi, type ApiResponse } from '../../gateway';
import type { AgentManager } from '../../chat';
import type { HomeTask, HubSkill } from './homeData';

export const RECOMMENDED_SKILLS = 6;

function listOf<T>(answer: ApiResponse | undefined, what: string): T[] {
  if (!isSuccess(answer) || !Array.isArray(answer.data)) {
    throw new Error(`${what}: ${answer?.error ?? answer?.message ?? 'no answer'}`);
  }
  return answer.data as T[];
}

export async function loadTasks(): Promise<HomeTask[]> {
  return listOf<HomeTask>(await tasksApi.list(), 'tasks');
}

export async function loadSkills(): Promise<HubSkill[]> {
  const answer = await skillHubsApi.list({ pageSize: String(RECOMMENDED_SKILLS) });
  return listOf<HubSkill>(answer, 'skill hub').slice(0, RECOMMENDED_SKILLS);
}

export interface SessionSummary {
  agentName: string | null;
  agentAvatar: string | null;
  text: string;
}

/**
 * The current assistant and a line about its current session (made current when the agent has
 * none): the session's last-message summary, else its title.
 */
export async function loadSummary(manager: AgentManager, t: TFunction): Promise<SessionSummary> {
  await manager.loadAgents();
  const agent = manager.getCurrentAgent();
  if (!agent) return { agentName: null, agentAvatar: null, text: '' };
  const out = { agentName: agent.name || null, agentAvatar: agent.avatar || null, text: '' };
  await agent.loadSessionsAsync();
  if (!agent.getCurrentSession()) agent.setDefaultCurrentSession();
  const session = agent.getCurrentSession();
  if (!session) return out;
  await session.loadMessages();
  const summary = session.getLastMessageSummary();
  if (summary) return { ...out, text: summary };
  return { ...out, text: session.title ? t('home.recentSession', { title: session.title }) : '' };
}
