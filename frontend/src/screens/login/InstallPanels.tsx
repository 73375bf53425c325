// The install and update panels of the login screen, one view per state of the flow.
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { PanelFrame } from './Panels';
import { ConfirmButton, PanelActions, SecondaryButton } from './styles';
import type { InstallStatus } from './installFlow';

const Track = styled.div`
  height: 8px;
  border-radius: 4px;
  overflow: hidden;
  background: ${({ theme }) => theme.borderLight};
`;

const Fill = styled.div`
  height: 100%;
  border-radius: 4px;
  background: ${({ theme }) => theme.primary};
  transition: width 0.3s ease;
`;

const PercentText = styled.div`
  margin-top: 6px;
  text-align: center;
  font-size: 12px;
  font-variant-numeric: tabular-nums;
  color: ${({ theme }) => theme.textSecondary};
`;

/** An 8 px bar filled to the percent (rounded, held to 0–100) with "N%" under it. */
export function ProgressBar({ percent }: { percent: number }) {
  const shown = Math.max(0, Math.min(100, Math.round(percent)));
  return (
    <div>
      <Track
        role="progressbar"
        aria-valuenow={shown}
        aria-valuemin={0}
        aria-valuemax={100}
        data-testid="gateway-progress"
      >
        <Fill style={{ width: `${shown}%` }} />
      </Track>
      <PercentText>{shown}%</PercentText>
    </div>
  );
}

export interface GatewayInstallPanelProps {
  status: InstallStatus;
  downloadPercent: number | null;
  installPercent: number | null;
  onInstall(): void;
  /** Closes the panel; whatever runs behind it goes on. */
  onClose(): void;
  /** The "installing" view's skip: back to idle, the installer keeps running. */
  onSkip(): void;
  /** The "downloading" view's cancel: the download keeps running. */
  onHideDownload(): void;
}

export function GatewayInstallPanel(props: GatewayInstallPanelProps) {
  const { t } = useTranslation();
  const { status, downloadPercent, installPercent } = props;
  let view: string;
  let body;
  if (status === 'success' || status === 'timeout') {
    view = status;
    body = (
      <>
        {status === 'success' ? (
          <h2>{`✅ ${t('login.gateway.installSuccess')}`}</h2>
        ) : (
          <p>{t('login.gateway.installTimeout')}</p>
        )}
        <PanelActions>
          <ConfirmButton type="button" onClick={props.onClose}>
            {t('common.confirm')}
          </ConfirmButton>
        </PanelActions>
      </>
    );
  } else if (status === 'installing') {
    view = 'installing';
    body = (
      <>
        <h2>{t('login.gateway.installing')}</h2>
        {installPercent !== null ? <ProgressBar percent={installPercent} /> : null}
        <PanelActions>
          <SecondaryButton type="button" onClick={props.onSkip}>
            {t('login.gateway.skip')}
          </SecondaryButton>
        </PanelActions>
      </>
    );
  } else if (downloadPercent !== null) {
    view = 'downloading';
    body = (
      <>
        <h2>{t('login.gateway.downloading')}</h2>
        <ProgressBar percent={downloadPercent} />
        <PanelActions>
          <SecondaryButton type="button" onClick={props.onHideDownload}>
            {t('common.cancel')}
          </SecondaryButton>
        </PanelActions>
      </>
    );
  } else {
    view = 'prompt';
    body = (
      <>
        <h2>{t('login.gateway.gatewayNotDetected')}</h2>
        <p>{t('login.gateway.gatewayInstallHint')}</p>
        <PanelActions>
          <SecondaryButton type="button" onClick={props.onClose}>
            {t('login.gateway.skip')}
          </SecondaryButton>
          <ConfirmButton type="button" onClick={props.onInstall}>
            {t('login.gateway.install')}
          </ConfirmButton>
        </PanelActions>
      </>
    );
  }
  return (
    <PanelFrame name="gatewayInstall" view={view} onBackdrop={props.onClose}>
      {body}
    </PanelFrame>
  );
}

export function ServicePanel({
  kind,
  percent,
  failed,
  onRetry,
  onClose,
}: {
  kind: 'serviceStarting' | 'serviceUpdating';
  percent: number | null;
  failed: boolean;
  onRetry(): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  if (kind === 'serviceStarting' && failed) {
    return (
      <PanelFrame name={kind} view="failed" onBackdrop={onClose}>
        <h2>{t('login.gateway.serviceStartFailedTitle')}</h2>
        <p>{t('login.gateway.serviceStartFailedDesc')}</p>
        <PanelActions>
          <ConfirmButton type="button" onClick={onRetry}>
            {t('login.gateway.retry')}
          </ConfirmButton>
        </PanelActions>
      </PanelFrame>
    );
  }
  return (
    <PanelFrame name={kind} view="working" onBackdrop={onClose}>
      <h2>{t(`login.gateway.${kind}Title`)}</h2>
      <p>{t(`login.gateway.${kind}Desc`)}</p>
      {percent !== null ? <ProgressBar percent={percent} /> : null}
    </PanelFrame>
  );
}
