// A chat client for the tests: its own AgentManager fed by a WebSocket to the fake gateway (the
// `ws` package as the page's socket, with a client id of its own), so one test can hold a sender
// and an observer of the same turn.
import { vi } from 'vitest';
import WebSocket from 'ws';
import type { WsListener, WsMessage } from '../../src/gateway/socket';
import { AgentManager } from '../../src/chat/model/AgentManager';
import { subscribeSessionPushes } from '../../src/chat/model/pushes';
import { setToken } from '../../src/gateway/tokens';
import type { Fake } from '../gateway/fake';

export class PageSocket {
  private readonly listeners = new Map<string, Set<WsListener>>();
  readonly received: WsMessage[] = [];
  private constructor(private readonly ws: WebSocket) {
    ws.on('message', (data) => {
      const message = JSON.parse(String(data)) as WsMessage;
      this.received.push(message);
      for (const listener of [...(this.listeners.get(message.type) ?? [])]) listener(message);
    });
  }

  static async open(baseUrl: string, token: string, clientId: string): Promise<PageSocket> {
    const url = `${baseUrl.replace(/^http/, 'ws')}/ws?clientId=${encodeURIComponent(clientId)}&token=${encodeURIComponent(token)}`;
    const ws = new WebSocket(url);
    const socket = new PageSocket(ws);
    await new Promise<void>((resolve, reject) => {
      ws.once('open', () => resolve());
      ws.once('error', reject);
    });
    return socket;
  }

  subscribe = (type: string, listener: WsListener): (() => void) => {
    let set = this.listeners.get(type);
    if (!set) this.listeners.set(type, (set = new Set()));
    set.add(listener);
    return () => set.delete(listener);
  };

  send = (message: WsMessage): boolean => {
    if (this.ws.readyState !== WebSocket.OPEN) return false;
    this.ws.send(JSON.stringify(message));
    return true;
  };

  close(): void {
    this.ws.terminate();
  }
}

export interface ChatClient {
  manager: AgentManager;
  socket: PageSocket | null;
  toasts: Array<{ message: string; type?: string }>;
  confirm: ReturnType<typeof vi.fn>;
  close(): void;
}

/** A manager, optionally with a socket whose pushes reach it. */
export async function chatClient(
  fake: Fake,
  token: string,
  options: { clientId?: string; socket?: boolean } = {},
): Promise<ChatClient> {
  const manager = new AgentManager();
  const toasts: ChatClient['toasts'] = [];
  const confirm = vi.fn(async () => true);
  let socket: PageSocket | null = null;
  let off = () => {};
  if (options.socket !== false) {
    socket = await PageSocket.open(fake.url, token, options.clientId ?? 'observer');
    off = subscribeSessionPushes({
      manager,
      subscribe: socket.subscribe,
      send: socket.send,
      showToast: (message, type) => toasts.push({ message, type }),
      showConfirm: confirm,
    });
  }
  return {
    manager,
    socket,
    toasts,
    confirm,
    close() {
      off();
      socket?.close();
    },
  };
}

/** Resets the fake with `seed` and signs in (a reset forgets the tokens it issued). */
export async function seedAndSignIn(fake: Fake, seed: Record<string, unknown> = {}) {
  await fake.reset({ seed });
  const tokens = await fake.issueToken(48 * 3600);
  setToken({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
  return tokens;
}

export async function wsReceived(
  fake: Fake,
): Promise<Array<{ clientId: string; message: WsMessage }>> {
  return (
    await fake.control<{ received: Array<{ clientId: string; message: WsMessage }> }>(
      'GET',
      '/__test/ws/received',
    )
  ).received;
}

export async function approvalResponses(fake: Fake) {
  return (await wsReceived(fake))
    .filter((r) => r.message.type === 'approval_response')
    .map((r) => r.message.payload as { token?: string; approved: boolean });
}

/** Two agents, the first current. */
export const TWO_AGENTS = [
  { id: 'a1', name: 'One', isCurrent: true },
  { id: 'a2', name: 'Two', isCurrent: false },
];
