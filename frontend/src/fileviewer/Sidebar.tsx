// The side panel: its header, the explorer, search or version-control panel, the splitter and
// the zoom.
import { FolderOpen, RefreshCw } from 'lucide-react';
import { useEffect, useRef } from 'react';
import styled from 'styled-components';
import { ACTIVITY_WIDTH, PanelHeader as Header, ToolButton } from './widgets';
import { Explorer } from './explorer/Explorer';
import { useFvT } from './i18n';
import { useMounts } from './mounts';
import { SearchPanel } from './search/SearchPanel';
import { changeSidebarZoom, useSidebarZoom } from './zoom';
import { useWorkspace } from './store';
import { chooseFolder, refreshRoot } from './workspaceActions';

const Outer = styled.aside`
  position: relative;
  flex: none;
  overflow: hidden;
  background: ${({ theme }) => theme.surface};
  border-right: 1px solid ${({ theme }) => theme.border};
`;

const Inner = styled.div`
  height: 100%;
  display: flex;
  flex-direction: column;
  transform-origin: 0 0;
`;

const Splitter = styled.div`
  width: 4px;
  flex: none;
  cursor: col-resize;
  margin-left: -2px;
  margin-right: -2px;
  z-index: 3;
  &:hover {
    background: ${({ theme }) => `rgba(${theme.primaryRgb}, 0.35)`};
  }
`;

export function Sidebar() {
  const t = useFvT();
  const panel = useWorkspace((s) => s.panel);
  const width = useWorkspace((s) => s.sidebarWidth);
  const root = useWorkspace((s) => s.workspaceRoot);
  const GitPanel = useMounts((s) => s.gitPanel);
  const zoom = useSidebarZoom((s) => s.zoom);
  const outer = useRef<HTMLElement>(null);

  useEffect(() => {
    const el = outer.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      changeSidebarZoom((z) => z + (e.deltaY < 0 ? 0.1 : -0.1));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const title =
    panel === 'files' ? t('资源管理器') : panel === 'search' ? t('搜索') : t('源代码管理');
  return (
    <>
      <Outer ref={outer} style={{ width }} data-testid="sidebar">
        <Inner
          style={{ width: width / zoom, height: `${100 / zoom}%`, transform: `scale(${zoom})` }}
        >
          {panel !== 'git' && (
            <Header>
              <span>{title}</span>
              {panel === 'files' && (
                <>
                  <ToolButton
                    type="button"
                    title={t('打开文件夹')}
                    aria-label={t('打开文件夹')}
                    onClick={() => void chooseFolder()}
                  >
                    <FolderOpen size={14} />
                  </ToolButton>
                  <ToolButton
                    type="button"
                    title={t('刷新')}
                    aria-label={t('刷新')}
                    disabled={!root}
                    onClick={() => void refreshRoot()}
                  >
                    <RefreshCw size={14} />
                  </ToolButton>
                </>
              )}
            </Header>
          )}
          {panel === 'files' && <Explorer />}
          {panel === 'search' && <SearchPanel />}
          {GitPanel && (
            <div
              style={{
                display: panel === 'git' ? 'flex' : 'none',
                flex: 1,
                minHeight: 0,
                flexDirection: 'column',
              }}
            >
              <GitPanel />
            </div>
          )}
          {!GitPanel && panel === 'git' && (
            <Header>
              <span>{title}</span>
            </Header>
          )}
        </Inner>
      </Outer>
      <Splitter
        role="separator"
        aria-orientation="vertical"
        onMouseDown={(e) => {
          e.preventDefault();
          const move = (m: MouseEvent) =>
            useWorkspace.getState().setSidebarWidth(m.clientX - ACTIVITY_WIDTH);
          const up = () => {
            window.removeEventListener('mousemove', move);
            window.removeEventListener('mouseup', up);
          };
          window.addEventListener('mousemove', move);
          window.addEventListener('mouseup', up);
        }}
      />
    </>
  );
}
