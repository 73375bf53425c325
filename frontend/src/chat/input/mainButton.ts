// The input's main button: stop while a turn runs and the box is empty, continue after a failed
// turn, else send (which queues while a turn runs).
import type { Session } from '../model/Session';

export type MainButton =
  | { kind: 'stop'; disabled: boolean }
  | { kind: 'continue'; disabled: false }
  | { kind: 'send'; disabled: boolean };

export interface MainButtonInput {
  generating: boolean;
  stopping: boolean;
  /** Trimmed text or at least one attachment. */
  hasContent: boolean;
  continueOffered: boolean;
}

export function mainButton({
  generating,
  stopping,
  hasContent,
  continueOffered,
}: MainButtonInput): MainButton {
  if (generating && !hasContent) return { kind: 'stop', disabled: stopping };
  if (continueOffered && !generating && !hasContent) return { kind: 'continue', disabled: false };
  return { kind: 'send', disabled: !hasContent };
}

/** "Continue" is offered when the last message of an idle session is a failed answer. */
export function continueOffered(session: Session): boolean {
  if (session.isLoading) return false;
  const last = session.messages[session.messages.length - 1];
  return last?.role === 'assistant' && last.status === 'error';
}
