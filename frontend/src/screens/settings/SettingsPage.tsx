// The settings page (/settings): account, identity, language, pet skin, voice read-out,
// notifications, team mode, shortcuts, the local default gateway, remote access, and the entries
// to the account and help pages.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import {
  Check,
  ChevronDown,
  CircleHelp,
  FolderOpen,
  Info,
  KeyRound,
  LogOut,
  PlayCircle,
  UserX,
} from 'lucide-react';
import { useApp, useScrollContext } from '../../app-context/appContext';
import { useAuth } from '../../app-context/AuthProvider';
import { chatStyles } from '../../app-context/chatStyles';
import { APP_VERSION } from '../../app-context/update/updateService';
import { changeLanguage } from '../../i18n/language';
import { createLogger } from '../../logging';
import { getPetSkinPref, setPetSkinPref } from '../../pet/petBridge';
import { invokeCommand } from '../../platform';
import { showToast } from '../../ui/toast';
import { GatewaySettingsSection } from '../gateway/GatewaySettingsSection';
import { BackButton } from '../../ui/pageKit';
import { IdentityDialog } from './IdentityDialog';
import { RelayPairingSection } from './RelayPairingSection';
import { primarySubtag } from './voices';
import { judgeKeyPress, SHORTCUT_ROWS, type ShortcutKey } from './shortcutRules';
import * as S from './styles';
import { Entry, SwitchRow } from './widgets';

const log = createLogger('Settings');

const SCROLL_KEY = '/settings';

const LANGUAGES = [
  { code: 'system', nameKey: 'settings.languageSystem', second: '跟随系统' },
  { code: 'zh-CN', name: '简体中文', second: '简体中文' },
  { code: 'en-US', name: 'English', second: 'English' },
] as const;

const PET_SKINS = ['auto', 'light', 'dark', 'summer'] as const;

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

