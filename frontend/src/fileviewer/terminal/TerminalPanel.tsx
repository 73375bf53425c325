// The terminal panel under the editor: a header with the pane count, split and collapse, over up
// to four terminals side by side.
import { ChevronDown, Columns2 } from 'lucide-react';
import { useState } from 'react';
import styled from 'styled-components';
import { useFvT } from '../i18n';
import type { TerminalPanelProps } from '../mounts';
import { ToolButton } from '../widgets';
import { toggleTerminal } from '../workspaceActions';
import { initialPanes, MAX_PANES, splitPanes } from './layout';
import { TerminalPane } from './TerminalPane';

const Box = styled.div`
  height: 100%;
  display: flex;
  flex-direction: column;
`;

const Header = styled.div`
  height: 32px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 0 6px 0 12px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  .label {
    font-weight: 600;
    letter-spacing: 0.04em;
    color: ${({ theme }) => theme.text};
  }
  .count {
    padding: 0 6px;
    border-radius: 8px;
    background: ${({ theme }) => theme.surfaceSoft};
  }
  .grow {
    flex: 1;
  }
`;

const Panes = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
`;

export function TerminalPanel({ cwd }: TerminalPanelProps) {
  const t = useFvT();
  const [panes, setPanes] = useState(initialPanes);
  const full = panes.keys.length >= MAX_PANES;
  const splitTitle = full
    ? t('最多 {{count}} 个窗格', { count: MAX_PANES })
    : t('拆分终端（并排）');

  const close = (key: string) => {
    if (panes.keys.length <= 1) {
      toggleTerminal();
      return;
    }
    setPanes((s) => ({ ...s, keys: s.keys.filter((k) => k !== key) }));
  };

  return (
    <Box>
      <Header>
        <span className="label">{t('终端')}</span>
        <span className="count" data-testid="terminal-count">
          {t('{{count}} 个', { count: panes.keys.length })}
        </span>
        <span className="grow" />
        <ToolButton
          title={splitTitle}
          aria-label={splitTitle}
          disabled={full}
          onClick={() => setPanes(splitPanes)}
        >
          <Columns2 size={14} />
        </ToolButton>
        <ToolButton title={t('收起面板')} aria-label={t('收起面板')} onClick={toggleTerminal}>
          <ChevronDown size={15} />
        </ToolButton>
      </Header>
      <Panes>
        {panes.keys.map((key, index) => (
          <TerminalPane
            key={key}
            index={index}
            cwd={cwd || null}
            onClose={panes.keys.length > 1 ? () => close(key) : undefined}
          />
        ))}
      </Panes>
    </Box>
  );
}
