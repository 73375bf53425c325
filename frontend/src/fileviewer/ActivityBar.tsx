// The column of panel buttons at the left edge.
import { Files, GitBranch, Search } from 'lucide-react';
import styled from 'styled-components';
import { useFvT } from './i18n';
import { useWorkspace, type Panel } from './store';
import { ACTIVITY_WIDTH } from './widgets';

const Column = styled.nav`
  width: ${ACTIVITY_WIDTH}px;
  flex: none;
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 4px;
  padding-top: 6px;
  background: ${({ theme }) => theme.surfaceSoft};
  border-right: 1px solid ${({ theme }) => theme.border};
`;

const Button = styled.button<{ $active: boolean }>`
  position: relative;
  width: 40px;
  height: 40px;
  display: flex;
  align-items: center;
  justify-content: center;
  border: none;
  border-radius: 8px;
  background: ${({ $active, theme }) => ($active ? theme.sidebarActive : 'transparent')};
  color: ${({ $active, theme }) => ($active ? theme.primary : theme.textSecondary)};
  cursor: pointer;
  &:hover {
    color: ${({ theme }) => theme.text};
  }
  .badge {
    position: absolute;
    right: 2px;
    bottom: 3px;
    min-width: 16px;
    height: 16px;
    padding: 0 4px;
    border-radius: 8px;
    background: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.onPrimary};
    font-size: 10px;
    line-height: 16px;
  }
`;

export function ActivityBar() {
  const t = useFvT();
  const panel = useWorkspace((s) => s.panel);
  const changes = useWorkspace((s) => s.gitSummary?.total ?? 0);
  const choose = (p: Panel) => {
    const s = useWorkspace.getState();
    s.setPanel(p);
    if (p === 'git') s.bumpGitRefresh();
  };
  const gitTitle =
    changes > 0
      ? t('{{title}}（{{count}} 个更改）', { title: t('源代码管理'), count: changes })
      : t('源代码管理');
  const items: [Panel, string, typeof Files][] = [
    ['files', t('资源管理器'), Files],
    ['search', t('搜索'), Search],
    ['git', gitTitle, GitBranch],
  ];
  return (
    <Column>
      {items.map(([p, title, Icon]) => (
        <Button
          key={p}
          type="button"
          $active={panel === p}
          aria-pressed={panel === p}
          title={title}
          aria-label={title}
          onClick={() => choose(p)}
        >
          <Icon size={20} />
          {p === 'git' && changes > 0 && (
            <span className="badge">{changes > 99 ? '99+' : changes}</span>
          )}
        </Button>
      ))}
    </Column>
  );
}
