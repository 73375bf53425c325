// The search panel: keyword, options, filters, replace, and the hits grouped by file.
import {
  CaseSensitive,
  ChevronDown,
  ChevronRight,
  ChevronsDownUp,
  ChevronsUpDown,
  Loader2,
  Regex,
  Replace,
  SlidersHorizontal,
  WholeWord,
  X,
} from 'lucide-react';
import { useEffect, useMemo, useRef } from 'react';
import styled from 'styled-components';
import { spinning } from '../widgets';
import type { SearchHit } from '../fs';
import { useFvT } from '../i18n';
import { baseName, relativePath } from '../paths';
import { useWorkspace } from '../store';
import { openFileWithNav } from '../tabActions';
import {
  MAX_RESULTS,
  cancelPendingSearch,
  clearResults,
  clearSearch,
  highlightPieces,
  highlightRegex,
  onKeywordInput,
  replaceAll,
  searchNow,
  toggleOption,
} from '../searchActions';

const Box = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
  gap: 6px;
  padding: 8px;
  font-size: 12px;
  color: ${({ theme }) => theme.text};
  ${spinning}
  .row {
    display: flex;
    align-items: center;
    gap: 4px;
  }
  .field {
    position: relative;
    flex: 1;
    display: flex;
  }
  input {
    flex: 1;
    min-width: 0;
    height: 26px;
    padding: 0 24px 0 8px;
    border-radius: 5px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.text};
    font: inherit;
    outline: none;
  }
  input:focus {
    border-color: ${({ theme }) => theme.primary};
  }
  input.bad {
    border-color: ${({ theme }) => theme.error};
  }
  .clear {
    position: absolute;
    right: 3px;
    top: 4px;
  }
  .error {
    color: ${({ theme }) => theme.error};
  }
  .label {
    width: 40px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .status {
    display: flex;
    align-items: center;
    gap: 6px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .notice {
    color: ${({ theme }) => theme.warning};
  }
  .list {
    flex: 1;
    min-height: 0;
    overflow: auto;
  }
  .footer {
    display: flex;
    align-items: center;
    justify-content: space-between;
    color: ${({ theme }) => theme.textSecondary};
  }
  mark {
    background: rgba(234, 179, 8, 0.4);
    color: inherit;
    border-radius: 2px;
  }
`;

const Icon = styled.button<{ $on?: boolean }>`
  height: 24px;
  min-width: 24px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  gap: 4px;
  padding: 0 4px;
  border-radius: 4px;
  border: 1px solid ${({ $on, theme }) => ($on ? theme.primary : 'transparent')};
  background: ${({ $on, theme }) => ($on ? theme.sidebarActive : 'transparent')};
  color: ${({ theme }) => theme.text};
  font: inherit;
  cursor: pointer;
  &:disabled {
    opacity: 0.4;
    cursor: default;
  }
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const Group = styled.div`
  .head {
    display: flex;
    align-items: center;
    gap: 4px;
    height: 22px;
    cursor: pointer;
    white-space: nowrap;
  }
  .head:hover,
  .hit:hover {
    background: ${({ theme }) => theme.sidebarHover};
  }
  .dir {
    color: ${({ theme }) => theme.textSecondary};
    overflow: hidden;
    text-overflow: ellipsis;
    flex: 1;
  }
  .count {
    padding: 0 6px;
    border-radius: 8px;
    background: ${({ theme }) => theme.surfaceSoft};
  }
  .hit {
    display: flex;
    gap: 6px;
    padding: 2px 4px 2px 22px;
    cursor: pointer;
    white-space: pre;
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .line {
    color: ${({ theme }) => theme.textSecondary};
    min-width: 24px;
    text-align: right;
  }
`;

export function SearchPanel() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const st = useWorkspace((s) => s.search);
  const patch = useWorkspace((s) => s.patchSearch);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    return cancelPendingSearch;
  }, []);

  const groups = useMemo(() => {
    const map = new Map<string, SearchHit[]>();
    for (const hit of st.results) {
      const list = map.get(hit.path);
      if (list) list.push(hit);
      else map.set(hit.path, [hit]);
    }
    return [...map.entries()];
  }, [st.results]);

  const re = useMemo(
    () =>
      highlightRegex(st.searchedKeyword, {
        regex: st.regex,
        wholeWord: st.wholeWord,
        caseSensitive: st.caseSensitive,
      }),
    [st.searchedKeyword, st.regex, st.wholeWord, st.caseSensitive],
  );

  const allCollapsed = groups.length > 0 && groups.every(([p]) => st.collapsedFiles[p]);
  const setAll = (collapse: boolean) =>
    patch({ collapsedFiles: collapse ? Object.fromEntries(groups.map(([p]) => [p, true])) : {} });

  return (
    <Box data-testid="search-panel">
      <div className="row">
        <div className="field">
          <input
            ref={input}
            className={st.regexError ? 'bad' : ''}
            placeholder={t('搜索内容…')}
            aria-label={t('搜索内容…')}
            value={st.keyword}
            onChange={(e) => onKeywordInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void searchNow();
              else if (e.key === 'Escape' && st.keyword) clearSearch();
            }}
          />
          {st.keyword && (
            <Icon
              className="clear"
              type="button"
              title={t('清除搜索内容')}
              aria-label={t('清除搜索内容')}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                clearSearch();
                input.current?.focus();
              }}
            >
              <X size={12} />
            </Icon>
          )}
        </div>
        <Icon
          type="button"
          $on={st.showAdvanced}
          title={t('展开/收起过滤选项')}
          aria-label={t('展开/收起过滤选项')}
          onClick={() => patch({ showAdvanced: !st.showAdvanced })}
        >
          <SlidersHorizontal size={14} />
        </Icon>
      </div>
      <div className="row">
        {(
          [
            ['caseSensitive', '区分大小写', CaseSensitive],
            ['wholeWord', '全字匹配', WholeWord],
            ['regex', '使用正则表达式', Regex],
          ] as const
        ).map(([key, label, I]) => (
          <Icon
            key={key}
            type="button"
            $on={st[key]}
            aria-pressed={st[key]}
            title={t(label)}
            aria-label={t(label)}
            onClick={() => toggleOption(key)}
          >
            <I size={15} />
          </Icon>
        ))}
        <span style={{ flex: 1 }} />
        <Icon
          type="button"
          $on={st.showReplace}
          aria-pressed={st.showReplace}
          title={t('替换')}
          aria-label={t('替换')}
          onClick={() => patch({ showReplace: !st.showReplace })}
        >
          <Replace size={15} />
        </Icon>
      </div>
      {st.regexError && <div className="error">{st.regexError}</div>}
      {st.showReplace && (
        <div className="row">
          <div className="field">
            <input
              placeholder={t('替换为…')}
              aria-label={t('替换为…')}
              value={st.replaceText}
              onChange={(e) => patch({ replaceText: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void replaceAll();
              }}
            />
          </div>
          <Icon
            type="button"
            title={t('全部替换')}
            disabled={st.results.length === 0 || st.loading}
            onClick={() => void replaceAll()}
          >
            {t('全部')}
          </Icon>
        </div>
      )}
      {st.showAdvanced && (
        <>
          <div className="row">
            <span className="label">{t('包含')}</span>
            <div className="field">
              <input
                placeholder="*.ts,*.tsx"
                title={t('逗号分隔多个 glob，留空表示所有文件')}
                aria-label={t('包含')}
                value={st.includeGlob}
                onChange={(e) => patch({ includeGlob: e.target.value })}
                onKeyDown={(e) => e.key === 'Enter' && void searchNow()}
              />
            </div>
          </div>
          <div className="row">
            <span className="label">{t('排除')}</span>
            <div className="field">
              <input
                placeholder="node_modules,dist"
                title={t('逗号分隔多个 glob')}
                aria-label={t('排除')}
                value={st.excludeGlob}
                onChange={(e) => patch({ excludeGlob: e.target.value })}
                onKeyDown={(e) => e.key === 'Enter' && void searchNow()}
              />
            </div>
          </div>
          <div className="row">
            <Icon type="button" onClick={() => void searchNow()}>
              {t('应用过滤')}
            </Icon>
          </div>
        </>
      )}
      {(st.searched || st.loading) && (
        <div className="status" role="status">
          {st.loading ? (
            <>
              <Loader2 size={13} className="spin" />
              {t('搜索中…')}
            </>
          ) : (
            <>
              <span style={{ flex: 1 }}>
                {t('{{total}} 个结果，共 {{count}} 个文件', {
                  total: st.results.length,
                  count: groups.length,
                })}
              </span>
              {groups.length > 0 && (
                <Icon
                  type="button"
                  title={allCollapsed ? t('全部展开') : t('全部折叠')}
                  aria-label={allCollapsed ? t('全部展开') : t('全部折叠')}
                  onClick={() => setAll(!allCollapsed)}
                >
                  {allCollapsed ? <ChevronsUpDown size={14} /> : <ChevronsDownUp size={14} />}
                </Icon>
              )}
            </>
          )}
        </div>
      )}
      <div className="list" data-testid="search-results">
        {st.searched && !st.loading && st.results.length === 0 && !st.regexError && (
          <div className="status">{t('未找到匹配项')}</div>
        )}
        {groups.map(([path, hits]) => {
          const rel = relativePath(path, root);
          const slash = rel.lastIndexOf('/');
          const collapsed = Boolean(st.collapsedFiles[path]);
          return (
            <Group key={path} data-testid="search-group">
              <div
                className="head"
                title={rel}
                onClick={() =>
                  patch({ collapsedFiles: { ...st.collapsedFiles, [path]: !collapsed } })
                }
              >
                {collapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
                <span>{baseName(path)}</span>
                <span className="dir">{slash > 0 ? rel.slice(0, slash) : ''}</span>
                <span className="count">{hits.length}</span>
              </div>
              {!collapsed &&
                hits.map((h, i) => (
                  <div
                    key={i}
                    className="hit"
                    data-testid="search-hit"
                    title={`${rel}:${h.line}:${h.column}`}
                    onClick={() => void openFileWithNav(h.path, h.line, h.column)}
                  >
                    <span className="line">{h.line}</span>
                    <span>
                      {highlightPieces(h.lineText, re).map((p, k) =>
                        p.hit ? <mark key={k}>{p.text}</mark> : <span key={k}>{p.text}</span>,
                      )}
                    </span>
                  </div>
                ))}
            </Group>
          );
        })}
        {st.results.length >= MAX_RESULTS && (
          <div className="notice">
            {t('结果过多，已截断（上限 {{max}} 条），请细化搜索条件', { max: MAX_RESULTS })}
          </div>
        )}
      </div>
      {st.results.length > 0 && (
        <div className="footer">
          <span>{t('点击结果可跳转到对应位置')}</span>
          <Icon type="button" onClick={clearResults}>
            {t('清空')}
          </Icon>
        </div>
      )}
    </Box>
  );
}
