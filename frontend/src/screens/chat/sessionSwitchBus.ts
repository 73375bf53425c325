// Requests to show a session, from outside the chat page (the gateway's "session_switch"): a
// small publish/subscribe bus the page listens on while it is mounted.

export interface SessionSwitchRequest {
  sessionId: string;
  title: string;
  agentId?: string;
}

type Listener = (request: SessionSwitchRequest) => void | Promise<void>;

const listeners = new Set<Listener>();

export function subscribeSessionSwitch(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Resolves when every listener has handled the request; a failing listener rejects it. */
export async function publishSessionSwitch(request: SessionSwitchRequest): Promise<void> {
  await Promise.all([...listeners].map((listener) => listener(request)));
}
