// A legacy PowerPoint presentation as text: one card per slide with its title and body lines.
import styled from 'styled-components';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { LoadingOverlay, StatusLine } from '../frame';
import { sizeText } from '../loading';
import { Bar, Body, Frame } from '../styles';
import { useWorkerLoaded } from '../worker';
import { checkSlides } from './officeData';
import { OfficeFailure } from './OfficeFailure';

const Deck = styled(Body)`
  padding: 24px;
  background: ${({ theme }) => theme.surfaceSoft};
`;

const Card = styled.section`
  position: relative;
  max-width: 880px;
  min-height: 220px;
  margin: 0 auto 20px;
  padding: 36px 48px 40px;
  border-radius: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.card};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.card};
  h2 {
    margin: 0 0 18px;
    font-size: 26px;
    font-weight: 600;
    text-align: center;
    white-space: pre-wrap;
    overflow-wrap: anywhere;
  }
  p {
    margin: 0 0 8px;
    font-size: 16px;
    line-height: 1.6;
    overflow-wrap: anywhere;
  }
  .number {
    position: absolute;
    right: 14px;
    bottom: 10px;
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const spawn = () =>
  new Worker(new URL('./officeWorker.ts', import.meta.url), { type: 'module', name: 'ppt' });

export default function PptTextPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const loaded = useWorkerLoaded(path, size, spawn, (v) => ({ slides: checkSlides(v) }), 'ppt');
  const slides = loaded.value?.slides;
  const error = loaded.error || (slides === null ? t('未能从该演示文稿中解析出文本内容。') : '');
  if (error)
    return (
      <OfficeFailure
        title="无法预览该演示文稿"
        template="文件可能已损坏、被加密，或不是有效的 .ppt：{{error}}"
        error={error}
        loaded={loaded}
        path={path}
      />
    );
  const list = slides ?? [];
  const count = list.length > 0 ? `${list.length} ${t('页')}` : '';
  return (
    <Frame data-testid="ppt-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        <span>{count}</span>
      </Bar>
      <Deck>
        {list.map((slide, i) => (
          <Card key={i} data-testid="ppt-slide">
            {slide.title && <h2>{slide.title}</h2>}
            {slide.lines.map((line, j) => (
              <p key={j}>{line}</p>
            ))}
            <span className="number">{`${i + 1} / ${list.length}`}</span>
          </Card>
        ))}
      </Deck>
      <StatusLine
        items={[
          'PPT',
          sizeText(loaded.size),
          slides ? count || '–' : loaded.value ? '–' : t('渲染中…'),
        ]}
      />
      {!slides && <LoadingOverlay text={t('正在解析演示文稿…')} />}
    </Frame>
  );
}
