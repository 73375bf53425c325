import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../src/chat';
import { servePetChat, type PetAgent, type PetSession } from '../../src/pet/chat/mainSide';
import { petChatSnapshot, type PetChatSnapshot } from '../../src/pet/chat/snapshot';

describe('pet chat snapshot', () => {
  it('keeps the last 20 user and assistant messages only', () => {
    const messages: ChatMessage[] = [];
    for (let i = 0; i < 35; i++) {
      messages.push({ id: `m${i}`, role: i % 2 ? 'assistant' : 'user', content: `text ${i}` });
      if (i % 5 === 0) messages.push({ id: `t${i}`, role: 'tool', content: 'tool output' });
      if (i % 7 === 0) messages.push({ id: `s${i}`, role: 'system', content: 'system' });
    }
    const snapshot = petChatSnapshot({ messages, isLoading: true, plan: null });
    expect(snapshot.messages.map((m) => m.id)).toEqual(
      Array.from({ length: 20 }, (_, k) => `m${k + 15}`),
    );
    expect(snapshot).toMatchObject({ isLoading: true, plan: [] });
    expect('error' in snapshot).toBe(false);
  });

  it.each([
    ['a lone high surrogate at the end', 'ok \uD83D', 'ok \uFFFD'],
    ['a lone low surrogate', '\uDE00x', '\uFFFDx'],
    ['a reversed pair', '\uDE00\uD83D', '\uFFFD\uFFFD'],
    ['a proper pair', 'hi 😀', 'hi 😀'],
  ])('%s', (_, content, expected) => {
    const snapshot = petChatSnapshot({
      messages: [{ id: 'a', role: 'assistant', content }],
      isLoading: false,
    });
    expect(snapshot.messages[0].content).toBe(expected);
  });
});

// A small agent model with the operations the relay uses.
class FakeSession implements PetSession {
  messages: ChatMessage[] = [];
  isLoading = false;
  plan = [];
  sent: string[] = [];
  stops = 0;
  private listeners = new Set<(notice: { type: string }) => void>();
  constructor(public id: string) {}
  subscribe(listener: (notice: { type: string }) => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  change() {
    for (const l of [...this.listeners]) l({ type: 'update' });
  }
  get listenerCount() {
    return this.listeners.size;
  }
  async sendMessage(content: string) {
    this.sent.push(content);
  }
  async stop() {
    this.stops++;
  }
}

class FakeAgent implements PetAgent {
  sessions: FakeSession[] = [];
  current: string | null = null;
  created: string[] = [];
  async loadSessionsAsync() {}
  setDefaultCurrentSession() {
    if (!this.current && this.sessions.length) this.current = this.sessions[0].id;
  }
  getCurrentSession() {
    return this.sessions.find((s) => s.id === this.current) ?? null;
  }
  async createSession(title: string) {
    this.created.push(title);
    const session = new FakeSession(`new-${this.created.length}`);
    this.sessions.unshift(session);
    return session;
  }
  async setCurrentSession(id: string) {
    this.current = id;
  }
}

function relay(agent: FakeAgent | null) {
  const pushed: PetChatSnapshot[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const stop = servePetChat({
    loadAgents: async () => [],
    getCurrentAgent: () => agent,
    translate: (key) => `«${key}»`,
    push: async (snapshot) => {
      pushed.push(snapshot);
    },
    listen: (event, callback) => {
      handlers.set(event, callback);
      return () => handlers.delete(event);
    },
  });
  const request = async (event: string, payload?: unknown) => {
    handlers.get(event)!(payload);
    // Let the handler's awaits run.
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  return { pushed, request, stop, handlers };
}

describe('pet chat relay in the main window', () => {
  it('without an agent: a send answers the no-agent error, a status request an empty snapshot', async () => {
    const { pushed, request } = relay(null);
    await request('pet-chat-send', { content: 'hi' });
    await request('pet-status-subscribe', {});
    expect(pushed).toEqual([
      { messages: [], isLoading: false, plan: [], error: '«pet.chat.noAgent»' },
      { messages: [], isLoading: false, plan: [] },
    ]);
  });

  it('an agent without sessions: status creates nothing, a chat subscribe creates the pet session', async () => {
    const agent = new FakeAgent();
    const { pushed, request } = relay(agent);
    await request('pet-status-subscribe', {});
    expect(agent.created).toEqual([]);
    await request('pet-chat-subscribe');
    expect(agent.created).toEqual(['«pet.chat.defaultSessionTitle»']);
    expect(agent.current).toBe('new-1');
    expect(pushed).toHaveLength(2);
  });

  it('sends the trimmed text; while generating answers busy and sends nothing', async () => {
    const agent = new FakeAgent();
    const session = new FakeSession('s1');
    agent.sessions.push(session);
    const { pushed, request } = relay(agent);
    await request('pet-chat-send', { content: '   ' });
    expect(pushed).toEqual([]);
    await request('pet-chat-send', { content: '  hello  ' });
    expect(session.sent).toEqual(['hello']);
    session.isLoading = true;
    await request('pet-chat-send', { content: 'again' });
    expect(session.sent).toEqual(['hello']);
    expect(pushed.at(-1)).toMatchObject({ isLoading: true, error: '«pet.chat.busy»' });
    await request('pet-chat-stop', {});
    expect(session.stops).toBe(1);
  });

  it('a session watched, left and watched again pushes one snapshot per change', async () => {
    const agent = new FakeAgent();
    const a = new FakeSession('a');
    const b = new FakeSession('b');
    agent.sessions.push(a, b);
    agent.current = 'a';
    const { pushed, request, stop } = relay(agent);
    await request('pet-chat-subscribe');
    agent.current = 'b';
    await request('pet-chat-subscribe');
    agent.current = 'a';
    await request('pet-chat-subscribe');
    await request('pet-chat-subscribe');
    expect([a.listenerCount, b.listenerCount]).toEqual([1, 0]);
    const before = pushed.length;
    a.change();
    b.change();
    expect(pushed.length - before).toBe(1);
    stop();
    expect(a.listenerCount).toBe(0);
  });

  it('a session loaded again as a new object (signed out and in) is the one watched', async () => {
    const agent = new FakeAgent();
    const old = new FakeSession('s1');
    agent.sessions.push(old);
    const { pushed, request } = relay(agent);
    await request('pet-chat-subscribe');
    const again = new FakeSession('s1');
    agent.sessions = [again];
    await request('pet-chat-send', { content: 'hi' });
    expect(again.sent).toEqual(['hi']);
    expect([old.listenerCount, again.listenerCount]).toEqual([0, 1]);
    const before = pushed.length;
    again.change();
    expect(pushed.length - before).toBe(1);
  });

  it('a subscribe and a send at once on an agent without sessions make one session', async () => {
    const agent = new FakeAgent();
    const { handlers } = relay(agent);
    handlers.get('pet-chat-subscribe')!(undefined);
    handlers.get('pet-chat-send')!({ content: 'hi' });
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(agent.created).toHaveLength(1);
    expect(agent.sessions[0].sent).toEqual(['hi']);
    expect(agent.sessions[0].listenerCount).toBe(1);
  });
});
