// Where the chat model meets the app: the outside-link guard and the layout ask it whether a turn
// runs, "data_changed" reloads it, the gateway's session pushes change it, approvals are bound to
// the window's queue (main window only), ended turns raise desktop notifications whose answers
// reach it, and signing out forgets every agent, session, draft and pending approval.
import { useEffect, useLayoutEffect } from 'react';
import { useTranslation } from 'react-i18next';
import {
  agentManager,
  approvalQueue,
  bindApprovalHooks,
  clearDrafts,
  listenNotificationApprovals,
  listenNotificationReplies,
  reloadModelForDataChanged,
  setSessionSwitchHandler,
  subscribeSessionPushes,
  watchSessionEnds,
} from '../chat';
import type { WsListener, WsMessage } from '../gateway';
import { publishSessionSwitch } from '../screens/chat/sessionSwitchBus';
import { showConfirm } from '../ui/confirm';
import { showToast } from '../ui/toast';
import { playNotificationSound } from './chime';
import { registerDataReload, setGeneratingProbe } from './extensionPoints';
import { setGeneratingCheck } from './externalLinkGuard';
import { onSignOut } from '../app-context/signOut';

const anyGenerating = () => agentManager.isAnySessionGenerating();

/** Installs the page-wide links once; answers the function that removes them. */
export function installChatWiring(): () => void {
  setGeneratingCheck(anyGenerating);
  setGeneratingProbe(anyGenerating);
  const offReloads = ['agent', 'session', 'message'].map((resource) =>
    registerDataReload(resource, () => reloadModelForDataChanged(agentManager, resource)),
  );
  setSessionSwitchHandler(publishSessionSwitch);
  const offSignOut = onSignOut(() => {
    agentManager.clearAll();
    approvalQueue.clear();
    clearDrafts();
  });
  return () => {
    offSignOut();
    setSessionSwitchHandler(null);
    offReloads.forEach((off) => off());
    setGeneratingCheck(() => false);
    setGeneratingProbe(() => false);
  };
}

export interface ChatModelWiring {
  mainWindow: boolean;
  subscribe: (type: string, listener: WsListener) => () => void;
  send: (message: WsMessage) => boolean;
  /** The channel's reconnect notice: turns followed through the mirror read their state again. */
  onReconnect?: (listener: () => void) => () => void;
}

/**
 * The application context's share: pushes, approval hooks, the notification at the end of every
 * turn and the notification answers (the last two set up again when the language changes).
 */
export function useChatModelWiring({
  mainWindow,
  subscribe,
  send,
  onReconnect,
}: ChatModelWiring): void {
  const { i18n } = useTranslation();
  const language = i18n.language;
  // Subscribed before the channel connects (layout effects run first) and kept across reconnects.
  useLayoutEffect(
    () =>
      subscribeSessionPushes({
        manager: agentManager,
        subscribe,
        send,
        showToast,
        showConfirm: (request) => showConfirm(request),
        onReconnect,
      }),
    [subscribe, send, onReconnect],
  );
  useEffect(
    () =>
      mainWindow
        ? bindApprovalHooks(agentManager, approvalQueue, playNotificationSound)
        : undefined,
    [mainWindow],
  );
  // `language` only sets the listeners up afresh when it changes.
  useEffect(() => {
    const offEnds = watchSessionEnds(agentManager);
    const offReplies = listenNotificationReplies(agentManager);
    const offApprovals = listenNotificationApprovals(agentManager);
    return () => {
      offEnds();
      offReplies();
      offApprovals();
    };
  }, [language]);
}
