// The settings page's voice read-out: on or off, and the voice of the page's language that reads
// (each choice is heard at once, saying its own name).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsAccess } from './sectionProps';
import { primarySubtag } from './voices';
import * as S from './styles';
import { SwitchRow } from './widgets';

function useVoices(): SpeechSynthesisVoice[] {
  const [voices, setVoices] = useState<SpeechSynthesisVoice[]>([]);
  useEffect(() => {
    const synth = typeof window !== 'undefined' ? window.speechSynthesis : undefined;
    if (!synth) return;
    const read = () => setVoices(synth.getVoices());
    read();
    synth.addEventListener('voiceschanged', read);
    return () => synth.removeEventListener('voiceschanged', read);
  }, []);
  return voices;
}

export function VoiceSection({ settings, update }: SettingsAccess) {
  const { t } = useTranslation();
  const voices = useVoices();
  const language = (settings.language as string) || 'system';
  const subtag = primarySubtag(language);
  const offered = voices.filter((v) => v.lang.toLowerCase().startsWith(subtag));
  const selectedVoice =
    offered.find((v) => v.voiceURI === settings.voiceIdentifier) ??
    (settings.voiceIdentifier ? undefined : offered[0]);
  const speechOn = settings.speechEnabled === true;

  const toggleSpeech = (next: boolean) => {
    if (next && offered.length > 0)
      void update({ speechEnabled: true, voiceIdentifier: offered[0].voiceURI });
    else void update({ speechEnabled: next });
  };

  const chooseVoice = (voice: SpeechSynthesisVoice) => {
    void update({ voiceIdentifier: voice.voiceURI });
    const synth = window.speechSynthesis;
    synth.cancel();
    const utterance = new SpeechSynthesisUtterance(voice.name);
    utterance.voice = voice;
    utterance.rate = 1;
    synth.speak(utterance);
  };

  return (
    <S.Group data-section="voice">
      <h3>{t('settings.voice.title')}</h3>
      <S.Card>
        <SwitchRow
          label={t('settings.voice.enable')}
          desc={t('settings.voice.enableDesc')}
          on={speechOn}
          onChange={toggleSpeech}
        />
        {speechOn && offered.length > 0 ? (
          <S.Row style={{ flexDirection: 'column', alignItems: 'stretch' }}>
            <span className="label">{t('settings.voice.select')}</span>
            <S.VoiceList role="listbox" aria-label={t('settings.voice.select')}>
              {offered.map((voice) => (
                <S.VoiceOption
                  key={voice.voiceURI}
                  type="button"
                  role="option"
                  aria-selected={voice === selectedVoice}
                  $chosen={voice === selectedVoice}
                  onClick={() => chooseVoice(voice)}
                >
                  <span>{voice.name}</span>
                  <span className="lang">{voice.lang}</span>
                </S.VoiceOption>
              ))}
            </S.VoiceList>
          </S.Row>
        ) : null}
        {speechOn && offered.length === 0 ? (
          <S.Row>
            <span className="desc">{t('settings.voice.none')}</span>
          </S.Row>
        ) : null}
      </S.Card>
    </S.Group>
  );
}
