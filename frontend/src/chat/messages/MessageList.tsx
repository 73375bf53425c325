// The messages of one session, kept at the bottom while a turn streams unless the user scrolled
// away, with older pages loaded in place at the top and a progress overlay at the bottom.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactElement,
  type RefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { ErrorBoundary, RenderFailure } from '../../ui/ErrorBoundary';
import type { Session } from '../model/Session';
import { useSessionVersion } from '../model/useSessionVersion';
import type { ChatMessage } from '../model/types';
import { PlanRing } from '../plans/PlanRing';
import { DEFAULT_AVATAR, Dots, MessageRow, type MessageCallbacks } from './MessageRow';
import { MessageNavigator } from './MessageNavigator';
import { sessionScrollStates } from './scrollState';
import type { ExpansionState } from './expansion';

const AT_BOTTOM_PX = 50;
const NO_REASONING: readonly unknown[] = [];
const LOAD_MORE_PX = 100;
const USER_INPUT_MS = 1500;
// How near the screen the reply being written must come before its chunks are drawn again.
const STREAM_VIEW_MARGIN_PX = 400;

export interface MessageListProps extends MessageCallbacks {
  session: Session;
  agentName: string;
  agentAvatar?: string | null;
  /** Id of the message being generated. */
  generatingMessageId: string | null;
  expansion: ExpansionState;
  /** Chat font scale in percent. */
  fontScale?: number;
  hideAvatar?: boolean;
  speechEnabled?: boolean;
  voiceIdentifier?: string;
  onAtBottomChange?: (atBottom: boolean) => void;
}

const CALLBACK_NAMES = [
  'onRetry',
  'onBranch',
  'onFeedback',
  'onReport',
  'onImageClick',
  'onOpenAttachment',
] as const;

/**
 * The row callbacks as functions that never change while the page keeps passing new ones: the rows
 * are memoised, and a page re-render must not re-render every message of a long chat. A callback
 * the page leaves out stays out, so the rows hide what it would have done.
 */
function useStableCallbacks(props: MessageCallbacks): MessageCallbacks {
  const latest = useRef(props);
  latest.current = props;
  const [stable] = useState(() => {
    const all: Record<string, (...args: never[]) => void> = {};
    for (const name of CALLBACK_NAMES)
      all[name] = (...args: never[]) =>
        (latest.current[name] as ((...a: never[]) => void) | undefined)?.(...args);
    return all as Required<MessageCallbacks>;
  });
  const present = CALLBACK_NAMES.map((name) => !!props[name]).join();
  return useMemo(
    () =>
      Object.fromEntries(CALLBACK_NAMES.filter((name) => props[name]).map((n) => [n, stable[n]])),
    // Only whether each callback is there matters; `stable` never changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [present],
  ) as MessageCallbacks;
}

function useStallSeconds(session: Session, active: boolean): number {
  const [start, setStart] = useState(0);
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!active) return;
    setStart(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return Math.max(0, Math.floor((now - Math.max(start, session.lastStreamActivityAt)) / 1000));
}

/**
 * Whether `row` (the reply being written) is on screen or near it. While it is not, its chunks
 * wait: someone reading an older part of a long chat would otherwise have the reply rendered,
 * styled and laid out out of sight for every chunk, and their typing and scrolling wait on it.
 */
function useInView(list: RefObject<HTMLDivElement | null>, row: HTMLElement | null): boolean {
  const [inView, setInView] = useState(true);
  useEffect(() => {
    const root = list.current;
    // Without a row to watch the list stays as it was: in view (the cleanup of the last one
    // said so).
    if (!row || !root || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => setInView(entries[entries.length - 1].isIntersecting),
      { root, rootMargin: `${STREAM_VIEW_MARGIN_PX}px 0px` },
    );
    observer.observe(row);
    return () => {
      observer.disconnect();
      setInView(true);
    };
  }, [list, row]);
  return inView;
}

