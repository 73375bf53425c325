// The main window's update dialogs, at most one at a time. The default gateway's dialog shows the
// versions, the reason and any failure, and offers to update now or later.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { keyframes } from 'styled-components';
import { Loader2, X } from 'lucide-react';
import { isMainWindow } from '../../platform';
import { registerUpdateCheck } from '../extensionPoints';
import { useUpdateStore } from './updateStore';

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
    color: #fff;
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

/**
 * The dialogs of the main window. Mounting them also adds the gateway's update check to the
 * checks that run after sign-in, so only the window that can show the result runs it.
 */
export function UpdateDialogs() {
  const showGateway = useUpdateStore((s) => s.showGatewayUpdateDialog);
  useEffect(() => {
    if (!isMainWindow()) return;
    return registerUpdateCheck(() => useUpdateStore.getState().checkGatewayUpdate());
  }, []);
  if (!isMainWindow()) return null;
  return showGateway ? <GatewayUpdateDialog /> : null;
}

export default UpdateDialogs;
