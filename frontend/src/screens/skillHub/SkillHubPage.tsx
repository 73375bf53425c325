// The hub's catalogue of skills: pages of 20 loaded as the list scrolls, a keyword search, one
// skill's details in a dialog, installing into the user's skills, and publishing on the hub site.
// With the query parameter `id` the screen shows only that skill, its dialog open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router-dom';
import styled from 'styled-components';
import { Download, Rocket, Search, Star } from 'lucide-react';
import { authApi, skillHubsApi, skillsApi, useDataChanged } from '../../gateway';
import { useScrollContext } from '../../app-context/appContext';
import { getHubUrl } from '../../config/runtimeConfig';
import { openExternal } from '../../platform';
import { createLogger } from '../../logging';
import { showToast } from '../../ui/toast';
import { BackButton, SkillIcon } from '../../ui/pageKit';
import {
  Button,
  CenterNote,
  Column,
  Figures,
  Header,
  Page,
  Row,
  RowDescription,
  RowMain,
  Spinner,
} from '../../ui/pageKitStyles';
import {
  dataOf,
  formatRating,
  textOrNone,
  type InstalledSkill,
  type SkillHubItem,
  hubPicture,
} from '../../gateway/skillRecords';
import { SkillHubDialog } from './SkillHubDialog';
import { InstallButton } from './InstallButton';
import { openable } from '../../ui/openable';

const log = createLogger('SkillHub');

const PAGE_SIZE = '20';
const SCROLL_KEY = '/skill-hub';
const NEAR_BOTTOM_PX = 100;

/** The list as last applied: the page counter, the keyword and "more pages" belong to it. */
interface Shown {
  page: number;
  keyword: string;
  hasMore: boolean;
}

