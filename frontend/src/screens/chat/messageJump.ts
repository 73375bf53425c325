// Opening a session at one message (a search result): wait until the message is drawn, bring it
// to the middle of the list, keep it there while the content above settles, and mark it for a
// moment. The list stops following the bottom, or it would pull the view away again.
import { sessionScrollStates } from '../../chat';

/** How long the message stays marked. */
export const JUMP_MARK_MS = 2400;
/** How long to wait for the message to be drawn before giving up. */
const FIND_MS = 10_000;
/** Frames the message must keep its place before the view is left alone. */
const STABLE_FRAMES = 10;
const SETTLE_MS = 3000;

export const JUMP_ATTRIBUTE = 'data-jump-target';

/**
 * Jumps to `messageId` of `sessionId` once its element exists; `done(found)` runs once, when
 * the jump was made or given up. Answers a cancel function for the wait; a jump already made
 * finishes settling on its own (until the message leaves the page).
 */
export function jumpToMessage(
  sessionId: string,
  messageId: string,
  markColour: string,
  done: (found: boolean) => void,
): () => void {
  const giveUpAt = Date.now() + FIND_MS;
  let frame = 0;
  let cancelled = false;

  const settle = (target: HTMLElement) => {
    const until = Date.now() + SETTLE_MS;
    let lastTop = Number.NaN;
    let stable = 0;
    const step = () => {
      if (!target.isConnected) return;
      const top = target.getBoundingClientRect().top;
      if (top !== lastTop) {
        stable = 0;
        lastTop = top;
        target.scrollIntoView({ block: 'center' });
        lastTop = target.getBoundingClientRect().top;
      } else stable += 1;
      if (stable < STABLE_FRAMES && Date.now() < until) requestAnimationFrame(step);
    };
    step();
  };

  const look = () => {
    if (cancelled) return;
    const target = document.getElementById(`message-${messageId}`);
    if (!target) {
      if (Date.now() > giveUpAt) return done(false);
      frame = requestAnimationFrame(look);
      return;
    }
    sessionScrollStates.endProtection(sessionId);
    sessionScrollStates.markIsAtBottom(sessionId, false);
    mark(target, markColour);
    settle(target);
    done(true);
  };
  frame = requestAnimationFrame(look);
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
  };
}

function mark(target: HTMLElement, colour: string): void {
  target.setAttribute(JUMP_ATTRIBUTE, 'true');
  target.animate?.(
    [
      { backgroundColor: colour },
      { backgroundColor: colour, offset: 0.6 },
      { backgroundColor: 'transparent' },
    ],
    { duration: JUMP_MARK_MS, easing: 'ease-out' },
  );
  setTimeout(() => target.removeAttribute(JUMP_ATTRIBUTE), JUMP_MARK_MS);
}
