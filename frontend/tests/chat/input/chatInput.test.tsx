import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { ThemeProvider } from 'styled-components';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ChatInput, getDraft, setDraft } from '../../../src/chat/input';
import { clearDrafts } from '../../../src/chat/input/draftStore';
import { Session } from '../../../src/chat/model/Session';
import type { ChatMessage } from '../../../src/chat/model/types';
import i18n from '../../../src/i18n';
import { lightTheme } from '../../../src/theme/palettes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(() => i18n.changeLanguage('zh-CN'));

let root: Root;
let host: HTMLElement;
let onSend: ReturnType<typeof vi.fn>;
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  onSend = vi.fn(() => Promise.resolve());
});
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
  clearDrafts();
});

const session = (id: string, messages: ChatMessage[] = []) => {
  const s = new Session({ id, agentId: 'a' }, 'a');
  s.setMessages(messages);
  return s;
};

function render(s: Session) {
  act(() =>
    root.render(
      <ThemeProvider theme={lightTheme}>
        <ChatInput session={s} variant="page" onSend={onSend} />
      </ThemeProvider>,
    ),
  );
}

const box = () => host.querySelector('textarea')!;
const mainButton = () => host.querySelector<HTMLButtonElement>('[data-testid="main-button"]')!;

function type(text: string) {
  const el = box();
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function key(init: KeyboardEventInit & { keyCode?: number }) {
  act(() => {
    const event = new KeyboardEvent('keydown', {
      key: 'Enter',
      bubbles: true,
      cancelable: true,
      ...init,
    });
    if (init.keyCode !== undefined)
      Object.defineProperty(event, 'keyCode', { value: init.keyCode });
    box().dispatchEvent(event);
  });
}

describe('the input box', () => {
  it('Enter sends the trimmed text and clears the box; Shift+Enter does not send', () => {
    render(session('s1'));
    type('  hello  ');
    key({ shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    key({});
    expect(onSend).toHaveBeenCalledWith('hello', []);
    expect(box().value).toBe('');
    expect(getDraft('s1').text).toBe('');
  });

  it('ignores Enter while an input method composes (key code 229 or a running composition)', () => {
    render(session('s1'));
    type('ni');
    key({ keyCode: 229 });
    act(() => box().dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true })));
    type('你');
    key({});
    // During composition the draft keeps the text from before it.
    expect(getDraft('s1').text).toBe('ni');
    act(() => box().dispatchEvent(new CompositionEvent('compositionend', { bubbles: true })));
    expect(getDraft('s1').text).toBe('你');
    expect(onSend).not.toHaveBeenCalled();
  });

  it('Ctrl+Enter puts a line break at the caret, replacing the selection', () => {
    render(session('s1'));
    type('abXXcd');
    box().setSelectionRange(2, 4);
    key({ ctrlKey: true });
    expect(box().value).toBe('ab\ncd');
    expect(onSend).not.toHaveBeenCalled();
  });

  it.each([
    [
      'after a failed turn runs continue',
      [{ id: 'm', role: 'assistant', content: '', status: 'error' }],
      1,
    ],
    [
      'after a good turn does nothing',
      [{ id: 'm', role: 'assistant', content: 'ok', status: 'completed' }],
      0,
    ],
    ['in a new session does nothing', [], 0],
  ])('Enter in an empty box %s', (_, messages, calls) => {
    render(session('s1', messages as ChatMessage[]));
    key({});
    expect(onSend).toHaveBeenCalledTimes(calls);
    if (calls) expect(onSend).toHaveBeenCalledWith('继续', []);
  });

  it('keeps each session its own draft across switches', () => {
    const a = session('A');
    const b = session('B');
    render(a);
    type('for A');
    render(b);
    expect(box().value).toBe('');
    type('for B');
    render(a);
    expect(box().value).toBe('for A');
    render(b);
    expect(box().value).toBe('for B');
  });

  it('shows a draft put back with its error until the user edits it', () => {
    render(session('s1'));
    act(() => setDraft('s1', { text: 'again', attachments: [] }, '请求失败'));
    expect(box().value).toBe('again');
    expect(host.querySelector('[role="alert"]')?.textContent).toBe('请求失败');
    type('again!');
    expect(host.querySelector('[role="alert"]')).toBeNull();
  });

  it('the main button turns from stop to send when text is typed during a turn', () => {
    const s = session('s1');
    s.isLoading = true;
    render(s);
    expect(mainButton().dataset.kind).toBe('stop');
    type('next');
    expect(mainButton().dataset.kind).toBe('send');
    act(() => mainButton().click());
    expect(onSend).toHaveBeenCalledWith('next', []);
  });
});
