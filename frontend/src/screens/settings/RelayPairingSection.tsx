// Remote access to this computer's gateway through the cloud relay: pairing, the switch, the
// state of the tunnel, pairing again and unlinking. One action runs at a time.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link2Off, RefreshCw, RotateCcw } from 'lucide-react';
import { useApp } from '../../app-context/appContext';
import { useAuth } from '../../app-context/AuthProvider';
import { relayApi, revokeRelayGateway, type RelayStatus } from '../../gateway';
import { createLogger } from '../../logging';
import { showToast } from '../../ui/toast';
import { relayState } from './relayState';
import { Card, Group, IconButton, Row } from './styles';
import { Entry, SwitchRow } from './widgets';

const log = createLogger('RelayPairing');

/** The tunnel needs a moment after enabling; the second read shows where it got to. */
export const RELAY_REREAD_MS = 1500;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === 'string' ? error : '';
}

export function RelayPairingSection() {
  const { t } = useTranslation();
  const { theme } = useApp();
  const { isAuthenticated } = useAuth();
  const [status, setStatus] = useState<RelayStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const refresh = useCallback(async () => {
    const answer = await relayApi.status();
    if (alive.current) setStatus(answer);
  }, []);

  const refreshNowAndLater = useCallback(() => {
    void refresh();
    timers.current.push(setTimeout(() => void refresh(), RELAY_REREAD_MS));
  }, [refresh]);

  useEffect(() => {
    alive.current = true;
    const pending = timers.current;
    void refresh();
    return () => {
      alive.current = false;
      pending.forEach(clearTimeout);
    };
  }, [refresh]);

  const run = async (work: () => Promise<void>, failLog: string, failText: string) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } catch (error) {
      log.error(failLog, error);
      showToast(messageOf(error) || failText, 'error');
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  if (!status) return null;
  const state = relayState(status);
  const on = status.paired && status.enabled;

  const toggle = (next: boolean) =>
    next
      ? run(
          async () => {
            if (!status.paired) await relayApi.pair();
            await relayApi.enable();
            showToast(t('settings.relay.enabled'), 'success');
            refreshNowAndLater();
          },
          '启用远程访问失败',
          t('settings.relay.enableFailed'),
        )
      : run(
          async () => {
            await relayApi.disable();
            showToast(t('settings.relay.disabled'), 'info');
            void refresh();
          },
          '关闭远程访问失败',
          t('settings.relay.disableFailed'),
        );

  const pairAgain = () =>
    run(
      async () => {
        if (!window.confirm(t('settings.relay.repairConfirm'))) return;
        await relayApi.pair();
        await relayApi.enable();
        showToast(t('settings.relay.repaired'), 'success');
        refreshNowAndLater();
      },
      '重新配对失败',
      t('settings.relay.repairFailed'),
    );

  // Without a known id there is nothing to revoke at the relay, but the local pairing still
  // goes, so the user is asked all the same.
  const unlink = () =>
    run(
      async () => {
        if (!window.confirm(t('settings.relay.unlinkConfirm'))) return;
        let localCleaned: boolean;
        if (status.gatewayId) {
          ({ localCleaned } = await revokeRelayGateway(status.gatewayId));
        } else {
          await relayApi.unpair();
          localCleaned = true;
        }
        if (localCleaned) showToast(t('settings.relay.unlinked'), 'success');
        else showToast(t('settings.relay.unlinkPartial'), 'warning');
        void refresh();
      },
      '解除绑定失败',
      t('settings.relay.unlinkFailed'),
    );

  return (
    <Group data-section="relay">
      <h3>{t('settings.relay.title')}</h3>
      <Card>
        <SwitchRow
          label={t('settings.relay.enable')}
          desc={isAuthenticated ? t('settings.relay.enableDesc') : t('settings.relay.signInFirst')}
          on={on}
          disabled={busy || !isAuthenticated}
          onChange={(next) => void toggle(next)}
        />
        <Row>
          <div className="main">
            <span className="label">{t('settings.relay.status')}</span>
          </div>
          <span
            className="value"
            data-testid="relay-state"
            style={state === 'online' ? { color: theme.primary } : undefined}
          >
            {t(`settings.relay.${state}`)}
          </span>
          <IconButton
            type="button"
            aria-label={t('settings.relay.refresh')}
            title={t('settings.relay.refresh')}
            disabled={busy}
            onClick={() => void refresh()}
          >
            <RefreshCw size={15} />
          </IconButton>
        </Row>
        {status.paired && status.gatewayId ? (
          <Row>
            <div className="main">
              <span className="label">{t('settings.relay.gatewayId')}</span>
            </div>
            <span className="value" style={{ fontFamily: 'monospace' }}>
              {status.gatewayId}
            </span>
          </Row>
        ) : null}
        {state === 'failed' && status.lastError ? (
          <Row>
            <div className="main">
              <span className="label">{t('settings.relay.reason')}</span>
            </div>
            <span className="value">{status.lastError}</span>
          </Row>
        ) : null}
        {status.paired && isAuthenticated && state === 'failed' ? (
          <Entry
            icon={<RotateCcw size={18} />}
            label={t('settings.relay.repair')}
            desc={t('settings.relay.repairDesc')}
            disabled={busy}
            onClick={() => void pairAgain()}
          />
        ) : null}
        {status.paired && isAuthenticated ? (
          <Entry
            icon={<Link2Off size={18} />}
            label={t('settings.relay.unlink')}
            desc={t('settings.relay.unlinkDesc')}
            danger
            disabled={busy}
            onClick={() => void unlink()}
          />
        ) : null}
      </Card>
    </Group>
  );
}
