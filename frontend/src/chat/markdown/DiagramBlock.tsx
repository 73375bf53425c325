// A diagram block of a message: rendered SVG under a header that folds the block and shows the
// source. A failure shows its message in place, and the source stays available.
import { memo, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { createLogger } from '../../logging';
import { CodeFrame, CodeHeader } from './blockStyles';
import { cachedDiagram, renderDiagram } from './mermaid';

const log = createLogger('Markdown');

type State = { svg: string } | { error: string } | null;

export const DiagramBlock = memo(function DiagramBlock({ source }: { source: string }) {
  const { t } = useTranslation();
  const [collapsed, setCollapsed] = useState(false);
  const [showCode, setShowCode] = useState(false);
  const [state, setState] = useState<State>(() => {
    const svg = cachedDiagram(source);
    return svg === null ? null : { svg };
  });
  useEffect(() => {
    let live = true;
    renderDiagram(source).then(
      (svg) => live && setState({ svg }),
      (error: unknown) => {
        log.error('Mermaid render error:', error);
        const message = error instanceof Error ? error.message : '';
        if (live) setState({ error: message || t('chat.diagram.failedDefault') });
      },
    );
    return () => {
      live = false;
    };
  }, [source, t]);
  return (
    <CodeFrame className="diagram-block">
      <CodeHeader>
        <span>Mermaid {!collapsed && t('chat.diagram.title')}</span>
        <span>
          {!collapsed && (
            <button type="button" onClick={() => setShowCode(!showCode)}>
              {showCode ? t('chat.diagram.hideCode') : t('chat.diagram.showCode')}
            </button>
          )}
          <button type="button" onClick={() => setCollapsed(!collapsed)}>
            {collapsed ? t('chat.diagram.expand') : t('chat.diagram.collapse')}
          </button>
        </span>
      </CodeHeader>
      {!collapsed && (
        <>
          {state === null ? (
            <Note className="diagram-rendering">{t('chat.diagram.rendering')}</Note>
          ) : 'svg' in state ? (
            <Picture className="diagram-svg" dangerouslySetInnerHTML={{ __html: state.svg }} />
          ) : (
            <Note className="diagram-error">
              {t('chat.diagram.failed', { message: state.error })}
            </Note>
          )}
          {showCode && (
            <pre className="diagram-source" style={{ borderTop: '1px solid #313244' }}>
              {source}
            </pre>
          )}
        </>
      )}
    </CodeFrame>
  );
});

const Picture = styled.div`
  padding: 12px;
  overflow-x: auto;
  text-align: center;
  svg {
    max-width: 100%;
    height: auto;
  }
`;
const Note = styled.div`
  padding: 12px;
  font-size: 13px;
  color: #a6adc8;
  &.diagram-error {
    color: #f38ba8;
  }
`;