// Memoised: it follows its session on its own, so a re-render of the page around it (once per
// frame of a streamed turn) must not walk a long chat's every row.
export const MessageList = memo(function MessageList(props: MessageListProps) {
  const { t } = useTranslation();
  const { session } = props;
  const list = useRef<HTMLDivElement>(null);
  const [streamRow, setStreamRow] = useState<HTMLDivElement | null>(null);
  const streamInView = useInView(list, streamRow);
  // While the reply is out of sight its writes change nothing on screen: the list waits for the
  // turn's other notices (and the stall counter's tick) instead of walking every row per chunk.
  const version = useSessionVersion(session, { withMessageWrites: streamInView });
  const callbacks = useStableCallbacks(props);
  const content = useRef<HTMLDivElement>(null);
  const [showButton, setShowButtonState] = useState(false);
  // Every scroll event asks; only a change may re-render the list, which maps every message.
  const shownButton = useRef(false);
  const setShowButton = useCallback((show: boolean) => {
    if (shownButton.current === show) return;
    shownButton.current = show;
    setShowButtonState(show);
  }, []);
  const anchor = useRef<{ height: number; top: number } | null>(null);
  const lastInput = useRef(0);
  const userInput = () => {
    lastInput.current = Date.now();
    sessionScrollStates.endProtection(session.id);
  };
  const messages = session.messages;
  const generating = session.isLoading;

  const isNearEnd = () => {
    const el = list.current;
    return !!el && el.scrollHeight - el.scrollTop - el.clientHeight < AT_BOTTOM_PX;
  };
  const scrollToEnd = useCallback(
    (protectMs: number, smooth = false) => {
      const el = list.current;
      if (!el) return;
      sessionScrollStates.setProgrammaticScrollUntil(session.id, Date.now() + protectMs);
      el.scrollTo({ top: el.scrollHeight, behavior: smooth ? 'smooth' : 'auto' });
    },
    [session],
  );

  const onScroll = () => {
    const el = list.current;
    if (!el) return;
    const atBottom = isNearEnd();
    setShowButton(!atBottom);
    if (atBottom) {
      sessionScrollStates.markIsAtBottom(session.id, true);
      props.onAtBottomChange?.(true);
    } else if (Date.now() >= sessionScrollStates.get(session.id).programmaticScrollUntil) {
      // Timed from the scroll itself: a late frame on a busy machine is not a late input.
      const scrolledAt = Date.now();
      requestAnimationFrame(() => {
        if (isNearEnd()) return;
        // Only a scroll the user made leaves the bottom; content reflows do not.
        if (scrolledAt - lastInput.current > USER_INPUT_MS) return;
        if (sessionScrollStates.markIsAtBottom(session.id, false)) props.onAtBottomChange?.(false);
      });
    }
    if (
      el.scrollTop < LOAD_MORE_PX &&
      session.hasMore &&
      !session.isLoadingMore &&
      messages.length
    ) {
      anchor.current = { height: el.scrollHeight, top: el.scrollTop };
      void session.loadMoreMessages();
    }
  };

  // Older messages went in above: shift by the added height so the view stays put.
  useLayoutEffect(() => {
    const el = list.current;
    const saved = anchor.current;
    if (!el || !saved || session.isLoadingMore) return;
    anchor.current = null;
    el.scrollTop = saved.top + (el.scrollHeight - saved.height);
  }, [version, session]);

  // Keep at the bottom after every update of the session.
  useEffect(() => {
    if (!sessionScrollStates.get(session.id).isUserAtBottom && !isNearEnd()) return;
    // The user's own move wins over this pending scroll: any input since it was planned, or a
    // recent one that has taken the view away from the end.
    const planned = Date.now();
    const userMoved = () =>
      lastInput.current >= planned ||
      (Date.now() - lastInput.current < USER_INPUT_MS && !isNearEnd());
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        if (userMoved()) return;
        scrollToEnd(300);
        setShowButton(false);
        session.trimMessagesToLastPage();
        requestAnimationFrame(() => !userMoved() && scrollToEnd(300));
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [version, session]);

  // Content that grows (images, diagrams) keeps the view at the bottom. The rows' box is watched,
  // not each row: the browser checks every observed element on every frame, and a long chat's
  // thousand rows made that a cost of each frame while a turn streams.
  useEffect(() => {
    const box = content.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (sessionScrollStates.get(session.id).isUserAtBottom) scrollToEnd(300);
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [session, scrollToEnd]);

  // A jump is the user's own move away from the bottom.
  const jumpTo = useCallback(
    (messageId: string) => {
      lastInput.current = Date.now();
      sessionScrollStates.endProtection(session.id);
      document
        .getElementById(`message-${messageId}`)
        ?.scrollIntoView({ behavior: 'smooth', block: 'center' });
    },
    [session],
  );

  const goToBottom = () => {
    scrollToEnd(600, true);
    sessionScrollStates.markIsAtBottom(session.id, true);
    props.onAtBottomChange?.(true);
    setShowButton(false);
    session.trimMessagesToLastPage();
  };

  const lastLive = (() => {
    for (let i = messages.length - 1; i >= 0; i--) if (!messages[i].midTurn) return i;
    return -1;
  })();
  const placeholderShown = messages.some(
    (m) => m.id === props.generatingMessageId && !m.content && !m.toolCalls?.length,
  );
  const planActive = session.planStatus === 'active' && session.plan.length > 0;
  const overlay = planActive || (generating && !placeholderShown);
  const stall = useStallSeconds(session, generating);
  const customMode = !session.useSystemMode;

  // A streamed chunk changes one message of the list: every other row keeps the element it had,
  // which React passes over without comparing its props.
  const shownRows = useRef(new Map<string, { inputs: unknown[]; element: ReactElement }>());
  const keptRows = new Map<string, { inputs: unknown[]; element: ReactElement }>();
  const row = (message: ChatMessage, index: number) => {
    const inputs = [
      message,
      message.id === props.generatingMessageId,
      generating,
      generating && index === lastLive,
      index === messages.length - 1 && !generating,
      customMode,
      props.agentAvatar,
      props.hideAvatar,
      session.reasoningDone[message.id] ?? NO_REASONING,
      props.expansion,
      props.speechEnabled,
      props.voiceIdentifier,
      callbacks,
      session.branchMessageId === message.id,
      t,
    ];
    const shown = shownRows.current.get(message.id);
    // Out of sight, the reply keeps the text it had until it comes near the screen again.
    const waits = message.id === props.generatingMessageId && !streamInView;
    if (shown && shown.inputs.every((value, i) => value === inputs[i] || (waits && i === 0))) {
      keptRows.set(message.id, shown);
      return shown.element;
    }
    const element = (
      <div
        key={message.id}
        ref={message.id === props.generatingMessageId ? setStreamRow : undefined}
      >
        <ErrorBoundary
          name="message"
          resetKey={message.content}
          fallback={(error) => (
            <div id={`message-${message.id}`} className="message-row failed">
              <RenderFailure level="row" error={error} text={message.content} />
            </div>
          )}
        >
          <MessageRow
            message={message}
            generating={message.id === props.generatingMessageId}
            sessionGenerating={generating}
            live={generating && index === lastLive}
            isLast={index === messages.length - 1 && !generating}
            customMode={customMode}
            avatar={props.agentAvatar}
            hideAvatar={props.hideAvatar}
            reasoningDone={session.reasoningDone[message.id] ?? NO_REASONING}
            expansion={props.expansion}
            speechEnabled={props.speechEnabled}
            voiceIdentifier={props.voiceIdentifier}
            {...callbacks}
          />
        </ErrorBoundary>
        {session.branchMessageId === message.id && (
          <BranchDivider className="branch-divider">{t('chat.branchedFromSession')}</BranchDivider>
        )}
      </div>
    );
    keptRows.set(message.id, { inputs, element });
    return element;
  };
  const rows = messages.map(row);
  useEffect(() => {
    shownRows.current = keptRows;
  });

  return (
    <Frame style={{ fontSize: (14 * (props.fontScale ?? 100)) / 100 }}>
      <MessageNavigator messages={messages} list={list} onJump={jumpTo} />
      <Scroller
        ref={list}
        className="message-list"
        onScroll={onScroll}
        onWheel={userInput}
        onTouchMove={userInput}
        onKeyDown={userInput}
        onMouseDown={userInput}
      >
        {/* Takes no height: showing it must not move every row of a long chat. */}
        <SpinnerHolder>
          {session.isLoadingMore && <Spinner className="loading-more" />}
        </SpinnerHolder>
        <div ref={content}>
          {!session.hasLoadedMessages && session.isLoadingMessage ? (
            <Spinner className="loading-first" />
          ) : messages.length === 0 ? (
            <Welcome className="welcome">
              <img src={props.agentAvatar || DEFAULT_AVATAR} alt="" />
              <h2>{t('chat.welcomeTitle', { agentName: props.agentName })}</h2>
              <p>{t('chat.welcomeSubtitle')}</p>
            </Welcome>
          ) : (
            rows
          )}
        </div>
        <div style={{ height: 60 }} />
      </Scroller>
      {overlay && (
        <Overlay className="progress-overlay">
          {planActive ? <PlanRing steps={session.plan} generating={generating} /> : <Dots />}
          {generating && <span className="stall">{stall}s</span>}
        </Overlay>
      )}
      {showButton && (
        <BottomButton
          type="button"
          className="scroll-to-bottom"
          title={t('chat.scrollToBottom')}
          onClick={goToBottom}
        >
          ↓
        </BottomButton>
      )}
    </Frame>
  );
});

const Frame = styled.div`
  position: relative;
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
`;
const Scroller = styled.div`
  flex: 1;
  /* Its size comes from the frame, never from the rows: a streamed reply's growth is laid out
     within the list and stops here, instead of laying out the navigator, the input and the
     sidebar beside it on every chunk. */
  contain: size layout;
  overflow-y: auto;
  overflow-anchor: none;
  padding: 0 20px;
`;
const SpinnerHolder = styled.div`
  position: sticky;
  top: 0;
  height: 0;
  z-index: 1;
  display: flex;
  justify-content: center;
`;
const Spinner = styled.div`
  width: 20px;
  height: 20px;
  margin: 12px auto;
  border: 2px solid var(--border-color, #8884);
  border-top-color: var(--primary-color, #3b82f6);
  border-radius: 50%;
  animation: spin 0.8s linear infinite;
  @keyframes spin {
    to {
      transform: rotate(360deg);
    }
  }
`;
const Welcome = styled.div`
  display: flex;
  flex-direction: column;
  align-items: center;
  margin-top: 15vh;
  color: var(--text-secondary, #888);
  img {
    width: 64px;
    height: 64px;
    border-radius: 50%;
  }
  h2 {
    color: var(--text-primary, inherit);
    margin: 12px 0 4px;
  }
`;
const BranchDivider = styled.div`
  display: flex;
  align-items: center;
  gap: 8px;
  margin: 12px 0;
  font-size: 12px;
  color: var(--text-secondary, #888);
  &::before,
  &::after {
    content: '';
    flex: 1;
    border-top: 1px dashed var(--border-color, #8884);
  }
`;
const Overlay = styled.div`
  position: absolute;
  left: 20px;
  bottom: 12px;
  display: flex;
  align-items: center;
  gap: 8px;
  font-size: 12px;
  color: var(--text-secondary, #888);
`;
const BottomButton = styled.button`
  position: absolute;
  right: 24px;
  bottom: 16px;
  width: 32px;
  height: 32px;
  border-radius: 50%;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  cursor: pointer;
`;
