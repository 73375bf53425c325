// How much of a long chat re-renders: only the rows whose message changed, whatever the page does.
import { act, useLayoutEffect, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, expect, it, vi } from 'vitest';
import { MessageList } from '../../src/chat/messages/MessageList';
import { useExpansionState } from '../../src/chat/messages/expansion';
import { Session } from '../../src/chat/model/Session';
import type { ChatMessage } from '../../src/chat/model/types';
import i18n from '../../src/i18n';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Each row renders its text through this: one call per row render. A text holding "BOOM" fails.
const rendered: string[] = [];
vi.mock('../../src/chat/markdown/Markdown', () => ({
  Markdown: ({ text }: { text: string }) => {
    rendered.push(text);
    if (text.includes('BOOM')) throw new RangeError('Maximum call stack size exceeded');
    return <p>{text}</p>;
  },
}));

// Called once for each render of the list itself.
let listRenders = 0;
vi.mock('../../src/chat/messages/MessageNavigator', () => ({
  MessageNavigator: () => {
    listRenders += 1;
    return null;
  },
}));

let root: Root;
beforeAll(() => {
  // The list keeps itself at the bottom with scrollTo, which jsdom leaves out.
  HTMLElement.prototype.scrollTo ??= () => {};
  return i18n.changeLanguage('en-US');
});
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

const messages = (from: number, to: number): ChatMessage[] =>
  Array.from({ length: to - from }, (_, k) => ({
    id: `m${from + k}`,
    role: (from + k) % 2 ? 'assistant' : 'user',
    content: `text ${from + k}`,
  }));

let rerenderPage: () => void = () => {};

/** Changes the session and lets the list take the update, which it does once per frame. */
async function update(change: () => void) {
  await act(async () => {
    change();
    await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

/** A page that passes new callbacks on every render, as pages do. */
function Page({ session, onRetry }: { session: Session; onRetry: (m: ChatMessage) => void }) {
  const [, setTick] = useState(0);
  rerenderPage = () => setTick((n) => n + 1);
  const expansion = useExpansionState();
  return (
    <MessageList
      session={session}
      agentName="Agent"
      generatingMessageId={null}
      expansion={expansion}
      onRetry={(m) => onRetry(m)}
      onBranch={() => {}}
      onFeedback={() => {}}
    />
  );
}

/** A session holding `list`, kept whole (the list trims a session it keeps at the bottom to its
 * last page a few frames after an update; the counts here are about rendering). */
function sessionOf(list: ChatMessage[]): Session {
  const session = new Session({ id: 's1', agentId: 'a1' }, 'a1');
  session.trimMessagesToLastPage = () => {};
  session.setMessages(list);
  return session;
}

/** Renders `ui` into a fresh host; the host is returned for queries. */
function mount(ui: React.ReactElement): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(ui));
  return host;
}

it('re-renders only the rows whose message changed, and calls the page’s latest callback', async () => {
  const session = sessionOf(messages(100, 150));
  const retried: string[] = [];
  const host = mount(<Page session={session} onRetry={(m) => retried.push(`first ${m.id}`)} />);
  expect(rendered).toHaveLength(50);

  rendered.length = 0;
  act(() => rerenderPage());
  expect(rendered).toEqual([]);

  // An older page goes in above.
  await update(() => session.setMessages([...messages(90, 100), ...session.messages]));
  expect(rendered).toEqual(messages(90, 100).map((m) => m.content));

  // One message changes.
  rendered.length = 0;
  const next = session.messages.slice();
  next[20] = { ...next[20], content: 'changed' };
  await update(() => session.setMessages(next));
  expect(rendered).toEqual(['changed']);

  // New callbacks from the page reach the rows without re-rendering them.
  rendered.length = 0;
  act(() =>
    root.render(<Page session={session} onRetry={(m) => retried.push(`second ${m.id}`)} />),
  );
  expect(rendered).toEqual([]);
  const retry = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Retry');
  act(() => retry!.click());
  expect(retried).toEqual(['second m149']);
});

it('renders, for the chunks of a frame, the list once and only the streaming row; a page render leaves the list alone', async () => {
  const session = sessionOf(messages(0, 200));
  const onRetry = () => {};
  // As the chat page passes them: the same values and functions while a turn streams.
  function StablePage() {
    const [, setTick] = useState(0);
    rerenderPage = () => setTick((n) => n + 1);
    const expansion = useExpansionState();
    return (
      <MessageList
        session={session}
        agentName="Agent"
        generatingMessageId="m199"
        expansion={expansion}
        onRetry={onRetry}
      />
    );
  }
  mount(<StablePage />);
  rendered.length = 0;
  listRenders = 0;

  act(() => rerenderPage());
  expect(listRenders).toBe(0);

  await update(() => {
    for (const chunk of ['a', 'ab', 'abc']) {
      const next = session.messages.slice();
      next[199] = { ...next[199], content: chunk };
      session.setMessages(next);
    }
  });
  expect(listRenders).toBe(1);
  expect(rendered).toEqual(['abc']);
});

/** The browser's intersection observer, which jsdom lacks, told by the test what is in sight. */
function fakeIntersections() {
  const observers: { callback: IntersectionObserverCallback; targets: Element[] }[] = [];
  class FakeObserver {
    private readonly entry: { callback: IntersectionObserverCallback; targets: Element[] };
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, targets: [] };
      observers.push(this.entry);
    }
    observe(target: Element) {
      this.entry.targets.push(target);
    }
    disconnect() {
      observers.splice(observers.indexOf(this.entry), 1);
    }
  }
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  return {
    observed: () => observers.flatMap((o) => o.targets),
    show(isIntersecting: boolean) {
      act(() => {
        for (const { callback, targets } of [...observers])
          callback(
            targets.map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry),
            {} as IntersectionObserver,
          );
      });
    },
  };
}

