// The main window's queue of approval requests: at most one entry per session, shown one at a
// time in arrival order.

/** Who asks for an approval (a session): told apart by identity, and where the answer goes. */
export interface ApprovalAsker {
  readonly id: string;
  respondToApproval(approved: boolean): void;
}

export interface ApprovalEntry {
  session: ApprovalAsker;
  command: string;
  errorMessage: string;
}

export class ApprovalQueue {
  private entries: ApprovalEntry[] = [];
  private readonly listeners = new Set<() => void>();

  /** Ignored when the session already has an entry. */
  enqueue(entry: ApprovalEntry): void {
    if (this.entries.some((e) => e.session === entry.session)) return;
    this.entries = [...this.entries, entry];
    this.emit();
  }

  dequeue(session: ApprovalAsker): void {
    const next = this.entries.filter((e) => e.session !== session);
    if (next.length === this.entries.length) return;
    this.entries = next;
    this.emit();
  }

  clear(): void {
    if (this.entries.length === 0) return;
    this.entries = [];
    this.emit();
  }

  getActiveApproval(): ApprovalEntry | null {
    return this.entries[0] ?? null;
  }

  getQueueLength(): number {
    return this.entries.length;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private emit(): void {
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch {
        // A broken view must not keep the queue from the others.
      }
    }
  }
}

/** The one queue of the main window. */
export const approvalQueue = new ApprovalQueue();

/** Answers the entry: it leaves the queue first, so the session's next request queues anew. */
export function answerApproval(
  queue: ApprovalQueue,
  entry: ApprovalEntry,
  approved: boolean,
): void {
  // A second click on a dialog already answered must not answer the next request.
  if (queue.getActiveApproval() !== entry) return;
  queue.dequeue(entry.session);
  entry.session.respondToApproval(approved);
}
