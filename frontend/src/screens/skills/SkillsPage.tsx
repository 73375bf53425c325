// The installed skills: the entries to the hub and to custom install, one row per skill with its
// upgrade and uninstall, and the detail view that replaces the list when a row is opened.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import styled from 'styled-components';
import { ChevronRight, Download, Library, PenLine, PackageOpen, Star } from 'lucide-react';
import { skillHubsApi, skillsApi, useDataChanged, type ApiResponse } from '../../gateway';
import { createLogger } from '../../logging';
import { showToast } from '../../ui/toast';
import { showConfirm } from '../../ui/confirm';
import { BackButton, SkillIcon } from '../../ui/pageKit';
import {
  Button,
  Card,
  CenterNote,
  Column,
  Figures,
  Header,
  Page,
  Row,
  RowDescription,
  RowMain,
  Scroller,
  Spinner,
} from '../../ui/pageKitStyles';
import {
  dataOf,
  formatRating,
  hasUpgrade,
  textOrNone,
  type InstalledSkill,
  type SkillHubItem,
} from '../../gateway/skillRecords';
import { SkillDetailView } from './SkillDetailView';
import { openable } from '../../ui/openable';

const log = createLogger('Skills');

/** The two ways to new skills, above the installed ones. */
const ENTRIES = [
  { key: 'hub', path: '/skill-hub', testId: 'skill-hub-entry', Icon: Library, tint: '#6366f1' },
  {
    key: 'custom',
    path: '/custom-skill',
    testId: 'custom-skill-entry',
    Icon: PenLine,
    tint: '#059669',
  },
] as const;

