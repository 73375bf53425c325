// The page of the pet window: the character (3D, or a 2D picture without WebGL), its moods and
// lines, the right-click menu, the hover chat that relays to the main window, the working badge,
// and the window's own size around whatever is open. Every timer and listener goes with the page.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { createGlobalStyle, css, keyframes } from 'styled-components';
import type { PlanStep } from '../chat';
import { resolveConnection } from '../gateway/connection';
import { invokeCommand, isDesktop, listenPayload, windowShell } from '../platform';
import { useBodyMotion } from './bodyMotion';
import { Pet3D } from './Pet3D';
import { ChatPanel, Pet2D, PetMenu, StatusBadge, type MenuEntry } from './PetView';
import {
  baseWidth,
  BASE_SIZE,
  CHARACTER_SIZE,
  CHAT_WIDTH,
  chatHeight,
  menuWindow,
  shouldFlip,
  statusShown as deriveStatusShown,
  toPhysical,
  type WindowRequest,
} from './layout';
import { disablePet, getPetSkin, onPetEnabledChanged, onPetSkinChanged } from './petBridge';
import {
  onPetChatUpdate,
  sendPetChat,
  stopPetChat,
  subscribePetChat,
  subscribePetStatus,
} from './chat/petSide';
import type { PetChatMessage, PetChatSnapshot } from './chat/snapshot';

type Mood = 'normal' | 'happy' | 'sleepy' | 'excited';
const MOOD_PICKS: Mood[] = ['normal', 'normal', 'normal', 'happy', 'sleepy'];

const GREETING = '你好呀';
const WELCOME_BACK = '你好呀！';

async function isMainWindowVisible(): Promise<boolean> {
  try {
    return (await invokeCommand<boolean>('is_main_window_visible')) !== false;
  } catch {
    return true;
  }
}

async function requestWindow(request: WindowRequest): Promise<void> {
  if (!isDesktop) return;
  const scale = await windowShell.scaleFactor();
  await invokeCommand('set_pet_window_bounds', { ...toPhysical(request, scale) });
}

const nextFrames = () =>
  new Promise<void>((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve())),
  );

// ---------------------------------------------------------------- look

const PageStyle = createGlobalStyle`
  html, body, #root {
    background: transparent !important;
    overflow: hidden !important;
    margin: 0;
    width: 100%;
    height: 100%;
  }
  ::-webkit-scrollbar { display: none; }
`;

const wiggle = keyframes`0%, 100% { rotate: -3deg; } 50% { rotate: 3deg; }`;
const bounce = keyframes`0% { transform: scale(1); } 30% { transform: scale(1.12, 0.9); } 60% { transform: scale(0.95, 1.06); } 100% { transform: scale(1); }`;
const rise = keyframes`0% { opacity: 0; transform: translateY(0) scale(0.6); } 30% { opacity: 1; } 100% { opacity: 0; transform: translateY(-40px) scale(1.1); }`;

const Container = styled.div<{ $dragging: boolean }>`
  position: fixed;
  inset: 0;
  overflow: hidden;
  user-select: none;
  font-family: -apple-system, 'PingFang SC', 'Microsoft YaHei', 'Noto Sans CJK SC', sans-serif;
  cursor: ${({ $dragging }) => ($dragging ? 'grabbing' : 'grab')};
`;

/**
 * A soft round shadow 6 px below the character's body, fading over `blur` px either side of
 * its edge: the round model's body (36 px in radius, a little below the box's
 * middle) or the 2D picture's full circle.
 */
function shadow(flat: boolean, color: string, clear: string, blur: number) {
  const [radius, at] = flat
    ? [CHARACTER_SIZE / 2, '50% calc(50% + 6px)']
    : [36, '52% calc(57% + 6px)'];
  return `radial-gradient(circle ${radius + blur}px at ${at}, ${color} ${radius - blur}px, ${clear} ${radius + blur}px)`;
}

