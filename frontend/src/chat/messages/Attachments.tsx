// The attachments of a message: image thumbnails that open the preview, other files as chips.
import { openExternal } from '../../platform';
import { safeExternalHref } from '../../ui/markdown/pipeline';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { formatSize } from './format';

export interface ShownAttachment {
  url: string;
  name: string;
  kind: string;
  size?: number;
  mime?: string;
}

const IMAGE = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'svg'];
const VIDEO = ['mp4', 'avi', 'mov', 'mkv', 'webm'];
const AUDIO = ['mp3', 'wav', 'ogg', 'flac', 'aac'];

const extensionOf = (text: string) =>
  /\.([a-z0-9]+)(?:[?#].*)?$/i.exec(text)?.[1]?.toLowerCase() ?? '';

function kindOfExtension(extension: string): string {
  if (IMAGE.includes(extension)) return 'image';
  if (VIDEO.includes(extension)) return 'video';
  if (AUDIO.includes(extension)) return 'audio';
  return 'file';
}

const mimeOfDataUrl = (url: string) => /^data:([^;,]+)/i.exec(url)?.[1]?.toLowerCase() ?? '';
const kindOfMime = (mime: string) => /^(image|video|audio)\//.exec(mime)?.[1] ?? 'file';

/** A message's attachments (strings or records) as the list draws them. */
export function normaliseAttachment(item: unknown): ShownAttachment | null {
  if (typeof item === 'string') {
    if (item.startsWith('data:')) {
      const mime = mimeOfDataUrl(item);
      return { url: item, name: 'attachment', kind: kindOfMime(mime), mime };
    }
    const path = item.split(/[?#]/)[0];
    const name = decodeURIComponent(path.split('/').filter(Boolean).pop() ?? item);
    return { url: item, name, kind: kindOfExtension(extensionOf(item)) };
  }
  if (!item || typeof item !== 'object') return null;
  const record = item as Record<string, unknown>;
  const url = String(record.url ?? record.uri ?? '');
  if (!url) return null;
  const mime = String(
    record.mimeType ?? record.contentType ?? (url.startsWith('data:') ? mimeOfDataUrl(url) : ''),
  );
  const kind =
    typeof record.type === 'string' && record.type
      ? record.type
      : url.startsWith('data:')
        ? kindOfMime(mime)
        : 'file';
  const size = typeof record.size === 'number' ? record.size : undefined;
  return { url, name: typeof record.name === 'string' ? record.name : '', kind, size, mime };
}

export function isImageAttachment(a: ShownAttachment): boolean {
  return (
    a.kind === 'image' ||
    (a.mime ?? '').startsWith('image/') ||
    IMAGE.includes(extensionOf(a.url.startsWith('data:') ? '' : a.url)) ||
    IMAGE.includes(extensionOf(a.name))
  );
}

export interface AttachmentListProps {
  attachments: unknown[] | undefined;
  onImageClick?: (src: string) => void;
  /** Opens a file chip of a data: or blob: URL (in the viewer); web URLs go to the browser. */
  onOpen?: (url: string, name: string) => void;
}

function openChip(url: string, name: string, onOpen?: (url: string, name: string) => void) {
  // A new window cannot show data the page holds; web addresses belong to the browser.
  if (/^https?:/i.test(url)) {
    const safe = safeExternalHref(url);
    if (safe) void openExternal(safe).catch(() => {});
  } else onOpen?.(url, name);
}

export function AttachmentList({ attachments, onImageClick, onOpen }: AttachmentListProps) {
  const { t } = useTranslation();
  const items = (attachments ?? [])
    .map(normaliseAttachment)
    .filter((a): a is ShownAttachment => a !== null);
  if (!items.length) return null;
  return (
    <List className="attachments">
      {items.map((item, index) =>
        isImageAttachment(item) ? (
          <Thumb
            key={index}
            src={item.url}
            alt={item.name}
            onClick={() => onImageClick?.(item.url)}
          />
        ) : (
          <Chip
            key={index}
            type="button"
            title={item.name}
            onClick={() => openChip(item.url, item.name, onOpen)}
          >
            <span className="name">📎 {item.name || t('chat.attachment')}</span>
            {item.size !== undefined && <span className="size">{formatSize(item.size)}</span>}
          </Chip>
        ),
      )}
    </List>
  );
}

const List = styled.div`
  display: flex;
  flex-wrap: wrap;
  gap: 6px;
  margin-bottom: 6px;
`;
const Thumb = styled.img`
  max-width: 200px;
  max-height: 200px;
  border-radius: 8px;
  cursor: zoom-in;
  object-fit: cover;
`;
const Chip = styled.button`
  display: flex;
  gap: 8px;
  align-items: center;
  max-width: 280px;
  padding: 6px 10px;
  border: 1px solid var(--border-color, #8884);
  border-radius: 8px;
  background: var(--bg-secondary, #8881);
  color: inherit;
  cursor: pointer;
  .name {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .size {
    flex: none;
    opacity: 0.7;
    font-size: 12px;
  }
`;
