// Attachments of a requirement or defect on the board: images as thumbnails fetched with the
// login token (shown from local object URLs, released when they leave), other files as chips
// with their size. A click opens the attachment viewer.
import { useEffect, useState } from 'react';
import { FileText } from 'lucide-react';
import { requirementsApi } from '../../../gateway';
import { isImage, sizeText, type RequirementAttachment } from './board';
import { openStored, type OpenAttachment } from './open';
import * as S from './styles';

function Thumbnail({
  attachment,
  onOpen,
}: {
  attachment: RequirementAttachment;
  onOpen: OpenAttachment;
}) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let objectUrl: string | null = null;
    requirementsApi
      .fetchAttachmentBlob(attachment.url)
      .then((blob) => {
        if (!live) return;
        objectUrl = URL.createObjectURL(blob);
        setUrl(objectUrl);
      })
      .catch(() => {
        // The spinner stays: the file is there, only its picture could not be read.
      });
    return () => {
      live = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [attachment.url]);
  return (
    <S.Thumb
      type="button"
      className="board-thumb"
      data-attachment={attachment.name}
      title={attachment.name}
      onClick={() => openStored(attachment, onOpen)}
    >
      {url ? <img src={url} alt={attachment.name} /> : <S.Spinner aria-hidden />}
    </S.Thumb>
  );
}

export function Chip({
  name,
  size,
  onClick,
}: {
  name: string;
  size?: number;
  onClick: () => void;
}) {
  const text = sizeText(size);
  return (
    <S.Chip
      type="button"
      className="board-chip"
      data-attachment={name}
      title={text ? `${name} (${text})` : name}
      onClick={onClick}
    >
      <FileText size={13} />
      <span className="name">{name}</span>
      {text && <span className="size">{text}</span>}
    </S.Chip>
  );
}

export function BoardAttachments({
  attachments,
  onOpen,
}: {
  attachments: readonly RequirementAttachment[] | undefined;
  onOpen: OpenAttachment;
}) {
  if (!attachments || attachments.length === 0) return null;
  return (
    <S.AttachmentRow>
      {attachments.map((a) =>
        isImage(a) ? (
          <Thumbnail key={a.id ?? a.url} attachment={a} onOpen={onOpen} />
        ) : (
          <Chip
            key={a.id ?? a.url}
            name={a.name}
            size={a.size}
            onClick={() => openStored(a, onOpen)}
          />
        ),
      )}
    </S.AttachmentRow>
  );
}
