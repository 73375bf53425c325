// Pending attachments: images as thumbnails of at most 100 × 100 px, other files as a chip with
// icon, short name and size; each with a remove button.
import { FileText, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { InputAttachment } from '../model/types';
import { formatSize } from '../messages/format';
import { attachmentName, attachmentSize, imageSource, isImageItem, shortName } from './attachments';

const Strip = styled.div`
  display: flex;
  flex-wrap: wrap;
  align-items: flex-start;
  gap: 8px;
`;

const Thumb = styled.div`
  position: relative;
  width: 64px;
  height: 64px;
  cursor: pointer;
  border-radius: 8px;
  overflow: hidden;
  border: 1px solid ${({ theme }) => theme.border};
  img {
    display: block;
    width: 100%;
    height: 100%;
    object-fit: cover;
  }
`;

const Chip = styled.div`
  position: relative;
  display: flex;
  align-items: center;
  gap: 6px;
  padding: 6px 28px 6px 8px;
  border-radius: 8px;
  background: ${({ theme }) => theme.surfaceSoft};
  border: 1px solid ${({ theme }) => theme.border};
  color: ${({ theme }) => theme.text};
  font-size: 12px;
  small {
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Remove = styled.button`
  position: absolute;
  top: 3px;
  right: 3px;
  width: 18px;
  height: 18px;
  padding: 0;
  border: none;
  border-radius: 50%;
  display: flex;
  align-items: center;
  justify-content: center;
  cursor: pointer;
  color: #fff;
  background: rgba(0, 0, 0, 0.55);
  &:hover {
    background: rgba(0, 0, 0, 0.75);
  }
`;

export interface AttachmentChipsProps {
  items: readonly InputAttachment[];
  onRemove?: (index: number) => void;
  /** A click on an item (the queue previews images and opens files). */
  onOpen?: (item: InputAttachment) => void;
  testId?: string;
}

export function AttachmentChips({ items, onRemove, onOpen, testId }: AttachmentChipsProps) {
  const { t } = useTranslation();
  if (items.length === 0) return null;
  return (
    <Strip data-testid={testId}>
      {items.map((item, index) => {
        const name = attachmentName(item);
        const key = typeof item.id === 'string' ? item.id : `${index}-${name}`;
        const remove = onRemove && (
          <Remove
            type="button"
            aria-label={t('chat.removeAttachment')}
            title={t('chat.removeAttachment')}
            onClick={(e) => {
              e.stopPropagation();
              onRemove(index);
            }}
          >
            <X size={12} />
          </Remove>
        );
        const src = isImageItem(item) ? imageSource(item) : undefined;
        const open = onOpen ? () => onOpen(item) : undefined;
        return src ? (
          <Thumb key={key} data-kind="image" title={name} onClick={open}>
            <img src={src} alt={name} />
            {remove}
          </Thumb>
        ) : (
          <Chip key={key} data-kind="file" title={name} onClick={open}>
            <FileText size={16} />
            <span>{shortName(name)}</span>
            <small>{formatSize(attachmentSize(item))}</small>
            {remove}
          </Chip>
        );
      })}
    </Strip>
  );
}
