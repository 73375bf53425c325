// What the chat screen does with a failed send before its own retry rules: a billing refusal
// becomes a short error toast, and a session in system mode that cannot go on (credits used up,
// the service rate-limited, no system models) gets one prompt per chat screen with a way out.
import { showConfirm } from '../../../ui/confirm';
import { showToast } from '../../../ui/toast';
import type { Session } from '../../../chat';
import { createLogger } from '../../../logging';
import {
  billingMessageKey,
  classifySystemBusy,
  extractBillingCode,
  type SystemBusyReason,
} from './errors';

const log = createLogger('SystemBusy');

type Translate = (key: string) => string;

export interface SystemBusyDeps {
  t: Translate;
  /** The user's own models as the chat screen holds them now. */
  userModels: () => readonly { id: string }[];
  shownSession: () => Session | null;
  openPurchase: () => void;
  navigate: (path: string) => void;
}

/**
 * The prompt of one chat screen: answers whether the reason was handled. It is shown at most
 * once; later reasons are reported handled without showing anything.
 */
export function createSystemBusyPrompt(
  deps: SystemBusyDeps,
): (reason: SystemBusyReason | null) => boolean {
  let shown = false;
  return (reason) => {
    if (!reason) return false;
    if (shown) return true;
    shown = true;
    const { t } = deps;
    if (reason === 'quota_exceeded') {
      void showConfirm({
        title: t('models.quotaExhaustedTitle'),
        message: t('models.quotaExhaustedMessage'),
        type: 'warning',
        confirmText: t('models.quotaExhaustedConfirm'),
        cancelText: t('models.systemBusyCancel'),
      }).then((yes) => yes && deps.openPurchase());
      return true;
    }
    const ownModels = deps.userModels().length > 0;
    const text = t(
      reason === 'empty_models' ? 'models.systemBusyEmptyModels' : 'models.systemBusyRateLimited',
    );
    void showConfirm({
      title: t('models.systemBusyTitle'),
      message: ownModels ? `${text}\n\n${t('models.systemBusySwitchHint')}` : text,
      type: 'warning',
      confirmText: t(ownModels ? 'models.systemBusySwitchConfirm' : 'models.systemBusyConfirm'),
      cancelText: t('models.systemBusyCancel'),
    }).then((yes) => {
      if (!yes) return;
      const first = deps.userModels()[0];
      const session = deps.shownSession();
      if (!ownModels || !first || !session) {
        deps.navigate('/model');
        return;
      }
      session
        .updateModeAndModelAsync(false, first.id)
        .then(() => showToast(t('models.systemBusySwitchDone'), 'success'))
        .catch((error) => log.error('切换到自定义模式失败:', error));
    });
    return true;
  };
}

export interface SendErrorDeps {
  t: Translate;
  /** Whether the session the chat screen shows is in system mode. */
  shownInSystemMode: () => boolean;
  scheduleQuotaRefresh: () => void;
  prompt: (reason: SystemBusyReason | null) => boolean;
}

function endGenerating(session: Session): void {
  session.isLoading = false;
  session.triggerUpdate();
}

/**
 * The first two rules of a failed send: answers true when the error was handled here, false
 * when the chat screen's own rules go on with it. `error` is the error as the gateway sent it
 * (an object keeps its billing fields), else its text.
 */
export function handleSendError(error: unknown, session: Session, deps: SendErrorDeps): boolean {
  const systemMode = deps.shownInSystemMode();
  const code = extractBillingCode(error);
  if (code) {
    endGenerating(session);
    showToast(deps.t(billingMessageKey(code)), 'error', 3000);
    if (systemMode) deps.scheduleQuotaRefresh();
    return true;
  }
  const reason = classifySystemBusy(systemMode, { error });
  if (reason && deps.prompt(reason)) {
    endGenerating(session);
    return true;
  }
  return false;
}
