// The chat page's session actions: create and delete sessions (a session's branches go with it),
// and the message list's retry, branch, feedback and report.
import type { MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { SetURLSearchParams } from 'react-router-dom';
import { agentManager, putBackDraft, type Agent, type ChatMessage, type Session } from '../../chat';
import { sessionsApi } from '../../gateway';
import { createLogger } from '../../logging';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { submitFeedback, type FeedbackValue } from './feedback';
import { succeeded } from './models';
import { retryMessage } from './retry';
import { collectDescendants } from './sessionTree';

const log = createLogger('ChatPage');

export interface SessionActionDeps {
  selectedRef: MutableRefObject<Session | null>;
  selectSession: (session: Session, agent: Agent) => void;
  clearSelection: () => void;
  refresh: () => void;
  setParams: SetURLSearchParams;
}

export function useSessionActions({
  selectedRef,
  selectSession,
  clearSelection,
  refresh,
  setParams,
}: SessionActionDeps) {
  const { t } = useTranslation();

  const createSession = async () => {
    const agent = agentManager.getCurrentAgent();
    if (!agent) return;
    try {
      const session = await agent.createSession(t('chat.newSessionTitle'));
      await agent.setCurrentSession(session.id);
      selectSession(session, agent);
    } catch (error) {
      log.error('创建会话失败:', error);
    }
  };

  const deleteSession = async (session: Session) => {
    const agent = agentManager.findAgentOfSession(session.id);
    if (!agent) return;
    const descendants = collectDescendants(agent.sessions ?? [], session.id);
    const generating = [session, ...descendants].filter((s) => s.isLoading).length;
    let message = t('chat.confirmDeleteSession');
    if (descendants.length > 0)
      message += ` ${t('chat.deleteCascadeChildren', { count: descendants.length })}`;
    if (generating > 0) message += ` ${t('chat.deleteCascadeGenerating', { count: generating })}`;
    const yes = await showConfirm({ message, type: 'danger', confirmText: t('common.confirm') });
    if (!yes) return;
    const removed = new Set([session.id, ...descendants.map((s) => s.id)]);
    try {
      if (session.isLoading) await session.stop();
      for (const child of descendants) await child.stop(true);
      for (const child of [...descendants].reverse()) await agent.deleteSession(child.id);
      await agent.deleteSession(session.id);
    } catch (error) {
      log.error('删除会话失败:', error);
    }
    await agent.reloadSessionsAsync();
    if (selectedRef.current && removed.has(selectedRef.current.id)) clearSelection();
    refresh();
  };

  const onRetry = (message: ChatMessage) => {
    const session = selectedRef.current;
    if (!session) return;
    void retryMessage(session, message, {
      putBack: putBackDraft,
      showToast: (text, type) => showToast(text, type, 3000),
      texts: { copyFailed: t('chat.retryCopyFailed'), deleteFailed: t('chat.retryDeleteFailed') },
    });
  };

  const onBranch = async (message: ChatMessage) => {
    const session = selectedRef.current;
    const agent = session && agentManager.findAgentOfSession(session.id);
    if (!session || !agent) return;
    try {
      const answer = await sessionsApi.branch(session.id, message.id);
      const id = (answer?.data as { id?: unknown } | undefined)?.id;
      if (!succeeded(answer) || (typeof id !== 'string' && typeof id !== 'number'))
        throw new Error(t('chat.branchFailed'));
      await agent.reloadSessionsAsync();
      setParams({ sessionId: String(id) });
      showToast(t('chat.branchCreated'), 'success');
    } catch (error) {
      log.error('创建分支会话失败:', error);
      showToast(t('chat.branchFailed'), 'error');
    }
  };

  const onFeedback = (message: ChatMessage, value: FeedbackValue) => {
    const session = selectedRef.current;
    if (!session) return;
    submitFeedback(session, message.id, value)
      .then((outcome) => {
        if (outcome.listFailed) {
          showToast(t('common.ServiceException'), 'error');
          return;
        }
        if (!value || outcome.updated.length === 0) return;
        const model = outcome.updated.join(', ');
        if (value === 'like') showToast(t('chat.feedbackLike', { model }), 'success');
        else showToast(t('chat.feedbackDislike', { model }), 'error');
      })
      .catch((error) => log.error('更新反馈失败:', error));
  };

  /** The report dialog's submit. */
  const submitReport = async (message: ChatMessage, reason: string, note: string) => {
    try {
      const answer = await sessionsApi.submitReport({
        messageId: message.id,
        content: message.content,
        reason,
        note,
      });
      if (!succeeded(answer)) throw new Error('report refused');
      showToast(t('chat.reportSuccess'), 'success');
    } catch (error) {
      log.error('举报提交失败:', error);
      showToast(t('chat.reportFailed'), 'error');
    }
  };

  return { createSession, deleteSession, onRetry, onBranch, onFeedback, submitReport };
}
