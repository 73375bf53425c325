// The model lists of the language-model panel: the system models and the user's own ones.
import { apiClient } from '../gateway/catalogue';

export interface GameModel {
  id: string;
  name: string;
}

/** The list inside an answer: an array, {data: array} or {data: {data: array}}. */
export function modelListOf(answer: unknown): unknown[] {
  if (Array.isArray(answer)) return answer;
  const data = (answer as { data?: unknown } | null | undefined)?.data;
  if (Array.isArray(data)) return data;
  const inner = (data as { data?: unknown } | null | undefined)?.data;
  return Array.isArray(inner) ? inner : [];
}

const present = (v: unknown) => v !== undefined && v !== null && v !== '';

/** Entries as {id, name}; an entry without an id is dropped. */
export function toGameModels(answer: unknown): GameModel[] {
  const out: GameModel[] = [];
  for (const entry of modelListOf(answer)) {
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Record<string, unknown>;
    const id = [e.id, e.modelId].find(present);
    if (id === undefined) continue;
    const name = [e.modelName, e.name, e.id].find(present);
    out.push({ id: String(id), name: String(name ?? id) });
  }
  return out;
}

/** Both lists, asked for together; a failed request counts as an empty list. */
export async function loadGameModels(
  fetchers: { system: () => Promise<unknown>; custom: () => Promise<unknown> } = {
    // Quiet: a list that cannot be read is simply empty here.
    system: () => apiClient.get('/models/system', { silent: true }),
    custom: () => apiClient.get('/models', { silent: true }),
  },
): Promise<{ system: GameModel[]; custom: GameModel[] }> {
  const [system, custom] = await Promise.all([
    fetchers.system().then(toGameModels, () => []),
    fetchers.custom().then(toGameModels, () => []),
  ]);
  return { system, custom };
}
