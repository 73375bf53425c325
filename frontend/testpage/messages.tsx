// A test-only page (never part of the embedded build): the message list over a real session of the
// fake gateway, with the attachment viewer and the chat dialogs. Query: gateway (base URL), at
// and rt (tokens), session (default "s1"), lang ("zh-CN" or "en-US"). The page publishes its
// session and helpers as window.__page for the browser tests and benchmarks.
import { useCallback, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import {
  AgentDetailsDialog,
  FontDialog,
  MemoryDialog,
  NewAgentDialog,
  ReportDialog,
} from '../src/chat/dialogs';
import { useAttachmentViewer } from '../src/chat/attachments/AttachmentViewer';
import type { AttachmentSource } from '../src/chat/attachments/source';
import { MessageList } from '../src/chat/messages/MessageList';
import { useExpansionState } from '../src/chat/messages/expansion';
import { AgentManager } from '../src/chat/model/AgentManager';
import { subscribeSessionPushes } from '../src/chat/model/pushes';
import type { Session } from '../src/chat/model/Session';
import type { WsListener, WsMessage } from '../src/gateway/socket';
import { getClientId, setToken } from '../src/gateway/tokens';
import { setConnectionMode, setGatewayUrl } from '../src/gateway/connection';
import i18n from '../src/i18n';

const params = new URLSearchParams(location.search);
const gateway = params.get('gateway') ?? '';
void i18n.changeLanguage(params.get('lang') ?? 'zh-CN');
setConnectionMode('direct');
setGatewayUrl(gateway);
setToken({ accessToken: params.get('at') ?? '', refreshToken: params.get('rt') ?? '' });

interface PageApi {
  session: Session;
  open: (source: AttachmentSource) => void;
  send: (text: string) => Promise<boolean>;
  /** Opens one of the chat dialogs: memory, font, agent, new-agent, report. */
  dialog: (name: string | null) => void;
}
declare global {
  interface Window {
    __page?: PageApi;
  }
}

/** The WebSocket of the page, as a plain listener table. */
function openSocket(): Promise<{
  subscribe: (type: string, listener: WsListener) => () => void;
  send: (message: WsMessage) => boolean;
}> {
  const listeners = new Map<string, Set<WsListener>>();
  const url = `${gateway.replace(/^http/, 'ws')}/ws?clientId=${encodeURIComponent(getClientId())}&token=${encodeURIComponent(params.get('at') ?? '')}`;
  const ws = new WebSocket(url);
  ws.onmessage = (event) => {
    const message = JSON.parse(String(event.data)) as WsMessage;
    for (const listener of [...(listeners.get(message.type) ?? [])]) listener(message);
  };
  return new Promise((resolve, reject) => {
    ws.onerror = () => reject(new Error('socket failed'));
    ws.onopen = () =>
      resolve({
        subscribe: (type, listener) => {
          let set = listeners.get(type);
          if (!set) listeners.set(type, (set = new Set()));
          set.add(listener);
          return () => set.delete(listener);
        },
        send: (message) => {
          if (ws.readyState !== WebSocket.OPEN) return false;
          ws.send(JSON.stringify(message));
          return true;
        },
      });
  });
}

const manager = new AgentManager();
const agentOf = (session: Session) => manager.getAgent(session.agentId);

async function openSession(): Promise<Session> {
  const socket = await openSocket();
  subscribeSessionPushes({
    manager,
    subscribe: socket.subscribe,
    send: socket.send,
    showToast: () => {},
    showConfirm: async () => true,
  });
  await manager.loadAgents();
  await manager.getCurrentAgent()!.loadSessionsAsync();
  const session = manager.findSession(params.get('session') ?? 's1')!;
  await session.loadMessages();
  return session;
}

function useGeneratingId(session: Session): string | null {
  const [id, setId] = useState<string | null>(null);
  useEffect(
    () =>
      session.subscribe((notice) => {
        if (notice.type !== 'update') return;
        setId(
          session.isLoading ? (session.assistantMessageId ?? session.currentStreamMessageId) : null,
        );
      }),
    [session],
  );
  return id;
}

function Page({ session }: { session: Session }) {
  const expansion = useExpansionState();
  const { open, viewer } = useAttachmentViewer();
  const generatingMessageId = useGeneratingId(session);
  const send = useCallback((text: string) => session.sendMessage(text), [session]);
  const [dialog, setDialog] = useState<string | null>(null);
  const [scales, setScales] = useState({ chat: 100, system: 100 });
  const close = () => setDialog(null);
  const agent = session.agentId ? agentOf(session) : null;
  window.__page = { session, open, send, dialog: setDialog };
  return (
    <div
      style={{
        height: '100vh',
        display: 'flex',
        flexDirection: 'column',
        fontFamily: 'sans-serif',
      }}
    >
      <MessageList
        session={session}
        agentName="Velmaro"
        generatingMessageId={generatingMessageId}
        expansion={expansion}
        speechEnabled
        onImageClick={(src) => open({ src, name: 'image.png' })}
        onOpenAttachment={(src, name) => open({ src, name })}
      />
      {viewer}
      <MemoryDialog session={session} visible={dialog === 'memory'} onClose={close} />
      <FontDialog
        visible={dialog === 'font'}
        onClose={close}
        chatFontScale={scales.chat}
        systemFontScale={scales.system}
        onChatFontScale={(chat) => setScales({ ...scales, chat })}
        onSystemFontScale={(system) => setScales({ ...scales, system })}
      />
      <AgentDetailsDialog
        agent={agent}
        visible={dialog === 'agent'}
        onClose={close}
        onSave={() => true}
      />
      <NewAgentDialog visible={dialog === 'new-agent'} onClose={close} onCreate={() => true} />
      <ReportDialog
        open={dialog === 'report'}
        message={session.messages[session.messages.length - 1] ?? null}
        onClose={close}
        onSubmit={() => undefined}
      />
    </div>
  );
}

void openSession().then(
  (session) => createRoot(document.getElementById('root')!).render(<Page session={session} />),
  (error: unknown) => {
    document.getElementById('root')!.textContent = `page failed: ${String(error)}`;
  },
);