export function SettingsPage() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { settings, updateSettings, theme } = useApp();
  const { user, logout } = useAuth();
  const scroll = useScrollContext();
  const scroller = useRef<HTMLDivElement | null>(null);
  const [identityOpen, setIdentityOpen] = useState(false);
  const [languageOpen, setLanguageOpen] = useState(false);
  const [petSkin, setPetSkin] = useState<string>('auto');
  const [recording, setRecording] = useState<ShortcutKey | null>(null);
  const voices = useVoices();

  useLayoutEffect(() => {
    const element = scroller.current;
    scroll.restoreScrollTop(SCROLL_KEY, element);
    return () => {
      if (element) scroll.saveScrollTop(SCROLL_KEY, element.scrollTop);
    };
  }, [scroll]);

  useEffect(() => {
    let live = true;
    void getPetSkinPref().then((pref) => live && setPetSkin(pref || 'auto'));
    return () => {
      live = false;
    };
  }, []);

  const shortcuts = Object.fromEntries(
    SHORTCUT_ROWS.map((row) => [row.key, (settings[row.key] as string) || row.fallback]),
  ) as Record<ShortcutKey, string>;

  // While recording, every key press belongs to the recorder: it listens in the capture phase
  // so that the page's own shortcuts never see the press.
  useEffect(() => {
    if (!recording) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const outcome = judgeKeyPress(event, recording, shortcuts);
      if (outcome.kind === 'ignore') return;
      if (outcome.kind === 'stop') {
        setRecording(null);
      } else if (outcome.kind === 'save') {
        void updateSettings({ [recording]: outcome.shortcut });
        setRecording(null);
      } else if (outcome.reason === 'reserved') {
        showToast(
          t('settings.shortcuts.reserved', { shortcut: outcome.shortcut }),
          'warning',
          3500,
        );
      } else if (outcome.reason === 'navigation') {
        showToast(t('settings.shortcuts.navigation'), 'warning', 3500);
      } else {
        showToast(t('settings.shortcuts.taken'), 'warning', 3000);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  const language = (settings.language as string) || 'system';
  const chooseLanguage = async (code: string) => {
    setLanguageOpen(false);
    void updateSettings({ language: code });
    await changeLanguage(i18n, code);
  };

  const subtag = primarySubtag(language);
  const offered = voices.filter((v) => v.lang.toLowerCase().startsWith(subtag));
  const selectedVoice =
    offered.find((v) => v.voiceURI === settings.voiceIdentifier) ??
    (settings.voiceIdentifier ? undefined : offered[0]);
  const speechOn = settings.speechEnabled === true;

  const toggleSpeech = (next: boolean) => {
    if (next && offered.length > 0)
      void updateSettings({ speechEnabled: true, voiceIdentifier: offered[0].voiceURI });
    else void updateSettings({ speechEnabled: next });
  };

  const chooseVoice = (voice: SpeechSynthesisVoice) => {
    void updateSettings({ voiceIdentifier: voice.voiceURI });
    const synth = window.speechSynthesis;
    synth.cancel();
    const utterance = new SpeechSynthesisUtterance(voice.name);
    utterance.voice = voice;
    utterance.rate = 1;
    synth.speak(utterance);
  };

  const openLogs = async () => {
    try {
      await invokeCommand('open_log_dir');
    } catch (error) {
      log.error('打开日志目录失败:', error);
      showToast(t('settings.openLogsFailed'), 'error', 4000);
    }
  };

  const displayName = settings.userName || user?.nickname || user?.account || '';
  const style = chatStyles.find((s) => s.id === settings.chatStyleId);
  const current = LANGUAGES.find((l) => l.code === language) ?? LANGUAGES[0];
  const nameOf = (l: (typeof LANGUAGES)[number]) => ('nameKey' in l ? t(l.nameKey) : l.name);

  return (
    <S.Page data-screen="settings">
      <S.Header>
        <BackButton label={t('settings.back')} onClick={() => navigate(-1)} />
        <div>
          <h1>{t('settings.title')}</h1>
          <p>{t('settings.subtitle')}</p>
        </div>
      </S.Header>
      <S.Scroller ref={scroller}>
        <S.Column>
          <S.Group data-section="account">
            <h3>{t('settings.account.title')}</h3>
            <S.Card>
              <S.Row>
                <div className="main">
                  <span className="label">{user?.nickname || user?.account}</span>
                  <span className="desc">
                    {t('settings.account.account')}：{user?.account}
                  </span>
                </div>
                <S.IconButton
                  type="button"
                  aria-label={t('settings.account.logout')}
                  title={t('settings.account.logout')}
                  onClick={() => void logout()}
                >
                  <LogOut size={18} />
                </S.IconButton>
              </S.Row>
            </S.Card>
          </S.Group>

          <S.Group data-section="identity">
            <h3>
              {t('settings.identity.title')}
              <S.IconButton type="button" onClick={() => setIdentityOpen(true)}>
                {t('settings.identity.edit')} ✎
              </S.IconButton>
            </h3>
            <S.Card>
              <S.Row>
                <span className="main label">{t('settings.identity.userName')}</span>
                <span className="value">{displayName || t('settings.notSet')}</span>
              </S.Row>
              <S.Row>
                <span className="main label">{t('settings.identity.chatStyle')}</span>
                <span className="value">{style ? t(style.titleKey) : t('settings.notSet')}</span>
              </S.Row>
            </S.Card>
          </S.Group>

          <S.Group data-section="language">
            <h3>{t('settings.language')}</h3>
            <S.Card style={{ overflow: 'visible', position: 'relative' }}>
              <S.EntryRow
                aria-haspopup="listbox"
                aria-expanded={languageOpen}
                onClick={() => setLanguageOpen((open) => !open)}
              >
                <span className="main label">{nameOf(current)}</span>
                <ChevronDown size={16} className="chevron" />
              </S.EntryRow>
              {languageOpen ? (
                <S.Card
                  role="listbox"
                  style={{
                    position: 'absolute',
                    left: 0,
                    right: 0,
                    top: '100%',
                    zIndex: 20,
                    marginTop: 4,
                    boxShadow: theme.shadows.modal,
                  }}
                >
                  {LANGUAGES.map((l) => (
                    <S.EntryRow
                      key={l.code}
                      role="option"
                      aria-selected={l.code === language}
                      onClick={() => void chooseLanguage(l.code)}
                    >
                      <span className="main">
                        <span className="label">{nameOf(l)}</span>
                        <span className="desc">{l.second}</span>
                      </span>
                      {l.code === language ? <Check size={16} color={theme.primary} /> : null}
                    </S.EntryRow>
                  ))}
                </S.Card>
              ) : null}
            </S.Card>
          </S.Group>

          <S.Group data-section="pet-skin">
            <h3>{t('settings.petSkin.title')}</h3>
            <S.Tiles role="radiogroup" aria-label={t('settings.petSkin.title')}>
              {PET_SKINS.map((pref) => (
                <S.Tile
                  key={pref}
                  type="button"
                  role="radio"
                  aria-checked={petSkin === pref}
                  $chosen={petSkin === pref}
                  data-skin={pref}
                  onClick={() => {
                    setPetSkin(pref);
                    void setPetSkinPref(pref);
                  }}
                >
                  {t(`settings.petSkin.${pref}`)}
                </S.Tile>
              ))}
            </S.Tiles>
          </S.Group>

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

          <S.Group data-section="notification">
            <h3>{t('settings.notification.title')}</h3>
            <S.Card>
              <SwitchRow
                label={t('settings.notification.session')}
                desc={t('settings.notification.sessionDesc')}
                on={settings.sessionNotificationEnabled === true}
                onChange={(next) => void updateSettings({ sessionNotificationEnabled: next })}
              />
            </S.Card>
          </S.Group>

          <S.Group data-section="team-mode">
            <h3>{t('settings.teamMode.title')}</h3>
            <S.Card>
              <SwitchRow
                label={t('settings.teamMode.title')}
                desc={t('settings.teamMode.desc')}
                on={settings.teamMode === true}
                onChange={(next) => void updateSettings({ teamMode: next })}
              />
            </S.Card>
          </S.Group>

          <S.Group data-section="shortcuts">
            <h3>{t('settings.shortcuts.title')}</h3>
            <S.Card>
              {SHORTCUT_ROWS.map((row) => (
                <S.Row key={row.key}>
                  <div className="main">
                    <span className="label">{t(`settings.${row.key}`)}</span>
                    <span className="desc">{t(`settings.${row.key}Desc`)}</span>
                  </div>
                  <S.KeyButton
                    type="button"
                    data-shortcut={row.key}
                    $recording={recording === row.key}
                    onClick={() => setRecording((now) => (now === row.key ? null : row.key))}
                  >
                    {recording === row.key ? t('settings.shortcuts.recording') : shortcuts[row.key]}
                  </S.KeyButton>
                </S.Row>
              ))}
            </S.Card>
          </S.Group>

          <GatewaySettingsSection />
          <RelayPairingSection />

          <S.Group data-section="account-management">
            <h3>{t('settings.accountManagement')}</h3>
            <S.Card>
              <Entry
                icon={<KeyRound size={18} />}
                label={t('settings.changePassword')}
                desc={t('settings.changePasswordDesc')}
                onClick={() => navigate('/settings/change-password')}
              />
              <Entry
                icon={<UserX size={18} />}
                label={t('settings.deleteAccount')}
                desc={t('settings.deleteAccountDesc')}
                danger
                onClick={() => navigate('/settings/delete-account')}
              />
            </S.Card>
          </S.Group>

          <S.Group data-section="help">
            <h3>{t('settings.help')}</h3>
            <S.Card>
              <Entry
                icon={<PlayCircle size={18} />}
                label={t('settings.videoDemo')}
                desc={t('settings.videoDemoDesc')}
                onClick={() => navigate('/settings/video-tutorial')}
              />
              <Entry
                icon={<CircleHelp size={18} />}
                label={t('settings.faq')}
                desc={t('settings.faqDesc')}
                onClick={() => navigate('/settings/faq')}
              />
              <Entry
                icon={<FolderOpen size={18} />}
                label={t('settings.openLogs')}
                desc={t('settings.openLogsDesc')}
                onClick={() => void openLogs()}
              />
              <Entry
                icon={<Info size={18} />}
                label={t('settings.about')}
                desc={`${t('settings.version')} ${APP_VERSION}`}
                onClick={() => navigate('/settings/about')}
              />
            </S.Card>
          </S.Group>
        </S.Column>
      </S.Scroller>
      {identityOpen ? (
        <IdentityDialog
          initialName={(settings.userName as string) || user?.nickname || ''}
          initialStyle={settings.chatStyleId}
          onSave={(userName, chatStyleId) => updateSettings({ userName, chatStyleId })}
          onClose={() => setIdentityOpen(false)}
        />
      ) : null}
    </S.Page>
  );
}

export default SettingsPage;
