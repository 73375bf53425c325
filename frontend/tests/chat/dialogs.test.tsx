import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { MemoryDialog, NewAgentDialog, ReportDialog } from '../../src/chat/dialogs';
import { Session } from '../../src/chat/model/Session';
import type { ChatMessage } from '../../src/chat/model/types';
import i18n from '../../src/i18n';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
beforeAll(() => i18n.changeLanguage('zh-CN'));
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

function mount(element: React.ReactElement) {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(element));
}

const button = (text: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;

function type(element: HTMLTextAreaElement | HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = Object.getPrototypeOf(element) as object;
  Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(element, value);
  element.dispatchEvent(
    new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }),
  );
}

describe('chat dialogs', () => {
  it('report dialog starts afresh on every opening', async () => {
    const submit = vi.fn(async () => {});
    const message = { id: 'a1', role: 'assistant', content: 'x' } as ChatMessage;
    const view = (open: boolean) => (
      <ReportDialog
        open={open}
        message={message}
        onClose={() => act(() => root.render(view(false)))}
        onSubmit={submit}
      />
    );
    mount(view(true));
    act(() => type(document.querySelector('select')!, 'porn'));
    act(() => type(document.querySelector('textarea')!, '  too much  '));
    await act(async () => button('提交举报').click());
    expect(submit).toHaveBeenCalledWith({ reason: 'porn', note: 'too much' });
    expect(document.querySelector('.report-dialog')).toBeNull();
    act(() => root.render(view(true)));
    expect(document.querySelector('select')!.value).toBe('harmful');
    expect(document.querySelector('textarea')!.value).toBe('');
  });

  it('memory dialog stays open with the text after a failed save, and closes after a good one', async () => {
    const session = new Session({ id: 's1', agentId: 'a1', memory: 'old' }, 'a1');
    const save = vi
      .spyOn(session, 'updateMemoryAsync')
      .mockRejectedValueOnce(new Error('更新会话设置失败'))
      .mockResolvedValueOnce();
    const onClose = vi.fn();
    mount(<MemoryDialog session={session} visible onClose={onClose} />);
    expect(document.querySelector('textarea')!.value).toBe('old');
    act(() => type(document.querySelector('textarea')!, '  be brief  '));
    await act(async () => button('保存').click());
    expect(save).toHaveBeenLastCalledWith('be brief');
    expect(onClose).not.toHaveBeenCalled();
    expect(document.querySelector('textarea')!.value).toBe('  be brief  ');
    expect(button('保存').disabled).toBe(false);
    await act(async () => button('保存').click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('new agent dialog refuses an empty name and stays open when creating fails', async () => {
    const create = vi.fn(async () => false);
    const onClose = vi.fn();
    mount(<NewAgentDialog visible onClose={onClose} onCreate={create} />);
    expect(document.querySelector('.agent-avatar')!.textContent).toBe('+');
    await act(async () => button('创建').click());
    expect(create).not.toHaveBeenCalled();
    act(() => type(document.querySelector('input[name="name"]')!, '  Writer '));
    await act(async () => button('创建').click());
    expect(create).toHaveBeenCalledWith('Writer', '', '', '');
    expect(onClose).not.toHaveBeenCalled();
    expect(document.querySelector('.new-agent-dialog')).not.toBeNull();
  });
});
