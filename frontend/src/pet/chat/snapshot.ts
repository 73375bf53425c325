// What the pet window sees of a chat session: its last user and assistant messages as plain
// text, whether it is generating, its plan and an optional error text.
import type { ChatMessage, PlanStep } from '../../chat';

export const PET_CHAT_SEND = 'pet-chat-send';
export const PET_CHAT_STOP = 'pet-chat-stop';
export const PET_CHAT_SUBSCRIBE = 'pet-chat-subscribe';
export const PET_STATUS_SUBSCRIBE = 'pet-status-subscribe';
export const PET_CHAT_UPDATE = 'pet-chat-update';
export const PET_WINDOW_LABEL = 'pet';

/** The number of messages a snapshot carries. */
export const PET_SNAPSHOT_MESSAGES = 20;

export interface PetChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
}

export interface PetChatSnapshot {
  messages: PetChatMessage[];
  isLoading: boolean;
  plan: PlanStep[];
  error?: string;
}

/** The part of a session a snapshot is made from. */
export interface SnapshotSource {
  messages: readonly ChatMessage[];
  isLoading: boolean;
  plan?: PlanStep[] | null;
}

/**
 * Replaces every unpaired UTF-16 surrogate with U+FFFD, so that the text survives the JSON
 * round trip between the windows.
 */
export function toWellFormed(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) {
      const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text[i] + text[i + 1];
        i++;
      } else {
        out += '\uFFFD';
      }
    } else if (c >= 0xdc00 && c <= 0xdfff) {
      out += '\uFFFD';
    } else {
      out += text[i];
    }
  }
  return out;
}

export function petChatSnapshot(session: SnapshotSource, error?: string): PetChatSnapshot {
  const messages = session.messages
    .filter((m) => m.role === 'user' || m.role === 'assistant')
    .slice(-PET_SNAPSHOT_MESSAGES)
    .map((m) => ({
      id: String(m.id),
      role: m.role as 'user' | 'assistant',
      content: toWellFormed(typeof m.content === 'string' ? m.content : ''),
    }));
  const snapshot: PetChatSnapshot = {
    messages,
    isLoading: session.isLoading,
    plan: Array.isArray(session.plan) ? session.plan : [],
  };
  if (error) snapshot.error = error;
  return snapshot;
}

export const EMPTY_SNAPSHOT: PetChatSnapshot = { messages: [], isLoading: false, plan: [] };
