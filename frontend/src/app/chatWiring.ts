// Where the chat model meets the app: the outside-link guard and the layout ask it whether a turn
// runs, "data_changed" reloads it, the gateway's session pushes change it, approvals are bound to
// the window's queue (main window only), the desktop notification's answers reach it, and
// signing out forgets every agent, session, draft and pending approval.
import { useEffect, useLayoutEffect } from 'react';
import {
  agentManager,
  approvalQueue,
  bindApprovalHooks,
  listenNotificationApprovals,
  reloadModelForDataChanged,
  setSessionSwitchHandler,
  subscribeSessionPushes,
} from '../chat';
import { clearDrafts } from '../chat/input';
import type { WsListener, WsMessage } from '../gateway';
import { publishSessionSwitch } from '../screens/chat/sessionSwitchBus';
import { showConfirm } from '../ui/confirm';
import { showToast } from '../ui/toast';
import { playNotificationSound } from './chime';
import { registerDataReload, setGeneratingProbe } from './extensionPoints';
import { setGeneratingCheck } from './externalLinkGuard';
import { onSignOut } from './signOut';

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
}

/** The application context's share: pushes, approval hooks and notification answers. */
export function useChatModelWiring({ mainWindow, subscribe, send }: ChatModelWiring): void {
  // Subscribed before the channel connects (layout effects run first) and kept across reconnects.
  useLayoutEffect(
    () =>
      subscribeSessionPushes({
        manager: agentManager,
        subscribe,
        send,
        showToast,
        showConfirm: (request) => showConfirm(request),
      }),
    [subscribe, send],
  );
  useEffect(
    () =>
      mainWindow
        ? bindApprovalHooks(agentManager, approvalQueue, playNotificationSound)
        : undefined,
    [mainWindow],
  );
  useEffect(() => listenNotificationApprovals(agentManager), []);
}
