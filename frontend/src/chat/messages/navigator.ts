// What the message navigator says about each user message and the answer that follows it.
import type { ChatMessage } from '../model/types';

export interface NavigatorEntry {
  id: string;
  createdAt: ChatMessage['createdAt'];
  /** User text, or null when the message had none (only attachments). */
  summary: string | null;
  /** Joined answer text, or null without text. */
  reply: string | null;
  /** Tool executions of the answer, for a reply without text. */
  toolRuns: number;
}

function cut(text: string, max: number): string {
  return text.length > max ? text.slice(0, max) + '…' : text;
}

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

export function navigatorEntries(messages: readonly ChatMessage[]): NavigatorEntry[] {
  const entries: NavigatorEntry[] = [];
  let answer: string[] = [];
  let runs = 0;
  const close = () => {
    const last = entries[entries.length - 1];
    if (!last) return;
    const text = collapse(answer.join(' '));
    last.reply = text ? cut(text, 160) : null;
    last.toolRuns = runs;
  };
  for (const message of messages) {
    if (message.role === 'user') {
      close();
      answer = [];
      runs = 0;
      const text = collapse(message.content ?? '');
      entries.push({
        id: message.id,
        createdAt: message.createdAt,
        summary: text ? cut(text, 120) : null,
        reply: null,
        toolRuns: 0,
      });
    } else {
      if (message.content) answer.push(message.content);
      for (const group of message.toolCalls ?? []) runs += group.toolCalls?.length ?? 0;
    }
  }
  close();
  return entries;
}

/**
 * Index of the last entry whose element top is at most 80 px below the list's top. The tops grow
 * down the list, so a binary search asks for a handful of them: a long chat has thousands, and
 * each one is a layout query on every scroll.
 */
export function activeEntry(count: number, topOf: (index: number) => number, listTop: number) {
  let low = 0;
  let high = count - 1;
  let active = 0;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (topOf(mid) - listTop <= 80) {
      active = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return active;
}