export function SkillsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [skills, setSkills] = useState<InstalledSkill[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [detail, setDetail] = useState<InstalledSkill | null>(null);
  const [upgradingId, setUpgradingId] = useState<string | null>(null);
  const upgrading = useRef(false);
  const listLoads = useRef(0);
  const detailOpens = useRef(0);

  // Loads can overlap (a push while the detail view opens): only the newest one is shown.
  const loadSkills = useCallback(async () => {
    const load = ++listLoads.current;
    try {
      const list = dataOf<InstalledSkill[]>(await skillsApi.list());
      if (load === listLoads.current && Array.isArray(list)) setSkills(list);
    } catch (error) {
      log.error('获取技能列表失败:', error);
    } finally {
      if (load === listLoads.current) setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void loadSkills();
  }, [loadSkills]);

  useDataChanged('skill', () => void loadSkills());

  // Opening and closing the detail view refreshes the list behind it (not at mount: done above).
  const detailOpen = detail !== null;
  const firstDetailState = useRef(true);
  useEffect(() => {
    if (firstDetailState.current) {
      firstDetailState.current = false;
      return;
    }
    void loadSkills();
  }, [detailOpen, loadSkills]);

  const upgrade = async (skill: InstalledSkill) => {
    if (!skill.templateId) {
      showToast(t('skills.upgradeNotSupported'), 'error', 3000);
      return;
    }
    if (upgrading.current) return;
    upgrading.current = true;
    setUpgradingId(skill.id);
    try {
      const answer = await skillHubsApi.upgrade(skill.templateId, skill.id);
      if (answer?.success) {
        showToast(t('skills.upgradeSuccess'), 'success', 2000);
        void loadSkills();
      } else {
        showToast(textOrNone(answer?.error) ?? t('skills.upgradeFailed'), 'error', 3000);
      }
    } catch (error) {
      log.error('升级技能失败:', error);
      showToast(t('skills.upgradeFailed'), 'error', 3000);
    } finally {
      upgrading.current = false;
      setUpgradingId(null);
    }
  };

  const uninstall = async (skill: InstalledSkill) => {
    const confirmed = await showConfirm({
      message: t('skills.uninstallConfirm'),
      type: 'danger',
      confirmText: t('common.confirm'),
    });
    if (!confirmed) return;
    try {
      const answer = await skillsApi.delete(skill.id);
      if (answer?.success) {
        setSkills((list) => list.filter((s) => s.id !== skill.id));
        return;
      }
      log.error('卸载技能失败:', answer);
    } catch (error) {
      log.error('卸载技能失败:', error);
    }
    showToast(t('skills.uninstallFailed'), 'error', 3000);
  };

  const openDetail = async (skill: InstalledSkill) => {
    const open = ++detailOpens.current;
    try {
      let answer: ApiResponse | undefined = await skillsApi.get(skill.id);
      const record = dataOf<InstalledSkill>(answer);
      if (!record) {
        log.error('获取技能详情失败', answer);
        return;
      }
      let full: InstalledSkill = { ...record };
      if (record.templateId) {
        try {
          answer = await skillHubsApi.detail(record.templateId);
          const hub = dataOf<SkillHubItem>(answer);
          if (hub) {
            full = {
              ...full,
              builtinApiKey: textOrNone(hub.builtinApikey),
              apikeyGetUrl: textOrNone(hub.apikeyGetUrl),
            };
          }
        } catch (error) {
          log.error('获取技能库详情失败:', error);
        }
      }
      if (open === detailOpens.current) setDetail(full);
    } catch (error) {
      log.error('获取技能详情失败:', error);
    }
  };

  if (detail) {
    return (
      <SkillDetailView
        skill={detail}
        onBack={() => {
          detailOpens.current += 1;
          setDetail(null);
        }}
      />
    );
  }

  return (
    <Page data-screen="skills">
      <Header>
        <BackButton label={t('common.back')} onClick={() => navigate('/chat')} />
        <h1>{t('skills.title')}</h1>
      </Header>
      <Scroller>
        <Column>
          <Entries>
            {ENTRIES.map((entry) => (
              <EntryCard
                key={entry.path}
                as="button"
                type="button"
                data-testid={entry.testId}
                onClick={() => navigate(entry.path)}
              >
                <EntryIcon $tint={entry.tint}>
                  <entry.Icon size={20} />
                </EntryIcon>
                <div>
                  <strong>{t(`skill.${entry.key}.title`)}</strong>
                  <span>{t(`skill.${entry.key}.desc`)}</span>
                </div>
                <ChevronRight size={18} className="chevron" />
              </EntryCard>
            ))}
          </Entries>

          {!loaded ? (
            <CenterNote role="status">
              <Spinner />
              {t('common.loading')}
            </CenterNote>
          ) : skills.length === 0 ? (
            <CenterNote data-testid="skills-empty">
              <PackageOpen size={40} strokeWidth={1.5} />
              <strong>{t('skills.noInstalled')}</strong>
              <span>{t('skills.noInstalledDesc')}</span>
            </CenterNote>
          ) : (
            <List>
              {skills.map((skill) => (
                <SkillRow
                  key={skill.id}
                  skill={skill}
                  upgradingId={upgradingId}
                  onOpen={() => void openDetail(skill)}
                  onUpgrade={() => void upgrade(skill)}
                  onUninstall={() => void uninstall(skill)}
                />
              ))}
            </List>
          )}
        </Column>
      </Scroller>
    </Page>
  );
}

function SkillRow({
  skill,
  upgradingId,
  onOpen,
  onUpgrade,
  onUninstall,
}: {
  skill: InstalledSkill;
  upgradingId: string | null;
  onOpen: () => void;
  onUpgrade: () => void;
  onUninstall: () => void;
}) {
  const { t } = useTranslation();
  const upgradable = hasUpgrade(skill);
  const running = upgradingId === skill.id;
  const ratingCount = Number(skill.ratingCount) || 0;
  const stop = (action: () => void) => (event: React.MouseEvent) => {
    event.stopPropagation();
    action();
  };
  return (
    <Row data-testid="skill-row" data-skill-id={skill.id} {...openable(onOpen)}>
      <SkillIcon name={skill.name} icon={skill.icon} />
      <RowMain>
        <RowTitle>
          <strong>{skill.name}</strong>
          {skill.version ? <Version>v{skill.version}</Version> : null}
          {upgradable ? (
            <UpgradeBadge title={t('skills.upgradeAvailableTip')} data-testid="upgrade-badge">
              {t('skills.upgradeAvailable')} v{skill.latestVersion}
            </UpgradeBadge>
          ) : null}
        </RowTitle>
        <RowDescription>{skill.description || t('skills.noDescription')}</RowDescription>
        <Figures>
          <span>
            <Download size={12} />
            {Number(skill.installCount) || 0}
          </span>
          <span>
            <Star size={12} className="star" />
            {formatRating(skill.rating)}
            {ratingCount ? ` (${ratingCount})` : ''}
          </span>
        </Figures>
      </RowMain>
      <RowActions>
        {upgradable ? (
          <Button
            type="button"
            $variant="primary"
            data-testid="upgrade-button"
            disabled={running}
            onClick={stop(onUpgrade)}
          >
            {running ? <Spinner /> : null}
            {t('skills.upgrade')}
          </Button>
        ) : null}
        <Button
          type="button"
          $variant="danger"
          data-testid="uninstall-button"
          onClick={stop(onUninstall)}
        >
          {t('skills.uninstall')}
        </Button>
      </RowActions>
    </Row>
  );
}

const Entries = styled.div`
  display: grid;
  grid-template-columns: repeat(auto-fit, minmax(240px, 1fr));
  gap: 12px;
  margin-bottom: 8px;
`;

const EntryCard = styled(Card)`
  display: flex;
  align-items: center;
  gap: 14px;
  padding: 16px 18px;
  text-align: left;
  font: inherit;
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  transition:
    border-color 0.15s,
    transform 0.15s;
  div {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    gap: 3px;
  }
  strong {
    font-size: 15px;
    font-weight: 600;
  }
  span {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .chevron {
    color: ${({ theme }) => theme.textSecondary};
  }
  &:hover {
    border-color: ${({ theme }) => theme.primary};
    transform: translateY(-1px);
  }
`;

const EntryIcon = styled.span<{ $tint: string }>`
  flex: 0 0 auto;
  width: 40px;
  height: 40px;
  border-radius: 10px;
  display: inline-flex !important;
  align-items: center;
  justify-content: center;
  background: ${(p) => p.$tint}1f;
  color: ${(p) => p.$tint} !important;
`;

const List = styled.div`
  display: flex;
  flex-direction: column;
  gap: 10px;
`;

const RowTitle = styled.div`
  display: flex;
  align-items: center;
  flex-wrap: wrap;
  gap: 8px;
`;

const Version = styled.span`
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;

const UpgradeBadge = styled.span`
  font-size: 11px;
  padding: 2px 8px;
  border-radius: 999px;
  background: ${({ theme }) => theme.warningLight};
  color: ${({ theme }) => theme.warning};
  cursor: help;
`;

const RowActions = styled.div`
  display: flex;
  gap: 8px;
`;

export default SkillsPage;
