// Buying credits: the payment channel's QR code and link, and the button that re-reads the
// quota once paid.
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { createLogger } from '../../../logging';
import { openExternal } from '../../../platform';
import { Dialog } from '../../../ui/dialogKit';
import { Button, CloseX, Head } from '../../../ui/dialogKitStyles';
import type { Purchase } from './usePurchase';

const log = createLogger('Purchase');

export function PurchaseDialog({
  purchase,
  onPaidRefresh,
}: {
  purchase: Purchase;
  onPaidRefresh: () => void;
}) {
  const { t } = useTranslation();
  if (!purchase.open) return null;
  const { entry } = purchase;

  const openLink = async (url: string) => {
    try {
      await openExternal(url);
    } catch (error) {
      log.error('Failed to open URL:', error);
    }
  };

  let body;
  if (entry.kind === 'loading' || entry.kind === 'idle') {
    body = <p className="note">{t('chat.purchase.loading')}</p>;
  } else if (entry.kind === 'failed' || !entry.link.qrCodeUrl) {
    body = <p className="note error">{t('chat.purchase.entryFailed')}</p>;
  } else {
    const { qrCodeUrl, urlLink } = entry.link;
    body = (
      <>
        <img className="qr" src={qrCodeUrl} alt="wechat-qrcode" width={200} height={200} />
        <p className="note">{t('chat.purchase.scanTip')}</p>
        <div className="actions">
          {urlLink && (
            <Button type="button" $kind="secondary" onClick={() => void openLink(urlLink)}>
              {t('chat.purchase.openLink')}
            </Button>
          )}
          <Button type="button" $kind="primary" onClick={onPaidRefresh}>
            {t('chat.purchase.paidRefresh')}
          </Button>
        </div>
      </>
    );
  }

  return (
    <Dialog width={380} className="purchase-dialog" onClose={purchase.close}>
      <Head>
        <h2>{t('chat.purchase.title')}</h2>
        <CloseX type="button" aria-label={t('chat.purchase.close')} onClick={purchase.close}>
          ×
        </CloseX>
      </Head>
      <Content data-testid="purchase-body">{body}</Content>
    </Dialog>
  );
}

const Content = styled.div`
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 12px;
  padding: 4px 0 6px;
  .qr {
    width: 200px;
    height: 200px;
    border-radius: 12px;
    border: 1px solid ${({ theme }) => theme.border};
    object-fit: contain;
    background: #fff;
  }
  .note {
    margin: 0;
    font-size: 13px;
    text-align: center;
    color: ${({ theme }) => theme.textSecondary};
  }
  .note.error {
    color: ${({ theme }) => theme.error};
  }
  .actions {
    display: flex;
    gap: 10px;
    flex-wrap: wrap;
    justify-content: center;
  }
`;
