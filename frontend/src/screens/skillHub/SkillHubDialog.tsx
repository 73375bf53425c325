// One hub skill in full: description, content, rating, installs and author, with its install
// button unless the user already has it. A click outside or Escape closes it.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { Download, Star, X } from 'lucide-react';
import { SkillIcon } from '../../ui/pageKit';
import { Button, ContentBox, Figures } from '../../ui/pageKitStyles';
import { formatRating, type SkillHubItem, hubPicture } from '../../gateway/skillRecords';
import { InstallButton } from './InstallButton';

export function SkillHubDialog({
  item,
  installed,
  installing,
  onClose,
  onInstall,
}: {
  item: SkillHubItem;
  installed: boolean;
  installing: boolean;
  onClose: () => void;
  onInstall: () => void;
}) {
  const { t } = useTranslation();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <Overlay data-testid="hub-dialog-overlay" onClick={onClose}>
      <Dialog
        role="dialog"
        aria-modal="true"
        aria-labelledby="skill-hub-dialog-title"
        data-testid="hub-dialog"
        onClick={(event) => event.stopPropagation()}
      >
        <Top>
          <SkillIcon name={item.name} icon={item.icon} size={36} pictureWhen={hubPicture} />
          <h2 id="skill-hub-dialog-title">{item.name}</h2>
          <CloseCross type="button" aria-label={t('skillHub.close')} onClick={onClose}>
            <X size={18} />
          </CloseCross>
        </Top>
        <Body>
          <h3>{t('skillHub.description')}</h3>
          <p>{item.description}</p>
          {item.content ? (
            <>
              <h3>{t('skillHub.content')}</h3>
              <ContentBox $maxHeight={260}>{item.content}</ContentBox>
            </>
          ) : null}
          <Figures>
            <span data-testid="hub-dialog-rating">
              <Star size={12} className="star" />
              {formatRating(item.rating)} ({Number(item.ratingCount) || 0} {t('skillHub.ratings')})
            </span>
            <span>
              <Download size={12} />
              {Number(item.installCount) || 0}
            </span>
            {item.author ? (
              <span>
                {t('skillHub.author')}: {item.author}
              </span>
            ) : null}
          </Figures>
        </Body>
        <Actions>
          <Button type="button" onClick={onClose}>
            {t('skillHub.close')}
          </Button>
          {installed ? null : <InstallButton installing={installing} onInstall={onInstall} />}
        </Actions>
      </Dialog>
    </Overlay>
  );
}

const Overlay = styled.div`
  position: fixed;
  inset: 0;
  z-index: 1000;
  display: flex;
  align-items: center;
  justify-content: center;
  padding: 24px;
  background: rgba(0, 0, 0, 0.45);
`;

const Dialog = styled.div`
  width: min(560px, 100%);
  max-height: 85vh;
  display: flex;
  flex-direction: column;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.modal};
`;

const Top = styled.div`
  display: flex;
  align-items: center;
  gap: 12px;
  padding: 18px 20px 10px;
  h2 {
    flex: 1;
    min-width: 0;
    font-size: 17px;
    font-weight: 600;
    overflow-wrap: anywhere;
  }
`;

const CloseCross = styled.button`
  width: 30px;
  height: 30px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  border: none;
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
    color: ${({ theme }) => theme.text};
  }
`;

const Body = styled.div`
  flex: 1;
  min-height: 0;
  overflow-y: auto;
  padding: 6px 20px 14px;
  display: flex;
  flex-direction: column;
  gap: 8px;
  h3 {
    font-size: 13px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
  }
  p {
    font-size: 14px;
    line-height: 1.55;
    overflow-wrap: anywhere;
  }
`;

const Actions = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 10px;
  padding: 12px 20px 18px;
`;
