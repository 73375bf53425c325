// The recently used agents and sessions, most recent first, in the page's local storage. They
// only order the switchers.

export const RECENT_AGENTS_KEY = 'quorvel.recentAgentIds';
export const RECENT_SESSIONS_KEY = 'quorvel.recentSessionIds';
export const RECENT_AGENTS_CAP = 50;
export const RECENT_SESSIONS_CAP = 100;

/** The stored ids; [] when missing, unparsable or not an array; non-strings dropped. */
export function readRecentIds(key: string): string[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(key) ?? 'null');
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** Puts `id` first, drops its other occurrence and cuts the list to `cap`. */
export function pushRecentId(key: string, id: string, cap: number): string[] {
  const list = [id, ...readRecentIds(key).filter((x) => x !== id)].slice(0, cap);
  try {
    window.localStorage.setItem(key, JSON.stringify(list));
  } catch {
    // A full or refused storage only loses the ordering.
  }
  return list;
}

export function recordRecentAgent(id: string): string[] {
  return pushRecentId(RECENT_AGENTS_KEY, id, RECENT_AGENTS_CAP);
}

export function recordRecentSession(id: string): string[] {
  return pushRecentId(RECENT_SESSIONS_KEY, id, RECENT_SESSIONS_CAP);
}
