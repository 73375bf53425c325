import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { MessageRow } from '../../src/chat/messages/MessageRow';
import { SessionScrollStateStore } from '../../src/chat/messages/scrollState';
import { useExpansionState } from '../../src/chat/messages/expansion';
import type { ChatMessage } from '../../src/chat/model/types';
import i18n from '../../src/i18n';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

/** A row with the expansion sets a page would keep. */
function Page({ message, generating }: { message: ChatMessage; generating: boolean }) {
  const expansion = useExpansionState();
  return (
    <MessageRow
      message={message}
      generating={generating}
      sessionGenerating={generating}
      live={generating}
      isLast
      customMode
      reasoningDone={[]}
      expansion={expansion}
    />
  );
}

const exec = (id: string, status: string, output?: unknown) => ({
  id,
  toolName: 'file',
  actionName: 'read',
  status,
  input: { path: `/src/${id}.ts` },
  startedAt: 1,
  finishedAt: 2,
  output,
});

function render(message: ChatMessage, generating: boolean) {
  act(() => root!.render(<Page message={message} generating={generating} />));
}

describe('MessageRow', () => {
  it('opens a tool module without text, and keeps it closed once the user closed it', async () => {
    await i18n.changeLanguage('en-US');
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    const base: ChatMessage = {
      id: 'm1',
      role: 'assistant',
      content: '',
      toolCalls: [{ id: 'g1', toolCalls: [exec('a', 'pending')] }],
    };
    render(base, true);
    expect(host.querySelector('.tool-module')?.textContent).toContain('1 Tool Calls');
    expect(host.querySelector('.tool-card')?.textContent).toContain('Read File');
    expect(host.querySelector('.tool-card')?.textContent).toContain('path: /src/a.ts');
    act(() => (host.querySelector('.tool-module > button') as HTMLElement).click());
    expect(host.querySelector('.tool-card')).toBeNull();
    const more: ChatMessage = {
      ...base,
      content: 'Done',
      toolCalls: [
        { id: 'g1', toolCalls: [exec('a', 'success', { diff: '--- a\n+++ b\n-x\n+y' })] },
        { id: 'g2', toolCalls: [exec('b', 'pending')] },
      ],
    };
    render(more, true);
    expect(host.querySelector('.tool-card')).toBeNull();
    expect(host.querySelector('.tool-module')?.textContent).toContain('2 Tool Calls');
    // A finished message with text starts closed; opening it shows the result mark and the diff.
    render({ ...more, id: 'm2' }, false);
    expect(host.querySelector('.tool-card')).toBeNull();
    act(() => (host.querySelector('.tool-module > button') as HTMLElement).click());
    expect(host.querySelector('.tool-card')?.textContent).toContain('✓');
    expect(host.querySelectorAll('.diff-view')).toHaveLength(1);
    expect(host.textContent).toContain('Copy');
    expect(host.textContent).toContain('Like');
  });

  it('shows a user bubble with its attachments and the mid-turn badge', async () => {
    await i18n.changeLanguage('zh-CN');
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    render(
      {
        id: 'u1',
        role: 'user',
        content: 'hello **there**',
        midTurn: true,
        attachments: ['data:image/png;base64,AAAA', 'https://h.test/files/report.pdf'],
      },
      false,
    );
    expect(host.querySelector('.user-bubble strong')?.textContent).toBe('there');
    expect(host.querySelectorAll('.user-bubble img')).toHaveLength(1);
    expect(host.querySelector('.attachments button')?.textContent).toContain('report.pdf');
    expect(host.textContent).toContain('已插入对话 · 即将生效');
  });
});

it('refuses leaving the bottom while a programmatic scroll is protected', () => {
  const store = new SessionScrollStateStore();
  expect(store.get('s').isUserAtBottom).toBe(true);
  store.setProgrammaticScrollUntil('s', 1000);
  expect(store.markIsAtBottom('s', false, 999)).toBe(false);
  expect(store.get('s').isUserAtBottom).toBe(true);
  expect(store.markIsAtBottom('s', false, 1000)).toBe(true);
  expect(store.get('s').isUserAtBottom).toBe(false);
  store.setProgrammaticScrollUntil('s', 5000);
  store.endProtection('s');
  expect(store.markIsAtBottom('s', true, 0)).toBe(true);
  expect(store.markIsAtBottom('s', false, 0)).toBe(true);
});
