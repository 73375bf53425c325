// The page-wide toast and the confirmation dialog, mounted as the app mounts them.
import { act, createElement, Fragment } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../../src/i18n';
import { ToastHost } from '../../src/ui/ToastHost';
import { ConfirmDialog } from '../../src/ui/ConfirmDialog';
import { showToast } from '../../src/ui/toast';
import { showConfirm } from '../../src/ui/confirm';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLDivElement;

async function mount(...hosts: Array<() => ReturnType<typeof createElement>>) {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  await act(async () => root.render(createElement(Fragment, null, ...hosts.map((h) => h()))));
}

afterEach(async () => {
  await act(async () => root?.unmount());
  container?.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const toastText = () => document.querySelector('[data-testid="toast"]')?.textContent ?? null;
const toastClass = () => document.querySelector('[data-testid="toast"]')?.className ?? null;

describe('toast', () => {
  beforeEach(() => vi.useFakeTimers());

  it('a second toast replaces the first and is shown for its own full duration', async () => {
    await mount(() => createElement(ToastHost, { key: 't' }));
    act(() => showToast('first', 'success', 2000));
    expect(toastClass()).toBe('toast toast-success');
    act(() => vi.advanceTimersByTime(1500));
    act(() => showToast('second', 'error', 2000));
    expect(toastText()).toBe('second');
    expect(toastClass()).toBe('toast toast-error');
    act(() => vi.advanceTimersByTime(1999));
    expect(toastText()).toBe('second');
    act(() => vi.advanceTimersByTime(1));
    expect(toastText()).toBeNull();
  });

  it('defaults to info for 2000 ms; duration 0 stays until replaced', async () => {
    await mount(() => createElement(ToastHost, { key: 't' }));
    act(() => showToast('plain'));
    expect(toastClass()).toBe('toast toast-info');
    act(() => vi.advanceTimersByTime(2000));
    expect(toastText()).toBeNull();
    act(() => showToast('sticky', 'warning', 0));
    act(() => vi.advanceTimersByTime(60_000));
    expect(toastText()).toBe('sticky');
  });
});

describe('confirmation dialog', () => {
  const dialog = () => document.querySelector('.confirm-dialog');
  const press = (key: string) =>
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    });

  it.each([
    ['Enter', true],
    ['Escape', false],
  ])('%s answers %s', async (key, expected) => {
    await mount(() => createElement(ConfirmDialog, { key: 'c' }));
    let answer: Promise<boolean> = Promise.resolve(!expected);
    act(() => {
      answer = showConfirm({ title: 'T', message: 'M', type: 'danger' });
    });
    expect(dialog()?.textContent).toContain('M');
    expect(document.querySelector('.confirm-btn-danger')?.textContent).toBe(
      i18n.t('common.confirm'),
    );
    press(key);
    await expect(answer).resolves.toBe(expected);
    expect(dialog()).toBeNull();
  });

  it('buttons and the overlay answer; a second request answers the first one false', async () => {
    await mount(() => createElement(ConfirmDialog, { key: 'c' }));
    let first: Promise<boolean> = Promise.resolve(true);
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = showConfirm({ message: 'one', confirmText: 'Go', cancelText: 'Stay' });
    });
    act(() => {
      second = showConfirm({ message: 'two', confirmText: 'Go', cancelText: 'Stay' });
    });
    await expect(first).resolves.toBe(false);
    expect(dialog()?.textContent).toContain('two');
    const go = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Go')!;
    act(() => go.click());
    await expect(second).resolves.toBe(true);

    let third: Promise<boolean> = Promise.resolve(true);
    act(() => {
      third = showConfirm({ message: 'three' });
    });
    const overlay = document.querySelector('.confirm-overlay')!;
    act(() => {
      overlay.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    await expect(third).resolves.toBe(false);
  });

  it('without a mounted dialog: the error line and the page prompt decide', async () => {
    await mount();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const prompt = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await expect(showConfirm({ message: 'fallback' })).resolves.toBe(true);
    expect(prompt).toHaveBeenCalledWith('fallback');
    expect(JSON.stringify(error.mock.calls)).toContain('<ConfirmDialog /> 未挂载');
  });
});