it('holds a reply written out of sight until it comes near the screen, and draws the turn’s end at once', async () => {
  const sight = fakeIntersections();
  const session = sessionOf(messages(0, 200));
  let endTurn = () => {};
  function StreamingPage() {
    const [generating, setGenerating] = useState<string | null>('m199');
    endTurn = () => setGenerating(null);
    const expansion = useExpansionState();
    return (
      <MessageList
        session={session}
        agentName="Agent"
        generatingMessageId={generating}
        expansion={expansion}
      />
    );
  }
  // A chunk as the stream writes it: into the message, told as a write.
  const write = (content: string) =>
    update(() => {
      const next = session.messages.slice();
      next[199] = { ...next[199], content };
      session.messages = next;
      session.triggerUpdate(true);
    });
  const shownText = () => host.querySelector('#message-m199')?.textContent ?? '';
  const host = mount(<StreamingPage />);
  expect(sight.observed().map((el) => el.querySelector('.message-row')?.id)).toEqual([
    'message-m199',
  ]);

  sight.show(false);
  rendered.length = 0;
  listRenders = 0;
  await write('a');
  await write('ab');
  expect(listRenders).toBe(0);
  expect(rendered).toEqual([]);
  expect(shownText()).toContain('text 199');

  // Any other notice of the session renders the list, and the reply still waits.
  await update(() => session.triggerUpdate());
  expect(listRenders).toBe(1);
  expect(rendered).toEqual([]);

  sight.show(true);
  expect(rendered).toEqual(['ab']);
  expect(shownText()).toContain('ab');
  await write('abc');
  expect(rendered).toEqual(['ab', 'abc']);

  sight.show(false);
  await write('abcd');
  act(() => endTurn());
  expect(rendered).toEqual(['ab', 'abc', 'abcd']);
  expect(sight.observed()).toEqual([]);
  vi.unstubAllGlobals();
});

it('shows a new session’s welcome when its empty first page came before the list listened', async () => {
  // The gateway's answer lands between the list's render and its listener (a local gateway
  // answers that fast in the desktop program): the layout effect below plays that answer.
  const session = new Session({ id: 's9', agentId: 'a1' }, 'a1');
  session.isLoadingMessage = true;
  function AnswerAtOnce() {
    useLayoutEffect(() => {
      session.hasLoadedMessages = true;
      session.isLoadingMessage = false;
      session.triggerUpdate();
    }, []);
    return null;
  }
  const host = mount(
    <>
      <Page session={session} onRetry={() => {}} />
      <AnswerAtOnce />
    </>,
  );
  await update(() => {});
  expect(host.querySelector('.loading-first')).toBeNull();
  expect(host.querySelector('.welcome')?.textContent).toContain('Agent');
});

it('a row that cannot be drawn shows its text in its place; the others draw, and a new text draws it again', async () => {
  const list = messages(0, 6);
  list[3] = { ...list[3], content: 'nested BOOM\n\ntext' };
  const session = sessionOf(list);
  const host = mount(<Page session={session} onRetry={() => {}} />);
  const failed = host.querySelectorAll('[data-testid="render-failure"]');
  expect(failed).toHaveLength(1);
  expect(failed[0].closest('#message-m3')).not.toBeNull();
  expect(failed[0].textContent).toContain('This message could not be shown; its text follows');
  expect(failed[0].textContent).toContain('Maximum call stack size exceeded');
  expect(failed[0].querySelector('pre')?.textContent).toBe('nested BOOM\n\ntext');
  for (const id of ['m0', 'm1', 'm2', 'm4', 'm5'])
    expect(host.querySelector(`#message-${id}`)?.textContent).toContain(`text ${id.slice(1)}`);

  const next = session.messages.slice();
  next[3] = { ...next[3], content: 'text 3 again' };
  await update(() => session.setMessages(next));
  expect(host.querySelector('[data-testid="render-failure"]')).toBeNull();
  expect(host.querySelector('#message-m3')?.textContent).toContain('text 3 again');
});