const Body = styled.div<{
  $flat: boolean;
  $centred: boolean;
  $flipped: boolean;
  $dragging: boolean;
  $bouncing: boolean;
}>`
  position: absolute;
  width: ${CHARACTER_SIZE}px;
  height: ${CHARACTER_SIZE}px;
  ${({ $flipped }) => ($flipped ? 'top: 10px;' : 'bottom: 10px;')}
  ${({ $centred }) =>
    $centred
      ? css`
          left: 50%;
          margin-left: -${CHARACTER_SIZE / 2}px;
        `
      : 'right: 10px;'}
  /* It floats and swells on the pet's frames (useBodyMotion), in a layer of its own. */
  will-change: translate, scale;
  isolation: isolate;
  /* The soft shadow under the body, and its violet twin shown on hover: gradients painted once.
     A drop-shadow filter would be worked out again for every frame the 3D canvas draws, which
     in a webview without a GPU cost more than drawing the model itself. */
  &::before,
  &::after {
    content: '';
    position: absolute;
    inset: 0;
    z-index: -1;
    pointer-events: none;
    transition: opacity 0.2s;
  }
  &::before {
    background: ${({ $flat }) => shadow($flat, 'rgba(40, 30, 80, 0.25)', 'rgba(40, 30, 80, 0)', 10)};
  }
  &::after {
    opacity: 0;
    background: ${({ $flat }) =>
      shadow($flat, 'rgba(124, 92, 255, 0.55)', 'rgba(124, 92, 255, 0)', 14)};
  }
  &:hover::before {
    opacity: 0;
  }
  &:hover::after {
    opacity: 1;
  }
  > .pet-inner {
    width: 100%;
    height: 100%;
    ${({ $dragging }) =>
      $dragging &&
      css`
        animation: ${wiggle} 0.2s ease-in-out infinite;
      `}
    ${({ $bouncing, $dragging }) =>
      $bouncing &&
      !$dragging &&
      css`
        animation: ${bounce} 0.5s ease-out;
      `}
  }
`;

const Sparkle = styled.span<{ $delay: number; $left: number }>`
  position: absolute;
  top: 10px;
  left: ${({ $left }) => $left}%;
  font-size: 18px;
  opacity: 0;
  pointer-events: none;
  animation: ${rise} 1s ease-out ${({ $delay }) => $delay}s forwards;
`;

// ---------------------------------------------------------------- page

