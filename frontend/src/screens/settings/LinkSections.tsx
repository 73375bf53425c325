// The settings page's entries to other pages: account management (password, deletion) and help
// (video, questions, the log folder, about).
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { CircleHelp, FolderOpen, Info, KeyRound, PlayCircle, UserX } from 'lucide-react';
import { createLogger } from '../../logging';
import { invokeCommand } from '../../platform';
import { showToast } from '../../ui/toast';
import * as S from './styles';
import { Entry } from './widgets';

const log = createLogger('Settings');

export function AccountManagementSection() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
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
  );
}

/** `version`: the program's version, shown on the about entry. */
export function HelpSection({ version }: { version: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const openLogs = async () => {
    try {
      await invokeCommand('open_log_dir');
    } catch (error) {
      log.error('打开日志目录失败:', error);
      showToast(t('settings.openLogsFailed'), 'error', 4000);
    }
  };
  return (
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
          desc={`${t('settings.version')} ${version}`}
          onClick={() => navigate('/settings/about')}
        />
      </S.Card>
    </S.Group>
  );
}
