// The settings page (/settings): account, identity, language, pet skin, voice read-out,
// notifications, team mode, shortcuts, the local default gateway, remote access, and the entries
// to the account and help pages.
import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { LogOut } from 'lucide-react';
import { useApp, useScrollContext } from '../../app-context/appContext';
import { useAuth } from '../../app-context/AuthProvider';
import { chatStyles } from '../../app-context/chatStyles';
import { APP_VERSION } from '../../app-context/update/updateService';
import { GatewaySettingsSection } from './GatewaySettingsSection';
import { BackButton } from '../../ui/pageKit';
import { IdentityDialog } from './IdentityDialog';
import { LanguageSection } from './LanguageSection';
import { AccountManagementSection, HelpSection } from './LinkSections';
import { PetSkinSection } from './PetSkinSection';
import { RelayPairingSection } from './RelayPairingSection';
import { ShortcutsSection } from './ShortcutsSection';
import { VoiceSection } from './VoiceSection';
import * as S from './styles';
import { SwitchRow } from './widgets';

const SCROLL_KEY = '/settings';

export function SettingsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { settings, updateSettings } = useApp();
  const { user, logout } = useAuth();
  const scroll = useScrollContext();
  const scroller = useRef<HTMLDivElement | null>(null);
  const [identityOpen, setIdentityOpen] = useState(false);

  useLayoutEffect(() => {
    const element = scroller.current;
    scroll.restoreScrollTop(SCROLL_KEY, element);
    return () => {
      if (element) scroll.saveScrollTop(SCROLL_KEY, element.scrollTop);
    };
  }, [scroll]);

  const displayName = settings.userName || user?.nickname || user?.account || '';
  const style = chatStyles.find((s) => s.id === settings.chatStyleId);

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

          <LanguageSection settings={settings} update={updateSettings} />
          <PetSkinSection />
          <VoiceSection settings={settings} update={updateSettings} />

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

          <ShortcutsSection settings={settings} update={updateSettings} />

          <GatewaySettingsSection />
          <RelayPairingSection />

          <AccountManagementSection />
          <HelpSection version={APP_VERSION} />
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
