// The pet window's half of the chat relay: requests go to every window (the main window acts)
// and snapshots come back addressed to the pet.
import { createLogger } from '../../logging';
import { bridge, listenPayload } from '../../platform';
import {
  PET_CHAT_SEND,
  PET_CHAT_STOP,
  PET_CHAT_SUBSCRIBE,
  PET_CHAT_UPDATE,
  PET_STATUS_SUBSCRIBE,
  type PetChatSnapshot,
} from './snapshot';

const log = createLogger('petChat');

function emit(event: string, payload?: unknown): Promise<void> {
  const b = bridge();
  if (!b) return Promise.reject(new Error('[platform] the desktop page bridge is missing'));
  return b.event.emit(event, payload).then(() => undefined);
}

/** Rejects when the request could not be sent; the caller reports it. */
export function sendPetChat(content: string): Promise<void> {
  return emit(PET_CHAT_SEND, { content });
}

export function stopPetChat(): Promise<void> {
  return emit(PET_CHAT_STOP, {});
}

export async function subscribePetChat(): Promise<void> {
  try {
    await emit(PET_CHAT_SUBSCRIBE);
  } catch (e) {
    log.error('订阅桌宠聊天快照失败:', e);
  }
}

export async function subscribePetStatus(): Promise<void> {
  try {
    await emit(PET_STATUS_SUBSCRIBE, {});
  } catch (e) {
    log.error('订阅桌宠状态快照失败:', e);
  }
}

export function onPetChatUpdate(callback: (snapshot: PetChatSnapshot) => void): () => void {
  return listenPayload<PetChatSnapshot>(PET_CHAT_UPDATE, callback);
}