export function SkillHubPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const id = searchParams.get('id') ?? '';
  const scroll = useScrollContext();

  const [items, setItems] = useState<SkillHubItem[]>([]);
  const [selected, setSelected] = useState<SkillHubItem | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [shown, setShown] = useState<Shown>({ page: 1, keyword: '', hasMore: true });
  const [searchText, setSearchText] = useState('');
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [installed, setInstalled] = useState<ReadonlySet<string>>(new Set());

  const listRef = useRef<HTMLDivElement | null>(null);
  const scrollTop = useRef(0);
  const restorePending = useRef(true);
  // Every load gets a number; an answer is applied only while no newer load has started, so a
  // slow page of an earlier list never lands in a newer one.
  const loadNumber = useRef(0);
  const busy = useRef(false);
  // The scroll handler reads the list from here. It is set with each answer, not at the next
  // render: a scroll in between would otherwise ask for the next page of the list just replaced.
  const shownRef = useRef(shown);
  const show = (next: Shown) => {
    shownRef.current = next;
    setShown(next);
  };

  const loadInstalled = useCallback(async () => {
    try {
      const list = dataOf<InstalledSkill[]>(await skillsApi.list());
      if (Array.isArray(list)) {
        setInstalled(new Set(list.map((s) => s.templateId).filter((x): x is string => !!x)));
      }
    } catch (error) {
      log.error('获取已安装技能失败:', error);
    }
  }, []);

  const startLoad = (more: boolean) => {
    const number = ++loadNumber.current;
    busy.current = true;
    setLoading(!more);
    setLoadingMore(more);
    return () => number === loadNumber.current;
  };
  const endLoad = () => {
    busy.current = false;
    setLoading(false);
    setLoadingMore(false);
  };

  const loadPage = useCallback(async (page: number, keyword: string) => {
    const more = page > 1;
    const current = startLoad(more);
    try {
      const answer = await skillHubsApi.list({
        page: String(page),
        pageSize: PAGE_SIZE,
        keyword: keyword || undefined,
      });
      const list = dataOf<SkillHubItem[]>(answer);
      if (!current() || !Array.isArray(list)) return;
      setItems((before) => (more ? [...before, ...list] : list));
      show({ page, keyword, hasMore: list.length === Number(PAGE_SIZE) });
    } catch (error) {
      if (current()) log.error('获取技能库失败:', error);
    } finally {
      if (current()) endLoad();
    }
  }, []);

  const loadOne = useCallback(async (hubId: string) => {
    const current = startLoad(false);
    let item: SkillHubItem | undefined;
    try {
      item = dataOf<SkillHubItem>(await skillHubsApi.detail(hubId));
      if (!item) log.error('获取技能详情失败:', hubId);
    } catch (error) {
      log.error('获取技能详情失败:', error);
    }
    if (!current()) return;
    setItems(item ? [item] : []);
    setSelected(item ?? null);
    show({ ...shownRef.current, page: 1, hasMore: false });
    endLoad();
  }, []);

  useEffect(() => {
    log.info('[SkillHub] 进入页面，id:', id, '详情模式:', id !== '');
    void loadInstalled();
    if (id) void loadOne(id);
    else void loadPage(1, shownRef.current.keyword);
  }, [id, loadInstalled, loadOne, loadPage]);

  useDataChanged('skill', () => void loadInstalled());

  // The position is kept while the screen is away and put back once the list has rows again.
  useEffect(() => {
    log.info('[SkillHub] 页面挂载，恢复滚动位置');
    return () => {
      log.info('[SkillHub] 离开页面，保存滚动位置:', scrollTop.current);
      scroll.saveScrollTop(SCROLL_KEY, scrollTop.current);
    };
  }, [scroll]);
  useEffect(() => {
    if (!restorePending.current || loading || items.length === 0) return;
    restorePending.current = false;
    scroll.restoreScrollTop(SCROLL_KEY, listRef.current);
  }, [loading, items, scroll]);

  const onScroll = (event: React.UIEvent<HTMLDivElement>) => {
    const el = event.currentTarget;
    scrollTop.current = el.scrollTop;
    const fromBottom = el.scrollHeight - el.scrollTop - el.clientHeight;
    const { page, keyword, hasMore } = shownRef.current;
    if (fromBottom < NEAR_BOTTOM_PX && !busy.current && hasMore) {
      void loadPage(page + 1, keyword);
    }
  };

  // The page counter and "more pages" change with the answer, not before it.
  const search = () => void loadPage(1, searchText.trim());

  const install = async (item: SkillHubItem) => {
    if (installingId) return;
    setInstallingId(item.id);
    try {
      const answer = await skillsApi.create({ skillHubId: item.id });
      if (answer?.success) {
        showToast(t('skillHub.installSuccess'), 'success', 3000);
        setSelected(null);
        navigate('/skills');
        void loadInstalled();
      } else {
        showToast(textOrNone(answer?.message) ?? t('skillHub.installFailed'), 'error', 3000);
      }
    } catch (error) {
      log.error('安装失败:', error);
      showToast(t('skillHub.installFailed'), 'error', 3000);
    } finally {
      setInstallingId(null);
    }
  };

  const publish = async () => {
    try {
      const answer = await authApi.getPublishToken();
      const token = answer?.success ? textOrNone(answer.token) : undefined;
      if (!token) {
        log.info('[SkillHub] 未登录或获取 token 失败');
        return;
      }
      log.info('[SkillHub] 获取发布 token 成功，跳转到发布页面');
      await openExternal(`${getHubUrl()}?token=${encodeURIComponent(token)}`);
    } catch (error) {
      log.error('[SkillHub] 获取发布 token 失败:', error);
    }
  };

  return (
    <Page data-screen="skill-hub">
      <Header>
        <BackButton label={t('skillHub.back')} onClick={() => navigate('/skills')} />
        <h1>{t('skillHub.title')}</h1>
        <Button type="button" data-testid="publish-button" onClick={() => void publish()}>
          <Rocket size={14} />
          {t('skillHub.publish')}
        </Button>
      </Header>
      <SearchBar
        onSubmit={(event) => {
          event.preventDefault();
          search();
        }}
      >
        <Search size={16} className="lens" />
        <input
          type="search"
          value={searchText}
          placeholder={t('skillHub.searchPlaceholder')}
          aria-label={t('skillHub.searchPlaceholder')}
          onChange={(event) => setSearchText(event.target.value)}
        />
        <Button
          type="submit"
          $variant="primary"
          aria-label={t('skillHub.searchPlaceholder')}
          data-testid="hub-search-button"
        >
          <Search size={14} />
        </Button>
      </SearchBar>
      <ListArea ref={listRef} data-testid="hub-list" onScroll={onScroll}>
        <Column>
          {loading ? (
            <CenterNote role="status">
              <Spinner />
              {t('skillHub.loading')}
            </CenterNote>
          ) : items.length === 0 ? (
            <CenterNote data-testid="hub-empty">{t('skillHub.empty')}</CenterNote>
          ) : (
            <>
              {items.map((item) => (
                <HubRow
                  key={item.id}
                  item={item}
                  installed={installed.has(item.id)}
                  installing={installingId === item.id}
                  onOpen={() => setSelected(item)}
                  onInstall={() => void install(item)}
                />
              ))}
              {loadingMore ? (
                <Footer role="status">
                  <Spinner />
                  {t('skillHub.loadingMore')}
                </Footer>
              ) : !shown.hasMore ? (
                <Footer data-testid="hub-no-more">{t('skillHub.noMore')}</Footer>
              ) : null}
            </>
          )}
        </Column>
      </ListArea>
      {selected ? (
        <SkillHubDialog
          item={selected}
          installed={installed.has(selected.id)}
          installing={installingId === selected.id}
          onClose={() => setSelected(null)}
          onInstall={() => void install(selected)}
        />
      ) : null}
    </Page>
  );
}

