// The chat page's agent actions: delete the current agent, create one (the new-agent dialog's
// save) and save the current one (the details dialog's save); each tells the user how it went.
import { useTranslation } from 'react-i18next';
import { agentManager, type Agent } from '../../chat';
import { createLogger } from '../../logging';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { AvatarUploadError, storedAvatar } from './agentSaving';

const log = createLogger('ChatPage');

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useAgentActions(pickAgent: (agent: Agent) => void, clearSelection: () => void) {
  const { t } = useTranslation();

  const deleteAgent = async () => {
    const agent = agentManager.getCurrentAgent();
    if (!agent) return;
    const yes = await showConfirm({ message: t('chat.confirmDeleteAgent'), type: 'danger' });
    if (!yes) return;
    try {
      await agentManager.deleteAgent(agent.id);
      clearSelection();
      await agentManager.reloadAgents();
    } catch (error) {
      log.error('删除智能体失败:', error);
      showToast(t('chat.agentDeleteFailed', { reason: reasonOf(error) }), 'error');
    }
  };

  /** The new-agent dialog's save. */
  const createAgent = async (
    name: string,
    description: string,
    systemPrompt: string,
    avatar: string,
  ): Promise<boolean> => {
    try {
      const stored = await storedAvatar(avatar || null, `avatar_${Date.now()}.png`);
      const agent = await agentManager.createAgent({
        name,
        description,
        systemPrompt,
        avatar: stored,
      });
      await agentManager.reloadAgents();
      const fresh = agentManager.getAgent(agent.id);
      if (fresh) {
        agentManager.markCurrentAgent(fresh.id);
        pickAgent(fresh);
        void agentManager.setCurrentAgent(fresh.id).catch(() => {});
      }
      showToast(t('chat.agentCreateSuccess'), 'success');
      return true;
    } catch (error) {
      log.error('创建智能体失败:', error);
      showToast(
        error instanceof AvatarUploadError || (error instanceof TypeError && avatar)
          ? t('chat.agentAvatarUploadFailed')
          : t('chat.agentCreateFailed', { reason: reasonOf(error) }),
        'error',
      );
      return false;
    }
  };

  /** The agent details dialog's save. */
  const saveAgent = async (
    name: string,
    description: string,
    systemPrompt: string,
    avatar: string,
  ): Promise<boolean> => {
    const agent = agentManager.getCurrentAgent();
    if (!agent) return false;
    try {
      const stored = await storedAvatar(avatar || null, 'avatar.png');
      await agentManager.updateAgent(agent.id, { name, description, systemPrompt, avatar: stored });
      showToast(t('chat.agentSaveSuccess'), 'success');
      return true;
    } catch (error) {
      log.error('保存智能体失败:', error);
      showToast(
        error instanceof AvatarUploadError
          ? t('chat.agentAvatarUploadFailed')
          : t('chat.agentSaveFailed', { reason: reasonOf(error) }),
        'error',
      );
      return false;
    }
  };

  return { deleteAgent, createAgent, saveAgent };
}
