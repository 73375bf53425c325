// The terminal area under the editor, shown while the toolbar's toggle or Ctrl+` has it open.
import styled from 'styled-components';
import { useMounts } from './mounts';
import { useWorkspace } from './store';
import { usePage } from './workspaceActions';

const TERMINAL_HEIGHT = 260;

const Area = styled.section`
  height: ${TERMINAL_HEIGHT}px;
  flex: none;
  border-top: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  overflow: hidden;
`;

export function TerminalArea() {
  const open = usePage((s) => s.terminalOpen);
  const Panel = useMounts((s) => s.terminalPanel);
  const root = useWorkspace((s) => s.workspaceRoot);
  if (!open) return null;
  return (
    <Area data-testid="terminal-area">
      {Panel && <Panel cwd={root} height={TERMINAL_HEIGHT} />}
    </Area>
  );
}
