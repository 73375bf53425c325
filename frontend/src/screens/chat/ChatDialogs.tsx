// The chat page's dialogs, one shown at a time: the session's memory, the font sizes, the current
// agent's details, a new agent, and the report of a message.
import { useApp } from '../../app-context/appContext';
import { chatViews, type Agent, type ChatMessage, type Session } from '../../chat';

export type ChatDialog =
  | null
  | { kind: 'memory' | 'font' | 'agent' | 'newAgent' }
  | { kind: 'report'; message: ChatMessage };

type AgentSave = (
  name: string,
  description: string,
  systemPrompt: string,
  avatar: string,
) => Promise<boolean>;

export interface ChatDialogsProps {
  dialog: ChatDialog;
  onClose: () => void;
  selected: Session | null;
  currentAgent: Agent | null;
  saveAgent: AgentSave;
  createAgent: AgentSave;
  submitReport: (message: ChatMessage, reason: string, note: string) => Promise<void>;
}

export function ChatDialogs({
  dialog,
  onClose,
  selected,
  currentAgent,
  saveAgent,
  createAgent,
  submitReport,
}: ChatDialogsProps) {
  const app = useApp();
  const { AgentDetailsDialog, FontDialog, MemoryDialog, NewAgentDialog, ReportDialog } =
    chatViews.get();
  return (
    <>
      {selected && (
        <MemoryDialog session={selected} visible={dialog?.kind === 'memory'} onClose={onClose} />
      )}
      <FontDialog
        visible={dialog?.kind === 'font'}
        onClose={onClose}
        chatFontScale={app.chatFontScale}
        systemFontScale={app.systemFontScale}
        onChatFontScale={(percent) => void app.setChatFontScale(percent)}
        onSystemFontScale={(percent) => void app.setSystemFontScale(percent)}
      />
      <AgentDetailsDialog
        agent={currentAgent}
        visible={dialog?.kind === 'agent'}
        onClose={onClose}
        onSave={saveAgent}
      />
      <NewAgentDialog
        visible={dialog?.kind === 'newAgent'}
        onClose={onClose}
        onCreate={createAgent}
      />
      <ReportDialog
        open={dialog?.kind === 'report'}
        message={dialog?.kind === 'report' ? dialog.message : null}
        onClose={onClose}
        onSubmit={({ reason, note }) =>
          dialog?.kind === 'report' ? submitReport(dialog.message, reason, note) : undefined
        }
      />
    </>
  );
}
