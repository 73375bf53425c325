// A presentation rendered in the document frame as a list of slides scaled to the pane; the
// frame numbers the slides and fits them to its own width.
import { PreviewPlaceholder } from '../../editor/PreviewHost';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { formatSize } from '../../paths';
import { sizeText } from '../loading';
import { MIB } from '../logic';
import { Bar, Frame } from '../styles';
import { DocFrameBody } from './DocFrameBody';
import { useDocument } from './useDocument';

/** Presentations above this are not previewed: every slide is kept rendered at once. */
export const PPTX_LIMIT = 30 * MIB;

export default function PptPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const limit = formatSize(PPTX_LIMIT);
  const tooLarge = (size ?? 0) > PPTX_LIMIT;
  const doc = useDocument(tooLarge ? null : path, size, (length) =>
    length > PPTX_LIMIT ? t('文件超过 {{limit}}，为避免占用过多内存已停止预览。', { limit }) : null,
  );

  if (tooLarge)
    return (
      <PreviewPlaceholder
        title={t('文件过大，无法预览')}
        message={t('演示文稿体积超过 {{limit}}，在线预览会占用大量内存。请用外部程序打开。', {
          limit,
        })}
        path={path}
        size={size}
      />
    );
  const empty = doc.rendered && !doc.slideCount;
  if (doc.error || empty)
    return (
      <PreviewPlaceholder
        title={t('无法预览该演示文稿')}
        message={t('文件可能已损坏、被加密，或不是有效的 .pptx：{{error}}', {
          error: doc.error || t('该演示文稿里没有可显示的幻灯片。'),
        })}
        path={path}
        size={doc.size}
      />
    );
  const count = doc.rendered ? `${doc.slideCount} ${t('页')}` : null;
  return (
    <Frame data-testid="ppt-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        <span data-testid="ppt-count">{count ?? t('解析中…')}</span>
      </Bar>
      <DocFrameBody
        kind="pptx"
        doc={doc}
        title={fileName}
        status={['PPTX', sizeText(doc.size), count ?? t('渲染中…')]}
        loading={t('正在解析演示文稿…')}
      />
    </Frame>
  );
}
