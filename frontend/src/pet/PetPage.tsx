// The page of the pet window: the character (3D, or a 2D picture without WebGL), its moods and
// lines, the right-click menu, the hover chat that relays to the main window, the working badge,
// and the window's own size around whatever is open. Every timer and listener goes with the page.
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../platform';
import { useBodyMotion } from './bodyMotion';
import { Pet3D } from './Pet3D';
import { ChatPanel, Pet2D, PetMenu, StatusBadge } from './PetView';
import { CHARACTER_SIZE, statusShown as deriveStatusShown } from './layout';
import { Body, Container, PageStyle, Sparkle } from './petPageLook';
import { petMenuEntries } from './petMenuEntries';
import { usePageTimers } from './usePageTimers';
import { usePetChatState } from './usePetChatState';
import { usePetEnvironment } from './usePetEnvironment';
import { usePetHoverChat } from './usePetHoverChat';
import { usePetLife } from './usePetLife';
import { usePetPanels } from './usePetPanels';
import { usePetPointer } from './usePetPointer';
import { usePetSkin } from './usePetSkin';
import { usePetWindowSize } from './usePetWindowSize';

export default function PetPage() {
  const { t } = useTranslation();
  const [use3D, setUse3D] = useState(true);
  const panels = usePetPanels();
  const { dragging, menuOpen, chatOpen, setChatOpen } = panels;

  const bodyRef = useRef<HTMLDivElement>(null);
  useBodyMotion(bodyRef);
  const timers = usePageTimers();
  const skin = usePetSkin();
  const environment = usePetEnvironment(timers, () => {
    if (panels.now.current.chatOpen) setChatOpen(false);
  });
  const chat = usePetChatState(timers);

  const statusShown = deriveStatusShown(
    isDesktop,
    environment.alwaysOnTop,
    environment.mainVisible,
    chat.loading,
  );
  const badgeVisible = statusShown && !chatOpen && !menuOpen;

  const { flipped, menuRef, containerRef, panelRef } = usePetWindowSize(
    menuOpen,
    chatOpen,
    statusShown,
    { messages: chat.messages, loading: chat.loading, error: chat.chatError },
  );
  const life = usePetLife(timers, dragging);
  const hover = usePetHoverChat(timers, panels, environment);
  const pointer = usePetPointer(panels, life.react);
  const entries = petMenuEntries({
    t,
    panels,
    react: life.react,
    say: life.say,
    setAlwaysOnTop: environment.setAlwaysOnTop,
  });

  const onFallback = useCallback((reason: string) => {
    console.warn('[Pet3D] 回退到 2D 渲染:', reason);
    setUse3D(false);
  }, []);

  return (
    <Container
      ref={containerRef}
      data-pet-container=""
      $dragging={dragging}
      onMouseEnter={() => void hover.onEnter()}
      onMouseLeave={hover.onLeave}
      onClick={pointer.onClick}
      onDoubleClick={pointer.onDoubleClick}
      onMouseDown={pointer.onMouseDown}
      onContextMenu={(e) => void pointer.onContextMenu(e)}
    >
      <PageStyle />
      {badgeVisible && <StatusBadge plan={chat.plan} />}
      {chatOpen && (
        <ChatPanel
          ref={panelRef}
          flipped={flipped}
          messages={chat.messages}
          loading={chat.loading}
          plan={chat.plan}
          error={chat.chatError}
          elapsed={chat.elapsed}
          input={chat.input}
          onInput={chat.setInput}
          onSend={() => void chat.send()}
          onStop={() => void chat.stop()}
          inputRef={hover.inputRef}
          messagesRef={chat.messagesRef}
        />
      )}
      <Body
        ref={bodyRef}
        className="pet-body"
        $flat={!use3D}
        $centred={menuOpen}
        $flipped={flipped}
        $dragging={dragging}
        $bouncing={life.bouncing}
      >
        <div className="pet-inner">
          {use3D ? (
            <Pet3D
              size={CHARACTER_SIZE}
              mood={life.mood}
              skin={skin}
              dragging={dragging}
              tapSignal={life.tapSignal}
              speechSignal={life.speech.signal}
              speechText={life.speech.text}
              rotateGesture="shift"
              onFallback={onFallback}
              onReady={life.onReady}
            />
          ) : (
            <Pet2D mood={life.mood} />
          )}
        </div>
        {life.sparkles &&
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
