// The page's handling of a turn's end stays with a session once the page has selected it: a turn
// that ends after the user moved on to another session still chimes, reloads the lists and runs
// its queue. A session has one such handling: selecting it again replaces it.
import type { QuotaSnapshot, Session } from '../../chat';

type CompletionHandler = (failed: boolean, quota: QuotaSnapshot | null) => void;

const slots = new WeakMap<Session, { handle: CompletionHandler }>();

export function handleCompletion(session: Session, handle: CompletionHandler): void {
  const slot = slots.get(session);
  if (slot) {
    slot.handle = handle;
    return;
  }
  const created = { handle };
  slots.set(session, created);
  session.subscribe((notice) => {
    if (notice.type === 'complete') created.handle(notice.failed, notice.quota);
  });
}
