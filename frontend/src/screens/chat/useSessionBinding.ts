// The chat page follows its selected session: the id of the message being generated (asked for
// only when it moves), and what the end of a turn brings (the chime, the lists, the quota, the
// next queued message).
import { useEffect, useState, type MutableRefObject } from 'react';
import { useApp } from '../../app-context/appContext';
import {
  agentManager,
  frameBatch,
  runQueue,
  sendWithRecovery,
  type InputAttachment,
  type QuotaSnapshot,
  type Session,
} from '../../chat';
import { showToast } from '../../ui/toast';
import { handleCompletion } from './completionSlot';

const QUEUE_AFTER_FAILURE_MS = 300;

/** The page's send: the session's own chat mode and memory flag, with the recovery rules. */
function sendFromPage(
  session: Session,
  text: string,
  attachments: readonly InputAttachment[],
): Promise<boolean> {
  return sendWithRecovery(session, text, attachments, {
    chatMode: session.chatMode,
    enableMemory: session.memoryEnabled,
    showToast: (message) => showToast(message, 'error', 3000),
  });
}

export interface BindingDeps {
  selected: Session | null;
  selectedRef: MutableRefObject<Session | null>;
  refresh: () => void;
  refreshForStream: () => void;
  mergeSnapshot: (snapshot: QuotaSnapshot | null) => void;
  scheduleRefresh: () => void;
  loadQuota: () => void;
}

/** Answers the id of the message the selected session generates now, or null. */
export function useSessionBinding({
  selected,
  selectedRef,
  refresh,
  refreshForStream,
  mergeSnapshot,
  scheduleRefresh,
  loadQuota,
}: BindingDeps): string | null {
  const app = useApp();
  const [generatingId, setGeneratingId] = useState<string | null>(null);
  useEffect(() => {
    if (!selected) return;
    let shownId = selected.isLoading ? selected.currentStreamMessageId : null;
    setGeneratingId(shownId);
    // Nearly every notice of a turn leaves the streamed message's id as it was: a frame is asked
    // for only when it moved, or a long turn would wake the page for every chunk.
    const generating = frameBatch(() => setGeneratingId(shownId));
    const offUpdate = selected.subscribe((notice) => {
      if (notice.type !== 'update' || !selected.isCurrent) return;
      const id = selected.currentStreamMessageId;
      if (id !== shownId) {
        shownId = id;
        generating.request();
      }
      if (!notice.messageWrite) refreshForStream();
      if (selected.useSystemMode) scheduleRefresh();
    });
    handleCompletion(selected, (isError, snapshot) => {
      app.playNotificationSound();
      const agent = agentManager.findAgentOfSession(selected.id);
      if (!selected.isCurrent || selectedRef.current !== selected) {
        void Promise.all([
          agent?.reloadSessionsAsync(),
          agentManager.getCurrentAgent()?.reloadSessionsAsync(),
        ]).then(refresh);
        return;
      }
      mergeSnapshot(snapshot);
      if (selected.useSystemMode) loadQuota();
      void agent?.reloadSessionsAsync().then(refresh);
      setTimeout(
        () => void runQueue(selected, (text, items) => sendFromPage(selected, text, items)),
        isError ? QUEUE_AFTER_FAILURE_MS : 0,
      );
    });
    return () => {
      offUpdate();
      generating.cancel();
    };
  }, [
    selected,
    app,
    mergeSnapshot,
    scheduleRefresh,
    loadQuota,
    refreshForStream,
    refresh,
    selectedRef,
  ]);
  return generatingId;
}