function HubRow({
  item,
  installed,
  installing,
  onOpen,
  onInstall,
}: {
  item: SkillHubItem;
  installed: boolean;
  installing: boolean;
  onOpen: () => void;
  onInstall: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Row data-testid="hub-row" data-hub-id={item.id} {...openable(onOpen)}>
      <SkillIcon name={item.name} icon={item.icon} pictureWhen={hubPicture} />
      <RowMain>
        <strong>{item.name}</strong>
        <RowDescription>{item.description}</RowDescription>
        <Figures>
          <span>
            <Star size={12} className="star" />
            {formatRating(item.rating)} ({Number(item.ratingCount) || 0})
          </span>
          <span>
            <Download size={12} />
            {Number(item.installCount) || 0}
          </span>
        </Figures>
      </RowMain>
      {installed ? (
        <InstalledLabel data-testid="installed-label">{t('skillHub.installed')}</InstalledLabel>
      ) : (
        <InstallButton installing={installing} onInstall={onInstall} />
      )}
    </Row>
  );
}

const SearchBar = styled.form`
  flex: 0 0 auto;
  position: relative;
  display: flex;
  gap: 8px;
  max-width: 880px;
  width: calc(100% - 56px);
  margin: 0 auto 12px;
  .lens {
    position: absolute;
    left: 12px;
    top: 9px;
    color: ${({ theme }) => theme.textSecondary};
  }
  input {
    flex: 1;
    min-width: 0;
    height: 34px;
    padding: 0 12px 0 36px;
    border-radius: 10px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.text};
    font-size: 13px;
    outline: none;
    &:focus {
      border-color: ${({ theme }) => theme.primary};
    }
  }
  button {
    height: 34px;
    width: 44px;
    padding: 0;
  }
`;

const ListArea = styled.div`
  flex: 1;
  min-height: 0;
  overflow-y: auto;
  padding: 4px 28px 28px;
  ${Column} {
    gap: 10px;
  }
`;

const InstalledLabel = styled.span`
  flex: 0 0 auto;
  font-size: 12px;
  padding: 4px 10px;
  border-radius: 999px;
  background: ${({ theme }) => theme.successLight};
  color: ${({ theme }) => theme.success};
`;

const Footer = styled.div`
  display: flex;
  align-items: center;
  justify-content: center;
  gap: 8px;
  padding: 14px 0 4px;
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
`;

export default SkillHubPage;
