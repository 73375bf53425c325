// A Word document rendered in the document frame (its own sandboxed origin, see docframe.html):
// nothing the document holds reaches this page.
import { PreviewPlaceholder } from '../../editor/PreviewHost';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { sizeText } from '../loading';
import { Bar, Frame } from '../styles';
import { DocFrameBody } from './DocFrameBody';
import { useDocument } from './useDocument';

export default function WordPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const doc = useDocument(path, size);

  if (doc.error)
    return (
      <PreviewPlaceholder
        title={t('无法预览该文档')}
        message={t('文件可能已损坏、被加密，或不是有效的 .docx：{{error}}', { error: doc.error })}
        path={path}
        size={doc.size}
      />
    );
  return (
    <Frame data-testid="word-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        <span>{sizeText(doc.size)}</span>
      </Bar>
      <DocFrameBody
        kind="docx"
        doc={doc}
        title={fileName}
        status={['DOCX', sizeText(doc.size), doc.rendered ? t('已渲染') : t('渲染中…')]}
        loading={t('正在渲染文档…')}
      />
    </Frame>
  );
}