export default function PetPage() {
  const { t } = useTranslation();
  const [mood, setMood] = useState<Mood>('normal');
  const [skin, setSkin] = useState('light');
  const [use3D, setUse3D] = useState(true);
  const [speech, setSpeech] = useState({ text: '', signal: 0 });
  const [tapSignal, setTapSignal] = useState(0);
  const [dragging, setDragging] = useState(false);
  const [bouncing, setBouncing] = useState(false);
  const [sparkles, setSparkles] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [chatOpen, setChatOpen] = useState(false);
  const [flipped, setFlipped] = useState(false);
  const [pinned, setPinned] = useState(true);
  const [mainVisible, setMainVisible] = useState<boolean | null>(null);
  const [alwaysOnTop, setAlwaysOnTop] = useState(true);
  const [messages, setMessages] = useState<PetChatMessage[]>([]);
  const [loading, setLoading] = useState(false);
  const [plan, setPlan] = useState<PlanStep[]>([]);
  const [chatError, setChatError] = useState<string | null>(null);
  const [loadingSince, setLoadingSince] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [input, setInput] = useState('');

  const menuRef = useRef<HTMLDivElement>(null);
  const containerRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const messagesRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  useBodyMotion(bodyRef);
  const greetingArmed = useRef(true);
  const greeted = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const state = useRef({ dragging, menuOpen, chatOpen, mood, alwaysOnTop, mainVisible });
  state.current = { dragging, menuOpen, chatOpen, mood, alwaysOnTop, mainVisible };

  const statusShown = deriveStatusShown(isDesktop, alwaysOnTop, mainVisible, loading);
  const badgeVisible = statusShown && !chatOpen && !menuOpen;

  /** A timeout that is cleared with the page. */
  const later = useCallback((fn: () => void, ms: number) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
    return id;
  }, []);
  const cancel = useCallback((id: ReturnType<typeof setTimeout> | null) => {
    if (id === null) return;
    clearTimeout(id);
    timers.current.delete(id);
  }, []);
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const id of pending) clearTimeout(id);
      pending.clear();
    };
  }, []);

  const say = useCallback((text: string) => {
    setSpeech((s) => ({ text, signal: s.signal + 1 }));
  }, []);
  const sayMood = useCallback(
    (which?: Mood) => {
      const lines = t(`pet.mood.${which ?? state.current.mood}`, { returnObjects: true });
      if (!Array.isArray(lines) || lines.length === 0) return;
      say(String(lines[Math.floor(Math.random() * lines.length)]));
    },
    [t, say],
  );

  // ---- skin ----
  useEffect(() => {
    if (!isDesktop) return;
    let live = true;
    void getPetSkin().then((s) => {
      if (live && s !== null) setSkin(s);
    });
    const off = onPetSkinChanged((s) => setSkin(s));
    return () => {
      live = false;
      off();
    };
  }, []);

  // ---- environment: main window visibility and always-on-top ----
  const refreshEnvironment = useCallback(async () => {
    try {
      const [visible, onTop] = await Promise.all([
        isMainWindowVisible(),
        windowShell.isAlwaysOnTop(),
      ]);
      setMainVisible(visible);
      setAlwaysOnTop(onTop);
      if (visible && state.current.chatOpen) setChatOpen(false);
    } catch (e) {
      console.error('刷新桌宠环境状态失败:', e);
    }
  }, []);

  useEffect(() => {
    if (!isDesktop) return;
    void refreshEnvironment();
    let trailing: ReturnType<typeof setTimeout> | null = null;
    const onEvent = () => {
      void refreshEnvironment();
      cancel(trailing);
      trailing = later(() => void refreshEnvironment(), 220);
    };
    const offs: Array<() => void> = [];
    try {
      offs.push(listenPayload('main-window-visibility', onEvent));
      offs.push(listenPayload('main-window-visibility-changed', onEvent));
    } catch (e) {
      console.error('监听主窗口可见性事件失败:', e);
    }
    return () => {
      cancel(trailing);
      for (const off of offs) off();
    };
  }, [refreshEnvironment, later, cancel]);

  useEffect(() => {
    if (isDesktop && alwaysOnTop && mainVisible === false) void subscribePetStatus();
  }, [alwaysOnTop, mainVisible]);

  // ---- snapshots ----
  useEffect(() => {
    return onPetChatUpdate((snapshot: PetChatSnapshot) => {
      setMessages(Array.isArray(snapshot.messages) ? snapshot.messages : []);
      const isLoading = Boolean(snapshot.isLoading);
      setLoading(isLoading);
      setPlan(Array.isArray(snapshot.plan) ? snapshot.plan : []);
      setChatError(snapshot.error ?? null);
      setLoadingSince((since) => (isLoading ? (since ?? Date.now()) : null));
      requestAnimationFrame(() => {
        const box = messagesRef.current;
        if (box) box.scrollTop = box.scrollHeight;
      });
    });
  }, []);

  useEffect(() => {
    if (loadingSince === null) {
      setElapsed(0);
      return;
    }
    const tick = () => setElapsed(Math.floor((Date.now() - loadingSince) / 1000));
    tick();
    const id = setInterval(tick, 1000);
    return () => clearInterval(id);
  }, [loadingSince]);

  useEffect(() => {
    if (!chatError) return;
    const id = later(() => setChatError(null), 4000);
    return () => cancel(id);
  }, [chatError, later, cancel]);

  // ---- window size, A: the menu ----
  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        if (menuOpen) {
          await nextFrames();
          const menu = menuRef.current?.getBoundingClientRect();
          const box = containerRef.current?.getBoundingClientRect();
          if (!live || !menu || !box) return;
          await requestWindow(menuWindow(menu.width, box.bottom, menu.top));
        } else {
          await requestWindow({
            width: baseWidth(statusShown),
            height: BASE_SIZE,
            anchor: 'bottom-center',
          });
        }
      } catch (e) {
        console.error('调整窗口大小失败:', e);
      }
    })();
    return () => {
      live = false;
    };
    // Only the menu opening or closing resizes for the menu.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [menuOpen]);

  // ---- window size, B: the chat panel and the badge ----
  const sizing = useRef(0);
  const flippedRef = useRef(flipped);
  flippedRef.current = flipped;
  useEffect(() => {
    const run = ++sizing.current;
    const current = () => run === sizing.current;
    void (async () => {
      try {
        const width = baseWidth(statusShown);
        if (chatOpen) {
          await nextFrames();
          if (!current() || !state.current.chatOpen) return;
          const measured = panelRef.current?.getBoundingClientRect().height;
          const panel = measured ? Math.ceil(measured) : 60;
          const height = chatHeight(panel);
          let flip = flippedRef.current;
          try {
            const [position, scale] = await Promise.all([
              windowShell.outerPosition(),
              windowShell.scaleFactor(),
            ]);
            flip = shouldFlip(position.y, scale, height);
            if (flip !== flippedRef.current) setFlipped(flip);
          } catch {
            // The last known direction stays.
          }
          if (!current()) return;
          await requestWindow({
            width: CHAT_WIDTH,
            height,
            anchor: flip ? 'top-right' : 'bottom-right',
          });
        } else if (flippedRef.current) {
          await requestWindow({ width, height: BASE_SIZE, anchor: 'top-right' });
          setFlipped(false);
        } else {
          if (!current()) return;
          await requestWindow({ width, height: BASE_SIZE, anchor: 'bottom-right' });
        }
      } catch (e) {
        console.error('调整聊天窗口大小失败:', e);
      }
    })();
  }, [chatOpen, messages, loading, chatError, statusShown]);

  // ---- hover chat ----
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const openChat = useCallback(() => {
    setMenuOpen(false);
    setChatOpen(true);
    void subscribePetChat();
    later(() => inputRef.current?.focus(), 120);
  }, [later]);

  const onEnter = useCallback(async () => {
    cancel(closeTimer.current);
    closeTimer.current = null;
    const s = state.current;
    if (s.dragging || s.menuOpen || s.chatOpen) return;
    if (!isDesktop) {
      openChat();
      return;
    }
    if (s.alwaysOnTop && s.mainVisible === false) {
      openChat();
      return;
    }
    let qualifies = false;
    try {
      const [visible, onTop] = await Promise.all([
        isMainWindowVisible(),
        windowShell.isAlwaysOnTop(),
      ]);
      setMainVisible(visible);
      setAlwaysOnTop(onTop);
      qualifies = onTop && !visible;
    } catch (e) {
      console.error('悬停检查环境状态失败:', e);
    }
    const now = state.current;
    if (qualifies && !now.dragging && !now.menuOpen && !now.chatOpen) openChat();
  }, [cancel, openChat]);

  const onLeave = useCallback(() => {
    if (!state.current.chatOpen) return;
    cancel(closeTimer.current);
    closeTimer.current = later(() => {
      closeTimer.current = null;
      setChatOpen(false);
    }, 250);
  }, [cancel, later]);

  const send = useCallback(async () => {
    const text = input.trim();
    if (!text || loading) return;
    setInput('');
    try {
      await sendPetChat(text);
    } catch (e) {
      console.error('发送桌宠聊天消息失败:', e);
      setChatError(t('pet.chat.sendFailed'));
    }
  }, [input, loading, t]);

  const stop = useCallback(async () => {
    try {
      await stopPetChat();
    } catch (e) {
      console.error('停止桌宠聊天生成失败:', e);
    }
  }, []);

  // ---- character life ----
  useEffect(() => {
    const moods = setInterval(() => {
      setMood(MOOD_PICKS[Math.floor(Math.random() * MOOD_PICKS.length)]);
    }, 15000);
    const chatter = setInterval(() => {
      if (!state.current.dragging && Math.random() > 0.6) sayMood();
    }, 20000);
    return () => {
      clearInterval(moods);
      clearInterval(chatter);
    };
  }, [sayMood]);

  const onReady = useCallback(() => {
    if (greeted.current) return;
    greeted.current = true;
    later(() => say(GREETING), 1500);
  }, [later, say]);

  useEffect(() => {
    if (!isDesktop) return;
    return onPetEnabledChanged((enabled) => {
      if (!enabled) {
        greetingArmed.current = true;
        return;
      }
      if (!greetingArmed.current) return;
      greetingArmed.current = false;
      later(() => say(WELCOME_BACK), 300);
    });
  }, [later, say]);

  const moodTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const react = useCallback(
    (to: Mood, withTap: boolean) => {
      setBouncing(true);
      later(() => setBouncing(false), 500);
      setSparkles(true);
      later(() => setSparkles(false), 1200);
      setMood(to);
      cancel(moodTimer.current);
      moodTimer.current = later(() => setMood('normal'), 3000);
      if (withTap) setTapSignal((n) => n + 1);
      sayMood(to);
    },
    [later, cancel, sayMood],
  );

  const inside = (target: EventTarget | null, marker: string) =>
    target instanceof Element && target.closest(`[${marker}]`) !== null;

  const onClick = (e: MouseEvent) => {
    if (inside(e.target, 'data-pet-chat') || inside(e.target, 'data-pet-menu')) return;
    // A Shift press belongs to the rotation, not to a click reaction.
    if (e.button !== 0 || e.shiftKey) return;
    react('happy', true);
  };

  const showMain = async () => {
    try {
      await invokeCommand('show_main_window');
    } catch (e) {
      console.error('打开主窗口失败:', e);
    }
  };

  const onDoubleClick = (e: MouseEvent) => {
    if (inside(e.target, 'data-pet-chat') || inside(e.target, 'data-pet-menu')) return;
    setChatOpen(false);
    void showMain();
  };

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || e.shiftKey) return;
    if (inside(e.target, 'data-pet-menu') || inside(e.target, 'data-pet-chat')) return;
    if (state.current.menuOpen) {
      setMenuOpen(false);
      return;
    }
    setMenuOpen(false);
    setDragging(true);
    windowShell
      .startDragging()
      .catch((error) => console.error('拖拽失败:', error))
      .finally(() => setDragging(false));
  };

  const onContextMenu = async (e: MouseEvent) => {
    e.preventDefault();
    if (inside(e.target, 'data-pet-menu')) return;
    setChatOpen(false);
    try {
      setPinned(await windowShell.isAlwaysOnTop());
    } catch (error) {
      console.error('获取置顶状态失败:', error);
    }
    setMenuOpen(true);
  };

  useEffect(() => {
    const up = () => setDragging(false);
    window.addEventListener('mouseup', up);
    return () => window.removeEventListener('mouseup', up);
  }, []);

  useEffect(() => {
    if (!menuOpen) return;
    const outside = (e: globalThis.MouseEvent) => {
      if (!inside(e.target, 'data-pet-menu')) setMenuOpen(false);
    };
    window.addEventListener('mousedown', outside, true);
    return () => window.removeEventListener('mousedown', outside, true);
  }, [menuOpen]);

  // ---- menu ----
  const entries: (MenuEntry | 'separator')[] = [
    {
      key: 'showMain',
      label: t('pet.menu.showMain'),
      onSelect: () => {
        setMenuOpen(false);
        setChatOpen(false);
        void showMain();
      },
    },
    {
      key: 'playGame',
      label: t('pet.menu.playGame'),
      onSelect: () => {
        setMenuOpen(false);
        void (async () => {
          try {
            const { mode, httpBase } = resolveConnection();
            const query = new URLSearchParams({ mode });
            if (httpBase) query.set('ep', httpBase);
            await invokeCommand('open_game_window', { query: query.toString() });
          } catch (e) {
            console.error('打开游戏窗口失败:', e);
          }
        })();
      },
    },
    {
      key: 'petMe',
      label: t('pet.menu.petMe'),
      onSelect: () => {
        setMenuOpen(false);
        react('excited', false);
      },
    },
    {
      key: pinned ? 'unpin' : 'pin',
      label: t(pinned ? 'pet.menu.unpin' : 'pet.menu.pin'),
      onSelect: () => {
        setMenuOpen(false);
        const next = !pinned;
        void (async () => {
          try {
            await windowShell.setAlwaysOnTop(next);
            setPinned(next);
            setAlwaysOnTop(next);
            say(t(next ? 'pet.bubble.pinned' : 'pet.bubble.unpinned'));
          } catch (e) {
            console.error('切换置顶失败:', e);
          }
        })();
      },
    },
    'separator',
    {
      key: 'hide',
      label: t('pet.menu.hide'),
      danger: true,
      onSelect: () => {
        setMenuOpen(false);
        disablePet().catch((e) => console.error('隐藏桌宠失败:', e));
      },
    },
  ];

  const onFallback = useCallback((reason: string) => {
    console.warn('[Pet3D] 回退到 2D 渲染:', reason);
    setUse3D(false);
  }, []);

  return (
    <Container
      ref={containerRef}
      data-pet-container=""
      $dragging={dragging}
      onMouseEnter={() => void onEnter()}
      onMouseLeave={onLeave}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onMouseDown={onMouseDown}
      onContextMenu={(e) => void onContextMenu(e)}
    >
      <PageStyle />
      {badgeVisible && <StatusBadge plan={plan} />}
      {chatOpen && (
        <ChatPanel
          ref={panelRef}
          flipped={flipped}
          messages={messages}
          loading={loading}
          plan={plan}
          error={chatError}
          elapsed={elapsed}
          input={input}
          onInput={setInput}
          onSend={() => void send()}
          onStop={() => void stop()}
          inputRef={inputRef}
          messagesRef={messagesRef}
        />
      )}
      <Body
        ref={bodyRef}
        className="pet-body"
        $flat={!use3D}
        $centred={menuOpen}
        $flipped={flipped}
        $dragging={dragging}
        $bouncing={bouncing}
      >
        <div className="pet-inner">
          {use3D ? (
            <Pet3D
              size={CHARACTER_SIZE}
              mood={mood}
              skin={skin}
              dragging={dragging}
              tapSignal={tapSignal}
              speechSignal={speech.signal}
              speechText={speech.text}
              rotateGesture="shift"
              onFallback={onFallback}
              onReady={onReady}
            />
          ) : (
            <Pet2D mood={mood} />
          )}
        </div>
        {sparkles &&
          ['✨', '⭐', '✨'].map((s, i) => (
            <Sparkle key={i} $delay={i * 0.15} $left={20 + i * 28}>
              {s}
            </Sparkle>
          ))}
      </Body>
      {menuOpen && <PetMenu ref={menuRef} entries={entries} />}
    </Container>
  );
}
