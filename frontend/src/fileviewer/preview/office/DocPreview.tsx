// A legacy Word document as text: its paragraphs, then its table rows. Parsed in a worker.
import styled from 'styled-components';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { LoadingOverlay, StatusLine } from '../frame';
import { sizeText } from '../loading';
import { Bar, Body, Frame } from '../styles';
import { useWorkerLoaded } from '../worker';
import { checkDocText } from './officeData';
import { OfficeFailure } from './OfficeFailure';

const Page = styled(Body)`
  padding: 20px 28px;
  font-size: 14px;
  line-height: 1.7;
  color: ${({ theme }) => theme.text};
  p {
    margin: 0 0 10px;
    max-width: 860px;
    white-space: pre-wrap;
    overflow-wrap: anywhere;
  }
  table {
    border-collapse: collapse;
    margin: 8px 0 16px;
    font-size: 13px;
  }
  td {
    border: 1px solid ${({ theme }) => theme.border};
    padding: 5px 10px;
    vertical-align: top;
    white-space: pre-wrap;
  }
`;

const spawn = () =>
  new Worker(new URL('./officeWorker.ts', import.meta.url), { type: 'module', name: 'doc' });

export default function DocPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const loaded = useWorkerLoaded(path, size, spawn, (v) => ({ doc: checkDocText(v) }), 'doc');
  const doc = loaded.value?.doc;
  const error = loaded.error || (doc === null ? t('未能从该文档中解析出文本内容。') : '');
  if (error)
    return (
      <OfficeFailure
        title="无法预览该文档"
        template="文件可能已损坏、被加密，或不是有效的 .doc：{{error}}"
        error={error}
        loaded={loaded}
        path={path}
      />
    );
  const paragraphs = doc?.paragraphs ?? [];
  const tables = doc?.tables ?? [];
  return (
    <Frame data-testid="doc-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        {paragraphs.length > 0 && <span>{`${paragraphs.length} ${t('段')}`}</span>}
        {tables.length > 0 && <span>{`${tables.length} ${t('表')}`}</span>}
      </Bar>
      <Page>
        {paragraphs.map((p, i) => (
          <p key={i}>{p}</p>
        ))}
        {tables.map((rows, i) => (
          <table key={i}>
            <tbody>
              {rows.map((cells, r) => (
                <tr key={r}>
                  {cells.map((cell, c) => (
                    <td key={c}>{cell}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        ))}
      </Page>
      <StatusLine items={['DOC', sizeText(loaded.size), doc ? t('已渲染') : t('渲染中…')]} />
      {!doc && <LoadingOverlay text={t('正在解析文档…')} />}
    </Frame>
  );
}
