// The pieces the pet page draws around its character: the 2D stand-in, the menu, the chat panel
// with its plan ring and the working badge. They hold no state of their own beyond hover.
import { forwardRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { css, keyframes } from 'styled-components';
import type { PlanStep } from '../chat';
import { elapsedText, planFigures } from './layout';
import type { PetChatMessage } from './chat/snapshot';

const fadeIn = keyframes`from { opacity: 0; transform: translateY(4px); } to { opacity: 1; transform: none; }`;
const bounceDot = keyframes`0%, 80%, 100% { transform: translateY(0); opacity: 0.45; } 40% { transform: translateY(-4px); opacity: 1; }`;
const blink = keyframes`0%, 94%, 100% { transform: scaleY(1); } 97% { transform: scaleY(0.1); }`;

const Card = css`
  background: rgba(255, 255, 255, 0.98);
  backdrop-filter: blur(12px);
  border-radius: 14px;
  box-shadow:
    0 8px 28px rgba(60, 40, 120, 0.22),
    0 1px 3px rgba(60, 40, 120, 0.12);
  color: #2a2540;
`;

// ---------------------------------------------------------------- 2D character

const Flat = styled.div`
  position: relative;
  width: 100%;
  height: 100%;
  img {
    width: 100%;
    height: 100%;
    border-radius: 50%;
    object-fit: cover;
    display: block;
    pointer-events: none;
  }
`;

const Eye = styled.span<{ $closed: boolean }>`
  position: absolute;
  top: 42%;
  width: 8px;
  height: ${({ $closed }) => ($closed ? 4 : 10)}px;
  border-radius: ${({ $closed }) => ($closed ? '8px 8px 0 0' : '50%')};
  background: ${({ $closed }) => ($closed ? 'transparent' : '#231942')};
  border: ${({ $closed }) => ($closed ? '2px solid #231942' : 'none')};
  border-bottom: none;
  animation: ${blink} 5s infinite;
`;

const Cheek = styled.span`
  position: absolute;
  top: 56%;
  width: 10px;
  height: 6px;
  border-radius: 50%;
  background: rgba(255, 138, 158, 0.75);
`;

export function Pet2D({ mood }: { mood: string }) {
  const { t } = useTranslation();
  const closed = mood === 'happy' || mood === 'excited';
  return (
    <Flat data-pet-2d="">
      <img src="/app-icons/icon.png" alt={t('pet.alt')} draggable={false} />
      <Eye $closed={closed} style={{ left: '36%' }} />
      <Eye $closed={closed} style={{ right: '36%' }} />
      <Cheek style={{ left: '26%' }} />
      <Cheek style={{ right: '26%' }} />
    </Flat>
  );
}

// ---------------------------------------------------------------- menu

const MenuBox = styled.div`
  ${Card};
  position: absolute;
  left: 50%;
  bottom: 150px;
  transform: translateX(-50%);
  min-width: 168px;
  padding: 6px;
  animation: ${fadeIn} 0.15s ease-out;
  cursor: default;
`;

const MenuItem = styled.button<{ $danger?: boolean }>`
  display: block;
  width: 100%;
  padding: 7px 12px;
  border: 0;
  border-radius: 8px;
  background: transparent;
  text-align: left;
  white-space: nowrap;
  font-size: 13px;
  color: ${({ $danger }) => ($danger ? '#e5484d' : 'inherit')};
  cursor: pointer;
  &:hover {
    background: ${({ $danger }) => ($danger ? 'rgba(229, 72, 77, 0.1)' : 'rgba(124, 92, 255, 0.1)')};
  }
`;

const Separator = styled.div`
  height: 1px;
  margin: 4px 6px;
  background: rgba(42, 37, 64, 0.1);
`;

export interface MenuEntry {
  key: string;
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export const PetMenu = forwardRef<HTMLDivElement, { entries: (MenuEntry | 'separator')[] }>(
  function PetMenu({ entries }, ref) {
    return (
      <MenuBox ref={ref} data-pet-menu="" role="menu">
        {entries.map((entry, i) =>
          entry === 'separator' ? (
            <Separator key={`sep-${i}`} />
          ) : (
            <MenuItem
              key={entry.key}
              role="menuitem"
              data-menu={entry.key}
              $danger={entry.danger}
              onClick={entry.onSelect}
            >
              {entry.label}
            </MenuItem>
          ),
        )}
      </MenuBox>
    );
  },
);

// ---------------------------------------------------------------- plan ring

const RING = 26;

function Ring({ ratio, children }: { ratio: number; children?: ReactNode }) {
  const r = RING / 2 - 3;
  const length = 2 * Math.PI * r;
  return (
    <svg width={RING} height={RING} viewBox={`0 0 ${RING} ${RING}`} aria-hidden="true">
      <circle cx={RING / 2} cy={RING / 2} r={r} fill="none" stroke="#e6e1fb" strokeWidth={3} />
      <circle
        cx={RING / 2}
        cy={RING / 2}
        r={r}
        fill="none"
        stroke="#7c5cff"
        strokeWidth={3}
        strokeLinecap="round"
        strokeDasharray={`${length * ratio} ${length}`}
        transform={`rotate(-90 ${RING / 2} ${RING / 2})`}
      />
      {children}
    </svg>
  );
}

const PlanHead = styled.div`
  position: relative;
  display: flex;
  align-items: center;
  gap: 6px;
  padding: 8px 12px 4px;
  font-size: 12px;
  color: #5b5478;
`;

const PlanList = styled.div`
  ${Card};
  position: absolute;
  top: 36px;
  left: 8px;
  right: 8px;
  z-index: 2;
  padding: 8px 10px;
  font-size: 12px;
  animation: ${fadeIn} 0.15s ease-out;
  ol {
    list-style: none;
    margin: 6px 0 0;
    padding: 0;
  }
  li {
    display: flex;
    gap: 6px;
    padding: 2px 0;
  }
`;

const STEP_COLOURS: Record<string, string> = {
  completed: '#2f9e6a',
  in_progress: '#7c5cff',
};

function PlanRing({ plan }: { plan: readonly PlanStep[] }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const figures = planFigures(plan);
  return (
    <PlanHead
      data-pet-plan=""
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
    >
      <Ring ratio={figures.ratio} />
      <span>
        {figures.done}/{figures.total}
      </span>
      {open && (
        <PlanList>
          <strong>{t('chat.plan.title')}</strong> ·{' '}
          {t('chat.plan.progress', { completed: figures.done, total: figures.total })}
          <ol>
            {plan.map((step, i) => (
              <li key={i} style={{ color: STEP_COLOURS[step.status] ?? '#5b5478' }}>
                <span>{step.status === 'completed' ? '✓' : i + 1}</span>
                <span>{step.step}</span>
              </li>
            ))}
          </ol>
        </PlanList>
      )}
    </PlanHead>
  );
}

// ---------------------------------------------------------------- chat panel

const Panel = styled.div<{ $flipped: boolean }>`
  ${Card};
  position: absolute;
  right: 155px;
  ${({ $flipped }) => ($flipped ? 'top: 10px;' : 'bottom: 10px;')}
  width: 270px;
  max-height: 360px;
  display: flex;
  flex-direction: column;
  overflow: hidden;
  animation: ${fadeIn} 0.15s ease-out;
  cursor: default;
`;

const Messages = styled.div`
  max-height: 280px;
  overflow-y: auto;
  padding: 8px 10px 4px;
  display: flex;
  flex-direction: column;
  gap: 6px;
  &:empty {
    display: none;
  }
`;

const Bubble = styled.div<{ $mine: boolean }>`
  max-width: 85%;
  align-self: ${({ $mine }) => ($mine ? 'flex-end' : 'flex-start')};
  padding: 6px 10px;
  border-radius: 12px;
  font-size: 13px;
  line-height: 1.45;
  white-space: pre-wrap;
  word-break: break-word;
  ${({ $mine }) =>
    $mine
      ? css`
          background: linear-gradient(135deg, #8b6cf6, #6a4de0);
          color: #fff;
          border-bottom-right-radius: 4px;
        `
      : css`
          background: #f2effc;
          color: #2a2540;
          border-bottom-left-radius: 4px;
        `}
`;

const Dots = styled.span`
  display: inline-flex;
  gap: 3px;
  margin-left: 4px;
  vertical-align: middle;
  i {
    width: 5px;
    height: 5px;
    border-radius: 50%;
    background: #7c5cff;
    animation: ${bounceDot} 1.2s infinite ease-in-out;
  }
  i:nth-child(2) {
    animation-delay: 0.15s;
  }
  i:nth-child(3) {
    animation-delay: 0.3s;
  }
`;

const Elapsed = styled.span`
  margin-left: 6px;
  font-size: 11px;
  color: #8a83a6;
`;

const ErrorLine = styled.div`
  padding: 2px 12px 4px;
  font-size: 12px;
  color: #e5484d;
`;

const InputRow = styled.div`
  display: flex;
  gap: 6px;
  padding: 8px;
  border-top: 1px solid rgba(42, 37, 64, 0.08);
  input {
    flex: 1;
    min-width: 0;
    height: 30px;
    padding: 0 10px;
    border: 1px solid #ddd6f7;
    border-radius: 15px;
    font-size: 13px;
    outline: none;
    background: #fff;
    color: #2a2540;
    text-overflow: ellipsis;
    /* The English hint is long for a 270 px panel. */
    &::placeholder {
      font-size: 12px;
    }
    &:focus {
      border-color: #7c5cff;
    }
    &:disabled {
      background: #f6f4fc;
    }
  }
  button {
    width: 30px;
    height: 30px;
    border: 0;
    border-radius: 50%;
    background: linear-gradient(135deg, #8b6cf6, #6a4de0);
    color: #fff;
    font-size: 13px;
    cursor: pointer;
  }
`;

function Typing({ elapsed }: { elapsed: number }) {
  const { t } = useTranslation();
  const [key, values] = elapsedText(elapsed);
  return (
    <>
      <Dots data-pet-typing="">
        <i />
        <i />
        <i />
      </Dots>
      <Elapsed>{t(key, values)}</Elapsed>
    </>
  );
}

export interface ChatPanelProps {
  flipped: boolean;
  messages: PetChatMessage[];
  loading: boolean;
  plan: PlanStep[];
  error: string | null;
  elapsed: number;
  input: string;
  onInput: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
  inputRef: React.Ref<HTMLInputElement>;
  messagesRef: React.Ref<HTMLDivElement>;
}

export const ChatPanel = forwardRef<HTMLDivElement, ChatPanelProps>(function ChatPanel(props, ref) {
  const { t } = useTranslation();
  const { messages, loading, elapsed } = props;
  const typingText = t('chat.assistantTyping');
  const last = messages[messages.length - 1];
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    e.preventDefault();
    props.onSend();
  };
  const plan = planFigures(props.plan);
  return (
    <Panel ref={ref} $flipped={props.flipped} data-pet-chat="">
      {plan.inProgress && <PlanRing plan={props.plan} />}
      <Messages ref={props.messagesRef}>
        {messages.map((m, i) => {
          const mine = m.role === 'user';
          const placeholder = !mine && m.content === typingText;
          const trailing = !mine && loading && i === messages.length - 1;
          return (
            <Bubble key={m.id} $mine={mine} data-role={m.role}>
              {placeholder ? (
                <Typing elapsed={elapsed} />
              ) : (
                <>
                  {m.content}
                  {trailing && <Typing elapsed={elapsed} />}
                </>
              )}
            </Bubble>
          );
        })}
        {loading && last?.role === 'user' && (
          <Bubble $mine={false} data-role="assistant">
            <Typing elapsed={elapsed} />
          </Bubble>
        )}
      </Messages>
      {props.error && <ErrorLine role="alert">{props.error}</ErrorLine>}
      <InputRow>
        <input
          ref={props.inputRef}
          value={props.input}
          placeholder={t('pet.chat.placeholder')}
          disabled={loading}
          onChange={(e) => props.onInput(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {loading ? (
          <button type="button" title={t('pet.chat.stop')} onClick={props.onStop}>
            ■
          </button>
        ) : (
          <button type="button" title={t('pet.chat.send')} onClick={props.onSend}>
            ➤
          </button>
        )}
      </InputRow>
    </Panel>
  );
});

// ---------------------------------------------------------------- status badge

const Badge = styled.div`
  ${Card};
  position: absolute;
  right: 159px;
  bottom: 26px;
  width: 40px;
  height: 40px;
  border-radius: 50%;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 9px;
  animation: ${fadeIn} 0.18s ease-out;
  svg text {
    font-size: 8px;
    fill: #5b5478;
  }
`;

export function StatusBadge({ plan }: { plan: readonly PlanStep[] }) {
  const figures = planFigures(plan);
  return (
    <Badge data-pet-status="">
      {figures.inProgress ? (
        <Ring ratio={figures.ratio}>
          <text x={RING / 2} y={RING / 2 + 3} textAnchor="middle">
            {figures.done}/{figures.total}
          </text>
        </Ring>
      ) : (
        <Dots>
          <i />
          <i />
          <i />
        </Dots>
      )}
    </Badge>
  );
}
