// Reading a message aloud. One message reads at a time in the window; a reading that the engine
// paused by itself is resumed every 10 s.
import { useEffect, useState } from 'react';
import { speechText } from './format';

export type SpeechState = 'idle' | 'playing' | 'paused';

interface Reader {
  owner: symbol;
  state: SpeechState;
  userPaused: boolean;
}

let reader: Reader | null = null;
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((listener) => listener());
let keepAlive: ReturnType<typeof setInterval> | null = null;

export const speechAvailable = () =>
  typeof window !== 'undefined' &&
  'speechSynthesis' in window &&
  typeof SpeechSynthesisUtterance !== 'undefined';

function finish(owner: symbol) {
  if (reader?.owner !== owner) return;
  reader = null;
  if (keepAlive) clearInterval(keepAlive);
  keepAlive = null;
  notify();
}

export function useSpeech(markdown: string, voiceIdentifier?: string) {
  const [owner] = useState(() => Symbol('speech'));
  const [, redraw] = useState(0);
  useEffect(() => {
    const listener = () => redraw((n) => n + 1);
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
      if (reader?.owner === owner) {
        window.speechSynthesis.cancel();
        finish(owner);
      }
    };
  }, [owner]);
  const state: SpeechState = reader?.owner === owner ? reader.state : 'idle';

  const play = () => {
    const synth = window.speechSynthesis;
    synth.cancel();
    const utterance = new SpeechSynthesisUtterance(speechText(markdown));
    const voice = synth.getVoices().find((v) => v.voiceURI === voiceIdentifier);
    if (voice) utterance.voice = voice;
    utterance.rate = 1;
    utterance.pitch = 1;
    utterance.onend = () => finish(owner);
    utterance.onerror = (event) => {
      if (event.error !== 'interrupted' && event.error !== 'canceled')
        console.error('[useSpeech] 播报错误:', event.error);
      finish(owner);
    };
    reader = { owner, state: 'playing', userPaused: false };
    if (keepAlive) clearInterval(keepAlive);
    keepAlive = setInterval(() => {
      if (reader?.owner === owner && !reader.userPaused && synth.paused) synth.resume();
    }, 10_000);
    synth.speak(utterance);
    notify();
  };
  const pause = () => {
    if (reader?.owner !== owner) return;
    window.speechSynthesis.pause();
    reader = { ...reader, state: 'paused', userPaused: true };
    notify();
  };
  const resume = () => {
    if (reader?.owner !== owner) return;
    window.speechSynthesis.resume();
    reader = { ...reader, state: 'playing', userPaused: false };
    notify();
  };
  const stop = () => {
    if (reader?.owner !== owner) return;
    window.speechSynthesis.cancel();
    finish(owner);
  };
  return { state, play, pause, resume, stop };
}
