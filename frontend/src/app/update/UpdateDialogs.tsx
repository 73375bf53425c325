// The main window's update dialogs, at most one at a time. The default gateway's dialog shows the
// versions, the reason and any failure, and offers to update now or later.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { keyframes } from 'styled-components';
import { Loader2, X } from 'lucide-react';
import { canSelfUpdate, isMainWindow } from '../../platform';
import { registerUpdateCheck } from '../extensionPoints';
import { useUpdateStore } from '../../app-context/update/updateStore';
import { progressLine, type DesktopVersionInfo } from '../../app-context/update/updateService';

const Overlay = styled.div`
  position: fixed;
  inset: 0;
  z-index: 10000;
  display: flex;
  align-items: center;
  justify-content: center;
  background: rgba(0, 0, 0, 0.5);
`;

const Card = styled.div`
  width: 460px;
  min-width: 400px;
  max-width: 500px;
  max-height: 80vh;
  overflow-y: auto;
  padding: 22px 24px;
  border-radius: 12px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.modal};
  display: flex;
  flex-direction: column;
  gap: 12px;
  font-size: 14px;
`;

const Header = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  h2 {
    font-size: 18px;
    font-weight: 600;
  }
  button {
    display: flex;
    border: none;
    background: transparent;
    color: ${({ theme }) => theme.textSecondary};
    cursor: pointer;
    padding: 4px;
    border-radius: 6px;
  }
  button:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const Row = styled.div`
  display: flex;
  gap: 6px;
  color: ${({ theme }) => theme.textSecondary};
  strong {
    color: ${({ theme }) => theme.text};
    font-weight: 600;
  }
`;

const Message = styled.p`
  padding: 10px 12px;
  border-radius: 8px;
  line-height: 1.5;
  background: ${({ theme }) => theme.surfaceSoft};
`;

const ErrorBox = styled.div`
  padding: 10px 12px;
  border-radius: 8px;
  line-height: 1.5;
  color: ${({ theme }) => theme.error};
  background: ${({ theme }) => theme.errorLight};
  border: 1px solid ${({ theme }) => theme.error};
`;

const Actions = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 10px;
  margin-top: 4px;
  button {
    display: inline-flex;
    align-items: center;
    gap: 6px;
    padding: 8px 18px;
    border-radius: 8px;
    font-size: 14px;
    cursor: pointer;
  }
  button:disabled {
    opacity: 0.6;
    cursor: default;
  }
  .secondary {
    border: 1px solid ${({ theme }) => theme.border};
    background: transparent;
    color: ${({ theme }) => theme.text};
  }
  .primary {
    border: none;
    background: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.onPrimary};
  }
`;

const spin = keyframes`
  to { transform: rotate(360deg); }
`;

const Spinner = styled(Loader2)`
  animation: ${spin} 0.9s linear infinite;
