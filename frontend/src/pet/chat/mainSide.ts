// The main window's half of the chat relay. The pet has no gateway connection of its own: it
// asks here, and every answer is a snapshot of the user's current session pushed to the pet
// window, again on every change of the session it watches.
import { createLogger } from '../../logging';
import { bridge, isDesktop, listenPayload } from '../../platform';
import {
  EMPTY_SNAPSHOT,
  PET_CHAT_SEND,
  PET_CHAT_STOP,
  PET_CHAT_SUBSCRIBE,
  PET_STATUS_SUBSCRIBE,
  PET_CHAT_UPDATE,
  PET_WINDOW_LABEL,
  petChatSnapshot,
  type PetChatSnapshot,
  type SnapshotSource,
} from './snapshot';

const log = createLogger('petChat');

/** The session operations the relay uses. */
export interface PetSession extends SnapshotSource {
  id: string;
  subscribe(listener: (notice: { type: string }) => void): () => void;
  sendMessage(
    content: string,
    attachments: readonly never[],
    typingText: string,
    onError: (error: unknown) => void,
    chatMode: 'chat',
  ): Promise<void>;
  stop(): Promise<void>;
}

export interface PetAgent {
  loadSessionsAsync(): Promise<void>;
  setDefaultCurrentSession(): void;
  getCurrentSession(): PetSession | null;
  createSession(title: string): Promise<PetSession>;
  setCurrentSession(id: string): Promise<void>;
}

export interface PetChatHost {
  loadAgents(): Promise<unknown>;
  getCurrentAgent(): PetAgent | null;
  translate(key: string): string;
  /** Delivers a snapshot to the pet window. */
  push(snapshot: PetChatSnapshot): Promise<void>;
  listen(event: string, callback: (payload: unknown) => void): () => void;
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

/** Registers the four request handlers; answers the function that removes them again. */
export function servePetChat(host: PetChatHost): () => void {
  let watched: PetSession | null = null;
  let unwatch: (() => void) | null = null;
  let finding: Promise<PetSession | null> | null = null;

  const push = (session: SnapshotSource | null, error?: string) => {
    const snapshot = session ? petChatSnapshot(session, error) : { ...EMPTY_SNAPSHOT };
    if (!session && error) snapshot.error = error;
    host.push(snapshot).catch((e) => log.error('推送桌宠聊天更新失败:', e));
  };

  async function getCurrentPetSession(): Promise<PetSession | null> {
    await host.loadAgents();
    const agent = host.getCurrentAgent();
    if (!agent) return null;
    await agent.loadSessionsAsync();
    agent.setDefaultCurrentSession();
    return agent.getCurrentSession();
  }

  async function findOrCreatePetSession(): Promise<PetSession | null> {
    const current = await getCurrentPetSession();
    if (current) return current;
    const agent = host.getCurrentAgent();
    if (!agent) return null;
    const session = await agent.createSession(host.translate('pet.chat.defaultSessionTitle'));
    await agent.setCurrentSession(session.id);
    return session;
  }

  // Requests that arrive while the session is being found share the answer: a hover's
  // subscribe and a quick send would otherwise each create a session, and the reply would go
  // to the one that is not watched.
  function getOrCreatePetSession(): Promise<PetSession | null> {
    finding ??= findOrCreatePetSession().finally(() => {
      finding = null;
    });
    return finding;
  }

  // One listener at a time: the previous session's goes when another one is watched, so every
  // change of the watched session pushes exactly one snapshot. Sessions are told apart by
  // object, not id: after a sign-out and in again (or reloaded agents) the same id is a new
  // object, and the old one never changes again.
  function watch(session: PetSession): void {
    if (session === watched) return;
    unwatch?.();
    watched = session;
    unwatch = session.subscribe((notice) => {
      if (notice.type === 'update') push(session);
    });
  }

  const onSend = async (payload: unknown) => {
    try {
      const raw = (payload as { content?: unknown } | null)?.content;
      const text = (typeof raw === 'string' ? raw : '').trim();
      if (!text) return;
      const session = await getOrCreatePetSession();
      if (!session) {
        push(null, host.translate('pet.chat.noAgent'));
        return;
      }
      watch(session);
      if (session.isLoading) {
        push(session, host.translate('pet.chat.busy'));
        return;
      }
      push(session);
      await session.sendMessage(
        text,
        [],
        host.translate('chat.assistantTyping'),
        (error) => {
          const message = errorText(error);
          log.error('桌宠聊天发送失败:', message);
          push(session, message);
        },
        'chat',
      );
    } catch (e) {
      log.error('处理桌宠聊天请求失败:', e);
    }
  };

  const onSubscribe = async () => {
    try {
      const session = await getOrCreatePetSession();
      if (!session) return;
      watch(session);
      push(session);
    } catch (e) {
      log.error('推送桌宠聊天快照失败:', e);
    }
  };

  const onStatus = async () => {
    try {
      const session = await getCurrentPetSession();
      if (!session) {
        push(null);
        return;
      }
      watch(session);
      push(session);
    } catch (e) {
      log.error('推送桌宠状态快照失败:', e);
    }
  };

  const onStop = async () => {
    try {
      const session = await getOrCreatePetSession();
      if (!session) return;
      await session.stop();
      push(session);
    } catch (e) {
      log.error('停止桌宠聊天生成失败:', e);
    }
  };

  const offs = [
    host.listen(PET_CHAT_SEND, (p) => void onSend(p)),
    host.listen(PET_CHAT_STOP, () => void onStop()),
    host.listen(PET_CHAT_SUBSCRIBE, () => void onSubscribe()),
    host.listen(PET_STATUS_SUBSCRIBE, () => void onStatus()),
  ];
  return () => {
    for (const off of offs) off();
    unwatch?.();
    unwatch = null;
    watched = null;
  };
}

function windowLabel(): string | null {
  try {
    return bridge()?.window.label ?? null;
  } catch {
    return null;
  }
}

/**
 * Starts the relay in the desktop program's main window (and nowhere else); answers the
 * function that stops it.
 */
export function startPetChatBridge(
  manager: { loadAgents(): Promise<unknown>; getCurrentAgent(): unknown },
  translate: (key: string) => string,
): () => void {
  if (!isDesktop || windowLabel() !== 'main') return () => {};
  return servePetChat({
    loadAgents: () => manager.loadAgents(),
    getCurrentAgent: () => manager.getCurrentAgent() as PetAgent | null,
    translate,
    push: async (snapshot) => {
      const b = bridge();
      if (!b) throw new Error('[platform] the desktop page bridge is missing');
      await b.event.emitTo(PET_WINDOW_LABEL, PET_CHAT_UPDATE, snapshot);
    },
    listen: (event, callback) => listenPayload(event, callback),
  });
}
