// A scheduled task that the gateway says is due: its text is sent into the bound session (else
// the current one) and the task is marked started and, once the text went through, completed.
// A busy session gets the text in its queue, carrying the task id, so the task is completed when
// that queued item is sent rather than left running.
import { setQueuedTaskDeliveredHandler, type AgentManager, type Session } from '../chat';
import { tasksApi } from '../gateway';
import i18n from '../i18n';
import { createLogger } from '../logging';
import type { ToastType } from '../ui/toast';

const log = createLogger('AppContext');

export interface TaskTriggerDeps {
  manager: AgentManager;
  showToast: (message: string, type: ToastType, duration?: number) => void;
  chime: () => void;
}

export type TaskTriggerOutcome = 'ignored' | 'sent' | 'failed' | 'queued' | 'no-session';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

async function completeTask(id: string): Promise<void> {
  try {
    await tasksApi.complete(id);
  } catch (error) {
    log.error('[TaskTrigger] 完成任务失败:', error);
  }
}

function targetSession(manager: AgentManager, sessionId: string): Session | null {
  if (sessionId) {
    const bound = manager.findSession(sessionId);
    if (bound) return bound;
    log.warn(`[TaskTrigger] 绑定的会话 ${sessionId} 不存在，回退为当前会话`);
  }
  return manager.getCurrentAgent()?.getCurrentSession() ?? null;
}

export async function handleTaskTrigger(
  payload: Record<string, unknown> | null | undefined,
  deps: TaskTriggerDeps,
): Promise<TaskTriggerOutcome> {
  const id = String(payload?.id ?? '');
  const title = text(payload?.title);
  const description = text(payload?.description);
  if (!title && !description) return 'ignored';
  log.info(`[TaskTrigger] 收到任务触发: ${title}`);
  deps.chime();
  deps.showToast(`📋 ${title || '定时任务'}`, 'info');
  // Started before the text goes out, so the gateway never sees a completion before the start.
  try {
    await tasksApi.start(id);
  } catch (error) {
    log.error('[TaskTrigger] 开启任务失败:', error);
  }
  const content = description || title;
  const session = targetSession(deps.manager, text(payload?.sessionId));
  if (!session || session.isLoading) {
    log.info('[TaskTrigger] 无当前会话或会话正在加载，任务已排队');
    if (!session) return 'no-session';
    session.addToQueue(content, [], id);
    return 'queued';
  }
  try {
    const sent = await session.sendMessage(
      content,
      [],
      i18n.t('chat.assistantTyping'),
      (error) => deps.showToast(error, 'error'),
      session.chatMode,
      session.memoryEnabled,
    );
    if (!sent) return 'failed';
    await completeTask(id);
    return 'sent';
  } catch (error) {
    log.error('[TaskTrigger] 执行任务失败:', error);
    return 'failed';
  }
}

/** Completes the task of a queued item once the chat sent it; answers the remover. */
export function completeTasksOfDeliveredItems(): () => void {
  setQueuedTaskDeliveredHandler((item) => {
    if (item.taskId) void completeTask(item.taskId);
  });
  return () => setQueuedTaskDeliveredHandler(null);
}