`;

export function GatewayUpdateDialog() {
  const { t } = useTranslation();
  const {
    isUpdatingGateway,
    gatewayUpdateMessage,
    gatewayCurrentVersion,
    gatewayLatestVersion,
    error,
    startGatewayUpdate,
    dismissGatewayUpdateDialog,
  } = useUpdateStore();
  return (
    <Overlay data-testid="update-overlay">
      <Card role="dialog" aria-modal="true" data-dialog="gatewayUpdate">
        <Header>
          <h2>{t('update.gatewayDialogTitle')}</h2>
          <button
            type="button"
            aria-label={t('update.gatewayClose')}
            disabled={isUpdatingGateway}
            onClick={dismissGatewayUpdateDialog}
          >
            <X size={18} />
          </button>
        </Header>
        <Row>
          {t('update.gatewayCurrentVersion')}:<strong>{gatewayCurrentVersion || '-'}</strong>
        </Row>
        <Row>
          {t('update.gatewayLatestVersion')}:<strong>{gatewayLatestVersion || '-'}</strong>
        </Row>
        {gatewayUpdateMessage ? <Message>{gatewayUpdateMessage}</Message> : null}
        {error ? <ErrorBox role="alert">{error}</ErrorBox> : null}
        <Actions>
          <button
            type="button"
            className="secondary"
            disabled={isUpdatingGateway}
            onClick={dismissGatewayUpdateDialog}
          >
            {t('update.gatewayLater')}
          </button>
          <button
            type="button"
            className="primary"
            disabled={isUpdatingGateway}
            onClick={() => void startGatewayUpdate()}
          >
            {isUpdatingGateway ? <Spinner size={14} /> : null}
            {isUpdatingGateway ? t('update.gatewayUpdating') : t('update.gatewayUpdateNow')}
          </button>
        </Actions>
      </Card>
    </Overlay>
  );
}

const Content = styled.div`
  padding: 10px 12px;
  border-radius: 8px;
  background: ${({ theme }) => theme.surfaceSoft};
  h3 {
    font-size: 13px;
    font-weight: 600;
    margin-bottom: 6px;
  }
  ul {
    margin-left: 18px;
    line-height: 1.6;
  }
  p {
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Bar = styled.div`
  height: 6px;
  border-radius: 3px;
  overflow: hidden;
  background: ${({ theme }) => theme.border};
  span {
    display: block;
    height: 100%;
    background: #22c55e;
    transition: width 0.2s;
  }
`;

function UpdateContent({ info }: { info: DesktopVersionInfo }) {
  const { t } = useTranslation();
  const lines = Array.isArray(info.updateContent) ? info.updateContent : [];
  return (
    <Content>
      <h3>{t('update.updateContent')}</h3>
      {lines.length > 0 ? (
        <ul>
          {lines.map((line, i) => (
            <li key={i}>{String(line)}</li>
          ))}
        </ul>
      ) : (
        <p>{t('update.noContent')}</p>
      )}
    </Content>
  );
}

export function DesktopUpdateDialog({ info }: { info: DesktopVersionInfo }) {
  const { t } = useTranslation();
  const { currentVersion, isDownloading, downloadProgress, error } = useUpdateStore();
  const { cancelUpdate, startDownload, dismissUpdateDialog } = useUpdateStore.getState();
  return (
    <Overlay data-testid="update-overlay">
      <Card role="dialog" aria-modal="true" data-dialog="desktopUpdate">
        <Header>
          <h2>{t('update.title')}</h2>
          <button type="button" aria-label={t('update.close')} onClick={dismissUpdateDialog}>
            <X size={18} />
          </button>
        </Header>
        <Row>
          {t('update.currentVersion')}:<strong>{currentVersion}</strong>
        </Row>
        <Row>
          {t('update.latestVersion')}:<strong>{info.version}</strong>
        </Row>
        <UpdateContent info={info} />
        {isDownloading && downloadProgress ? (
          <>
            <Bar>
              <span style={{ width: `${downloadProgress.percentage}%` }} />
            </Bar>
            <Row data-testid="download-progress">
              {progressLine(t('update.downloading'), downloadProgress)}
            </Row>
          </>
        ) : null}
        {error ? <ErrorBox role="alert">{error}</ErrorBox> : null}
        <Actions>
          <button
            type="button"
            className="secondary"
            disabled={isDownloading}
            onClick={cancelUpdate}
          >
            {t('update.cancel')}
          </button>
          <button
            type="button"
            className="primary"
            disabled={isDownloading}
            onClick={() => void startDownload()}
          >
            {isDownloading ? <Spinner size={14} /> : null}
            {isDownloading ? t('update.downloading') : t('update.updateNow')}
          </button>
        </Actions>
      </Card>
    </Overlay>
  );
}

export function InstallDialog({ info }: { info: DesktopVersionInfo }) {
  const { t } = useTranslation();
  const { isInstalling, error } = useUpdateStore();
  const { startInstall, dismissInstallDialog } = useUpdateStore.getState();
  return (
    <Overlay data-testid="update-overlay">
      <Card role="dialog" aria-modal="true" data-dialog="install">
        <Header>
          <h2>{t('update.installTitle')}</h2>
          <button type="button" aria-label={t('update.close')} onClick={dismissInstallDialog}>
            <X size={18} />
          </button>
        </Header>
        <Row>
          {t('update.version')}:<strong>{info.version}</strong>
        </Row>
        <UpdateContent info={info} />
        {error ? <ErrorBox role="alert">{error}</ErrorBox> : null}
        <Actions>
          <button
            type="button"
            className="secondary"
            disabled={isInstalling}
            onClick={dismissInstallDialog}
          >
            {t('update.later')}
          </button>
          <button
            type="button"
            className="primary"
            disabled={isInstalling}
            onClick={() => void startInstall()}
          >
            {isInstalling ? <Spinner size={14} /> : null}
            {isInstalling ? t('update.installing') : t('update.installNow')}
          </button>
        </Actions>
      </Card>
    </Overlay>
  );
}

/**
 * The dialogs of the main window. Mounting them also adds the gateway's update check to the
 * checks that run after sign-in, so only the window that can show the result runs it.
 */
export function UpdateDialogs() {
  const showGateway = useUpdateStore((s) => s.showGatewayUpdateDialog);
  const showUpdate = useUpdateStore((s) => s.showUpdateDialog);
  const showInstall = useUpdateStore((s) => s.showInstallDialog);
  const latest = useUpdateStore((s) => s.latestVersion);
  useEffect(() => {
    if (!isMainWindow()) return;
    // The program's own version first: the gateway's update waits for a current program.
    return registerUpdateCheck(async () => {
      if (canSelfUpdate) await useUpdateStore.getState().checkUpdate();
      await useUpdateStore.getState().checkGatewayUpdate();
    });
  }, []);
  if (!isMainWindow()) return null;
  if (showUpdate && latest) return <DesktopUpdateDialog info={latest} />;
  if (showInstall && latest) return <InstallDialog info={latest} />;
  return showGateway ? <GatewayUpdateDialog /> : null;
}

export default UpdateDialogs;
