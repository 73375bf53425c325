// The terminal area under the editor, shown while the toolbar's toggle or Ctrl+` has it open. Its
// top edge is a handle that drags the height.
import { useEffect, useState } from 'react';
import styled from 'styled-components';
import { useMounts } from './mounts';
import { useWorkspace } from './store';
import { dragHeight, INITIAL_HEIGHT } from './terminal/layout';
import { usePage } from './workspaceActions';

const Area = styled.section`
  position: relative;
  flex: none;
  border-top: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  overflow: hidden;
`;

const Handle = styled.div`
  position: absolute;
  top: 0;
  left: 0;
  right: 0;
  height: 4px;
  z-index: 10;
  cursor: row-resize;
  &:hover {
    background: ${({ theme }) => theme.primary};
  }
`;

export function TerminalArea() {
  const open = usePage((s) => s.terminalOpen);
  const Panel = useMounts((s) => s.terminalPanel);
  const root = useWorkspace((s) => s.workspaceRoot);
  const [height, setHeight] = useState(INITIAL_HEIGHT);
  const [dragging, setDragging] = useState(false);

  useEffect(() => {
    if (!dragging) return;
    const move = (e: MouseEvent) => setHeight(dragHeight(e.clientY, window.innerHeight));
    const up = () => setDragging(false);
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = 'row-resize';
    body.userSelect = 'none';
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [dragging]);

  if (!open) return null;
  return (
    <Area data-testid="terminal-area" style={{ height }}>
      <Handle
        data-testid="terminal-handle"
        onMouseDown={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
      />
      {Panel && <Panel cwd={root} height={height} />}
    </Area>
  );
}
