// The row of workspace actions above the editor.
import {
  ArrowLeft,
  ArrowRight,
  FolderOpen,
  Loader2,
  RefreshCw,
  Save,
  SquareTerminal,
} from 'lucide-react';
import styled from 'styled-components';
import { useFvT } from './i18n';
import { useWorkspace } from './store';
import { saveAll } from './tabActions';
import { ToolButton, spinning } from './widgets';
import { chooseFolder, navigate, refreshRoot, toggleTerminal, usePage } from './workspaceActions';

const Row = styled.div`
  height: 36px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 2px;
  padding: 0 8px;
  background: ${({ theme }) => theme.surface};
  border-bottom: 1px solid ${({ theme }) => theme.border};
  .sep {
    width: 1px;
    height: 18px;
    margin: 0 6px;
    background: ${({ theme }) => theme.border};
  }
  ${spinning}
`;

export function Toolbar() {
  const t = useFvT();
  const busy = usePage((s) => s.busy);
  const terminalOpen = usePage((s) => s.terminalOpen);
  const root = useWorkspace((s) => s.workspaceRoot);
  const canBack = useWorkspace((s) => s.navIndex > 0);
  const canForward = useWorkspace((s) => s.navIndex < s.navStack.length - 1);
  const terminalTip = `${t(terminalOpen ? '收起终端' : '打开终端')} (Ctrl+\`)`;
  return (
    <Row role="toolbar">
      <ToolButton type="button" title={t('打开文件夹')} onClick={() => void chooseFolder()}>
        {busy ? <Loader2 size={15} className="spin" /> : <FolderOpen size={15} />}
        {t('打开文件夹')}
      </ToolButton>
      <span className="sep" />
      <ToolButton
        type="button"
        title={t('后退 (Alt+←)')}
        aria-label={t('后退 (Alt+←)')}
        disabled={!canBack}
        onClick={() => void navigate(-1)}
      >
        <ArrowLeft size={15} />
      </ToolButton>
      <ToolButton
        type="button"
        title={t('前进 (Alt+→)')}
        aria-label={t('前进 (Alt+→)')}
        disabled={!canForward}
        onClick={() => void navigate(1)}
      >
        <ArrowRight size={15} />
      </ToolButton>
      <ToolButton
        type="button"
        title={t('保存全部 (Ctrl+Alt+S)')}
        aria-label={t('保存全部 (Ctrl+Alt+S)')}
        onClick={() => void saveAll()}
      >
        <Save size={15} />
      </ToolButton>
      <ToolButton
        type="button"
        title={t('刷新')}
        aria-label={t('刷新')}
        disabled={!root}
        onClick={() => void refreshRoot()}
      >
        <RefreshCw size={15} />
      </ToolButton>
      <span style={{ flex: 1 }} />
      <ToolButton
        type="button"
        $on={terminalOpen}
        title={terminalTip}
        aria-label={terminalTip}
        onClick={toggleTerminal}
      >
        <SquareTerminal size={15} />
      </ToolButton>
    </Row>
  );
}
