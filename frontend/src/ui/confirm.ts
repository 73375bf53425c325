// Asking the user: `showConfirm` answers through the window's mounted confirmation dialog, one
// request at a time. Without a mounted dialog it falls back to the page's own prompt.
import { createLogger } from '../logging';

const log = createLogger('ConfirmDialog');

export type ConfirmType = 'info' | 'warning' | 'danger';

export interface ConfirmOptions {
  title?: string;
  message: string;
  type?: ConfirmType;
  confirmText?: string;
  cancelText?: string;
}

export type ConfirmHost = (options: ConfirmOptions) => Promise<boolean>;

let host: ConfirmHost | null = null;

/** The mounted dialog registers itself; null with the leaving host unregisters only that one. */
export function setConfirmHost(next: ConfirmHost | null, leaving?: ConfirmHost): void {
  if (next === null && leaving && host !== leaving) return;
  host = next;
}

export function showConfirm(options: ConfirmOptions): Promise<boolean> {
  if (host) return host(options);
  log.error(
    '[ConfirmDialog] <ConfirmDialog /> 未挂载，showConfirm 已降级为 window.confirm；请在当前窗口的组件树里补挂 <ConfirmDialog />',
  );
  try {
    return Promise.resolve(window.confirm(options.message));
  } catch {
    return Promise.resolve(false);
  }
}
