// The settings page's section on the local default gateway: shown only when one is installed,
// with the entry that uninstalls it.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { Trash2 } from 'lucide-react';
import { createLogger } from '../../logging';
import { canManageLocalGateway } from '../../platform';
import { gatewayPresenceTest, uninstallDefaultGateway } from '../../gateway/presence';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { createSleeper, type Sleeper } from '../../ui/sleeper';

const log = createLogger('GatewaySettings');

const Section = styled.section`
  display: flex;
  flex-direction: column;
  gap: 8px;
  h3 {
    font-size: 14px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
    padding: 0 4px;
  }
`;

const Entry = styled.button`
  display: flex;
  align-items: center;
  gap: 12px;
  width: 100%;
  padding: 14px 16px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.error};
  text-align: left;
  cursor: pointer;
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.errorLight};
  }
  &:disabled {
    cursor: progress;
    opacity: 0.7;
  }
  .text {
    display: flex;
    flex-direction: column;
    gap: 4px;
  }
  .label {
    font-size: 14px;
    font-weight: 500;
  }
  .desc {
    font-size: 12px;
    opacity: 0.85;
  }
`;

export function GatewaySettingsSection() {
  const { t } = useTranslation();
  const [installed, setInstalled] = useState(false);
  const [busy, setBusy] = useState(false);
  // The section's waits and answers end with it.
  const sleeper = useRef<Sleeper>(createSleeper());
  const gone = () => sleeper.current.stopped;

  useEffect(() => {
    const own = createSleeper();
    sleeper.current = own;
    if (canManageLocalGateway) {
      void gatewayPresenceTest().then((yes) => {
        if (!own.stopped) setInstalled(yes);
      });
    }
    return own.stop;
  }, []);

  const uninstall = async () => {
    if (busy) return;
    const confirmed = await showConfirm({
      title: t('settings.gateway.uninstall'),
      message: t('settings.gateway.uninstallConfirm'),
      type: 'danger',
      confirmText: t('common.confirm'),
      cancelText: t('common.cancel'),
    });
    if (!confirmed || gone()) return;
    setBusy(true);
    try {
      const { outcome, error } = await uninstallDefaultGateway({ sleep: sleeper.current.sleep });
      if (gone()) return;
      if (outcome === 'gone') {
        setInstalled(false);
        showToast(t('settings.gateway.uninstallSuccess'), 'success', 3000);
      } else if (outcome === 'stillPresent') {
        showToast(t('settings.gateway.uninstallTimeout'), 'warning', 5000);
      } else if (outcome === 'declined') {
        log.warn('用户取消了管理员授权，网关卸载未执行');
      } else {
        log.error('卸载默认网关失败:', error);
        showToast(t('settings.gateway.uninstallFailed'), 'error', 4000);
      }
    } catch (error) {
      // Only the section going away ends the waits early; anything else is a failure.
      if (!gone()) {
        log.error('卸载默认网关失败:', error);
        showToast(t('settings.gateway.uninstallFailed'), 'error', 4000);
      }
    } finally {
      if (!gone()) setBusy(false);
    }
  };

  if (!canManageLocalGateway || !installed) return null;
  return (
    <Section data-section="gateway">
      <h3>{t('settings.gateway.title')}</h3>
      <Entry type="button" disabled={busy} aria-busy={busy} onClick={() => void uninstall()}>
        <Trash2 size={18} />
        <span className="text">
          <span className="label">
            {busy ? t('settings.gateway.uninstalling') : t('settings.gateway.uninstall')}
          </span>
          <span className="desc">{t('settings.gateway.uninstallDesc')}</span>
        </span>
      </Entry>
    </Section>
  );
}

export default GatewaySettingsSection;
