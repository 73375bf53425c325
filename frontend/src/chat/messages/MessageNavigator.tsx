// The strip above the list: one dot per user message, a card with the question and the answer
// on hover, a jump to the message on click.
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type RefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { ChatMessage } from '../model/types';
import { timeSince } from './format';
import { activeEntry, navigatorEntries } from './navigator';

const CARD_WIDTH = 320;
const CARD_MARGIN = 8;

export interface MessageNavigatorProps {
  messages: readonly ChatMessage[];
  /** The list's scroll element: its scroll moves the active dot. */
  list: RefObject<HTMLDivElement | null>;
  onJump: (messageId: string) => void;
}

interface NavDotProps {
  id: string;
  number: number;
  active: boolean;
  onEnter: (event: MouseEvent<HTMLButtonElement>) => void;
  onLeave: () => void;
  onJump: (event: MouseEvent<HTMLButtonElement>) => void;
}

// A long chat has hundreds of dots and the list re-renders with every streamed chunk: a dot
// renders again only when its own number or state changes.
const NavDot = memo(function NavDot({ id, number, active, onEnter, onLeave, onJump }: NavDotProps) {
  return (
    <Dot
      type="button"
      className={active ? 'nav-dot active' : 'nav-dot'}
      data-message-id={id}
      data-index={number - 1}
      title={`#${number}`}
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
      onClick={onJump}
    />
  );
});

interface DotsProps {
  /** The user messages' ids. */
  ids: readonly string[];
  list: RefObject<HTMLDivElement | null>;
  onEnter: (event: MouseEvent<HTMLButtonElement>) => void;
  onLeave: () => void;
  onJump: (event: MouseEvent<HTMLButtonElement>) => void;
}

/** The dots, with the active one following the list's scroll: a scroll re-renders only these. */
const DotList = memo(function DotList({ ids, list, onEnter, onLeave, onJump }: DotsProps) {
  const [active, setActive] = useState(0);
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const update = () => {
      const listTop = el.getBoundingClientRect().top;
      const topOf = (index: number) =>
        document.getElementById(`message-${ids[index]}`)?.getBoundingClientRect().top ?? Infinity;
      setActive(activeEntry(ids.length, topOf, listTop));
    };
    // One update per frame: a wheel can fire several scroll events between two paints.
    let frame = 0;
    const onScroll = () => {
      if (!frame)
        frame = requestAnimationFrame(() => {
          frame = 0;
          update();
        });
    };
    update();
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      el.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
  }, [ids, list]);

  return ids.map((id, index) => (
    <NavDot
      key={id}
      id={id}
      number={index + 1}
      active={index === active}
      onEnter={onEnter}
      onLeave={onLeave}
      onJump={onJump}
    />
  ));
});

export const MessageNavigator = memo(function MessageNavigator({
  messages,
  list,
  onJump,
}: MessageNavigatorProps) {
  const { t, i18n } = useTranslation();
  // A streamed chunk makes a new message list: the dots (and the layout queries that place the
  // active one) stay as they are unless the questions changed, and the card's texts are worked
  // out only while it shows.
  const shownIds = useRef<readonly string[]>([]);
  const ids = useMemo(() => {
    const next = messages.filter((m) => m.role === 'user').map((m) => m.id);
    const same =
      next.length === shownIds.current.length && next.every((id, i) => id === shownIds.current[i]);
    return same ? shownIds.current : next;
  }, [messages]);
  shownIds.current = ids;
  const strip = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<{ index: number; left: number } | null>(null);

  // New questions appear at the end of the strip.
  useEffect(() => {
    const el = strip.current;
    if (el) el.scrollLeft = el.scrollWidth;
  }, [ids.length]);

  const showCard = useCallback((event: MouseEvent<HTMLButtonElement>) => {
    const dot = event.currentTarget;
    const box = strip.current?.parentElement?.getBoundingClientRect();
    if (!box) return;
    const rect = dot.getBoundingClientRect();
    const centre = rect.left + rect.width / 2 - box.left;
    const left = Math.max(
      CARD_MARGIN,
      Math.min(centre - CARD_WIDTH / 2, box.width - CARD_WIDTH - CARD_MARGIN),
    );
    setHover({ index: Number(dot.dataset.index), left });
  }, []);
  const hideCard = useCallback(() => setHover(null), []);
  const jump = useRef(onJump);
  jump.current = onJump;
  const jumpTo = useCallback((event: MouseEvent<HTMLButtonElement>) => {
    const id = event.currentTarget.dataset.messageId;
    if (id) jump.current(id);
  }, []);

  const card = useMemo(
    () => (hover ? (navigatorEntries(messages)[hover.index] ?? null) : null),
    [hover, messages],
  );
  if (ids.length === 0) return null;
  const reply = (entry: NonNullable<typeof card>) =>
    entry.reply ??
    (entry.toolRuns > 0
      ? `${entry.toolRuns} ${t('chat.toolCallCount')}`
      : t('chat.messageDots.noReply'));

  return (
    <Bar className="message-navigator">
      <Label>{t('chat.messageDots.label', { count: ids.length })}</Label>
      <Strip ref={strip}>
        <DotList ids={ids} list={list} onEnter={showCard} onLeave={hideCard} onJump={jumpTo} />
      </Strip>
      {card && (
        <Card className="nav-card" style={{ left: hover?.left }}>
          <CardLabel>{t('chat.messageDots.user')}</CardLabel>
          <CardText>{card.summary ?? t('chat.attachment')}</CardText>
          <CardLabel>{t('chat.messageDots.assistant')}</CardLabel>
          <CardText>{reply(card)}</CardText>
          <CardFoot>
            {timeSince(card.createdAt, t, i18n.language)} · {t('chat.messageDots.clickToJump')}
          </CardFoot>
        </Card>
      )}
    </Bar>
  );
});

const Bar = styled.div`
  position: relative;
  display: flex;
  align-items: center;
  gap: 10px;
  padding: 6px 20px;
  border-bottom: 1px solid var(--border-color, #8883);
  font-size: 12px;
  color: var(--text-secondary, #888);
`;
const Label = styled.span`
  flex: none;
`;
const Strip = styled.div`
  display: flex;
  align-items: center;
  gap: 6px;
  overflow-x: auto;
  scrollbar-width: none;
  padding: 4px 2px;
  min-width: 0;
`;
const Dot = styled.button`
  flex: none;
  width: 10px;
  height: 10px;
  padding: 0;
  border-radius: 50%;
  border: 1px solid var(--primary-color, #3b82f6);
  background: transparent;
  cursor: pointer;
  &.active {
    background: var(--primary-color, #3b82f6);
  }
  &:hover {
    transform: scale(1.3);
  }
`;
const Card = styled.div`
  position: absolute;
  top: 100%;
  z-index: 20;
  width: ${CARD_WIDTH}px;
  box-sizing: border-box;
  margin-top: 4px;
  padding: 10px 12px;
  border-radius: 8px;
  border: 1px solid var(--border-color, #8884);
  background: var(--bg-primary, #fff);
  color: var(--text-primary, #222);
  box-shadow: 0 6px 20px rgba(0, 0, 0, 0.18);
  pointer-events: none;
`;
const CardLabel = styled.div`
  font-weight: 600;
  color: var(--text-secondary, #888);
`;
const CardText = styled.div`
  margin: 2px 0 8px;
  overflow-wrap: anywhere;
  line-height: 1.5;
`;
const CardFoot = styled.div`
  color: var(--text-secondary, #888);
`;
