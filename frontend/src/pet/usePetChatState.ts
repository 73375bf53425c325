// The hover chat as the pet sees it: the main window's snapshots (messages, loading, plan, error),
// the seconds a turn has run, the line being typed, and sending or stopping through the main window.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { PlanStep } from '../chat';
import { onPetChatUpdate, sendPetChat, stopPetChat } from './chat/petSide';
import type { PetChatMessage, PetChatSnapshot } from './chat/snapshot';
import type { PageTimers } from './usePageTimers';

export function usePetChatState({ later, cancel }: PageTimers) {
  const { t } = useTranslation();
  const [messages, setMessages] = useState<PetChatMessage[]>([]);
  const [loading, setLoading] = useState(false);
  const [plan, setPlan] = useState<PlanStep[]>([]);
  const [chatError, setChatError] = useState<string | null>(null);
  const [loadingSince, setLoadingSince] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [input, setInput] = useState('');
  const messagesRef = useRef<HTMLDivElement>(null);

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

  return { messages, loading, plan, chatError, elapsed, input, setInput, send, stop, messagesRef };
}
