// The main column's editor area: tabs, banners, the editor or a preview, the floating save
// button and the loading overlay.
import { Save } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import styled from 'styled-components';
import { useFvT } from '../i18n';
import { Centered } from '../widgets';
import { useMounts } from '../mounts';
import { formatSize } from '../paths';
import { previewKindOf } from '../previewKind';
import { isDirty, isEditable, useWorkspace, type LoadingFile } from '../store';
import { saveTab } from '../tabActions';
import { LARGE_FILE, MonacoView } from './MonacoView';
import { ModeSwitch, PreviewHost } from './PreviewHost';
import { TabBar } from './TabBar';

const SHOW_AFTER_MS = 300;
const STAY_AT_LEAST_MS = 200;

const Area = styled.div`
  position: relative;
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.surface};
`;

const Banner = styled.div`
  flex: none;
  padding: 6px 12px;
  font-size: 12px;
  background: ${({ theme }) => theme.warningLight};
  color: ${({ theme }) => (theme.mode === 'dark' ? theme.warning : '#92400e')};
  border-bottom: 1px solid ${({ theme }) => theme.border};
`;

const Empty = styled(Centered)`
  h3 {
    font-weight: 600;
  }
  p {
    max-width: 480px;
    line-height: 1.6;
    font-size: 13px;
  }
`;

const FloatingSave = styled.button`
  position: absolute;
  right: 24px;
  bottom: 20px;
  z-index: 5;
  display: flex;
  align-items: center;
  gap: 6px;
  padding: 7px 14px;
  border: none;
  border-radius: 18px;
  background: ${({ theme }) => theme.primary};
  color: ${({ theme }) => theme.onPrimary};
  font: inherit;
  font-size: 13px;
  box-shadow: ${({ theme }) => theme.shadows.popup};
  cursor: pointer;
`;

const Overlay = styled.div`
  position: absolute;
  inset: 35px 0 0 0;
  z-index: 6;
  display: flex;
  align-items: center;
  justify-content: center;
  gap: 8px;
  font-size: 13px;
  background: rgba(${({ theme }) => theme.surfaceRgb}, 0.7);
  color: ${({ theme }) => theme.text};
`;

/** Loads shown only after 300 ms, and then for at least 200 ms. */
function usePendingLoads(): LoadingFile[] {
  const loading = useWorkspace((s) => s.loadingFiles);
  const [shown, setShown] = useState<LoadingFile[]>([]);
  const shownAt = useRef(0);
  useEffect(() => {
    const list = Object.values(loading);
    if (list.length > 0) {
      const timer = setTimeout(() => {
        shownAt.current = Date.now();
        setShown(list);
      }, SHOW_AFTER_MS);
      return () => clearTimeout(timer);
    }
    const wait = Math.max(0, shownAt.current + STAY_AT_LEAST_MS - Date.now());
    const timer = setTimeout(() => setShown([]), wait);
    return () => clearTimeout(timer);
  }, [loading]);
  return shown;
}

export function EditorArea() {
  const t = useFvT();
  const tab = useWorkspace((s) => s.tabs.find((x) => x.path === s.activeTabPath));
  const viewModes = useWorkspace((s) => s.viewModes);
  const setViewMode = useWorkspace((s) => s.setViewMode);
  const pending = usePendingLoads();

  const kind = tab && tab.kind === 'file' ? previewKindOf(tab.name) : null;
  const mode = tab ? (viewModes[tab.path] ?? 'preview') : 'preview';
  const preview = Boolean(
    tab && tab.kind === 'file' && (tab.isBinary || (kind && mode === 'preview')),
  );
  const TabView = useMounts((s) => (tab && tab.kind !== 'file' ? s.tabViews[tab.kind] : undefined));
  const showEditor = Boolean(tab && !preview && tab.kind !== 'commit' && !TabView);
  // The editor is made when a tab first needs it, then kept (its models are the tabs' texts):
  // Monaco and its editor cost the page tens of MiB, which a folder without open files is spared.
  const [editorMade, setEditorMade] = useState(false);
  if (showEditor && !editorMade) setEditorMade(true);
  const editable = tab ? isEditable(tab, viewModes) : false;

  return (
    <Area data-testid="editor-area">
      <TabBar pending={pending} />
      {!tab && (
        <Empty>
          <h3>{t('没有打开的文件')}</h3>
          <p>
            {t(
              '在左侧文件树中点击文件即可在此编辑，支持 Ctrl+S 保存、Ctrl+W 关闭标签、Ctrl+Tab 切换标签。 在源代码管理面板点击变更项可查看并排差异。',
            )}
          </p>
        </Empty>
      )}
      {tab && preview && <PreviewHost tab={tab} />}
      {tab && TabView && <TabView tab={tab} />}
      {tab && showEditor && kind && (
        <ModeSwitch mode={mode} onChange={(m) => setViewMode(tab.path, m)} />
      )}
      {tab && showEditor && tab.truncated && (
        <Banner role="note">
          {t('文件过大，仅显示前 2 MB。保存将覆盖整个文件，请谨慎操作。')}
        </Banner>
      )}
      {tab && showEditor && !tab.truncated && tab.size > LARGE_FILE && (
        <Banner role="note">
          {t('文件较大（{{size}}），已关闭语法高亮以保证流畅，仍可正常编辑。', {
            size: formatSize(tab.size),
          })}
        </Banner>
      )}
      {editorMade && <MonacoView hidden={!showEditor} />}
      {tab && editable && isDirty(tab) && (
        <FloatingSave
          type="button"
          title={t('保存 (Ctrl+S)')}
          onClick={() => void saveTab(tab.path)}
        >
          <Save size={14} />
          {t('保存')}
        </FloatingSave>
      )}
      {pending.length > 0 && (
        <Overlay role="status">
          {t('正在加载…')} {pending[pending.length - 1].label}
        </Overlay>
      )}
    </Area>
  );
}
