// The character's life: its mood changing now and then, what it says (a greeting, a welcome back,
// a mood's line), and its reaction to a click or a pat (a bounce, sparkles, a new mood for a while).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktop } from '../platform';
import { onPetEnabledChanged } from './petBridge';
import type { PageTimers, Timer } from './usePageTimers';

export type Mood = 'normal' | 'happy' | 'sleepy' | 'excited';
const MOOD_PICKS: Mood[] = ['normal', 'normal', 'normal', 'happy', 'sleepy'];

const GREETING = '你好呀';
const WELCOME_BACK = '你好呀！';

/** `dragging`: whether the character is being dragged (it keeps quiet then). */
export function usePetLife({ later, cancel }: PageTimers, dragging: boolean) {
  const { t } = useTranslation();
  const [mood, setMood] = useState<Mood>('normal');
  const [speech, setSpeech] = useState({ text: '', signal: 0 });
  const [tapSignal, setTapSignal] = useState(0);
  const [bouncing, setBouncing] = useState(false);
  const [sparkles, setSparkles] = useState(false);
  const greetingArmed = useRef(true);
  const greeted = useRef(false);
  const now = useRef({ mood, dragging });
  now.current = { mood, dragging };

  const say = useCallback((text: string) => {
    setSpeech((s) => ({ text, signal: s.signal + 1 }));
  }, []);
  const sayMood = useCallback(
    (which?: Mood) => {
      const lines = t(`pet.mood.${which ?? now.current.mood}`, { returnObjects: true });
      if (!Array.isArray(lines) || lines.length === 0) return;
      say(String(lines[Math.floor(Math.random() * lines.length)]));
    },
    [t, say],
  );

  useEffect(() => {
    const moods = setInterval(() => {
      setMood(MOOD_PICKS[Math.floor(Math.random() * MOOD_PICKS.length)]);
    }, 15000);
    const chatter = setInterval(() => {
      if (!now.current.dragging && Math.random() > 0.6) sayMood();
    }, 20000);
    return () => {
      clearInterval(moods);
      clearInterval(chatter);
    };
  }, [sayMood]);

  /** The character is drawn: it greets once, a moment later. */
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

  const moodTimer = useRef<Timer | null>(null);
  /** A reaction: a bounce, sparkles, the mood `to` for a while and its line; a tap with `withTap`. */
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

  return { mood, speech, tapSignal, bouncing, sparkles, say, react, onReady };
}
