// One installed skill: what it is, its API key and the user's rating of it. A custom skill has no
// hub entry, so it cannot be rated.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { ExternalLink, Eye, EyeOff, Star } from 'lucide-react';
import { skillHubsApi, skillsApi } from '../../gateway';
import { openExternal } from '../../platform';
import { createLogger } from '../../logging';
import { showToast } from '../../ui/toast';
import { BackButton, Section, SkillIcon } from '../../ui/pageKit';
import {
  Button,
  Column,
  ContentBox,
  Header,
  Muted,
  Page,
  Scroller,
  Spinner,
} from '../../ui/pageKitStyles';
import { dataOf, type InstalledSkill } from '../../gateway/skillRecords';

const log = createLogger('Skills');

export function SkillDetailView({ skill, onBack }: { skill: InstalledSkill; onBack: () => void }) {
  const { t } = useTranslation();
  return (
    <Page data-screen="skill-detail">
      <Header>
        <BackButton label={t('common.back')} onClick={onBack} />
        <h1>{skill.name}</h1>
      </Header>
      <Scroller>
        <Column>
          <Section title={t('skills.detail')}>
            <Identity>
              <SkillIcon name={skill.name} icon={skill.icon} size={52} />
              <div>
                <strong>{skill.name}</strong>
                <Muted>{skill.description || t('skills.noDescription')}</Muted>
              </div>
            </Identity>
            {skill.content ? (
              <>
                <SubTitle>{t('skills.content')}</SubTitle>
                <ContentBox $maxHeight={360} data-testid="skill-content">
                  {skill.content}
                </ContentBox>
              </>
            ) : null}
          </Section>
          {skill.apiKeyRequired ? <ApiKeySection skill={skill} /> : null}
          <RatingSection skill={skill} />
        </Column>
      </Scroller>
    </Page>
  );
}

function ApiKeySection({ skill }: { skill: InstalledSkill }) {
  const { t } = useTranslation();
  const [apiKey, setApiKey] = useState(skill.builtinApiKey ?? '');
  const [visible, setVisible] = useState(false);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const key = apiKey.trim();
    if (!key) {
      showToast(t('skills.inputApiKeyHint'), 'warning', 3000);
      return;
    }
    setSaving(true);
    try {
      const answer = await skillsApi.setApiKey(skill.id, key);
      if (answer?.success) showToast(t('skills.saveSuccess'), 'success', 3000);
      else showToast(t('skills.saveFailed'), 'error', 3000);
    } catch (error) {
      log.error('保存 API Key 失败:', error);
      showToast(t('skills.saveFailed'), 'error', 3000);
    } finally {
      setSaving(false);
    }
  };

  const getKey = () => {
    if (!skill.apikeyGetUrl) return;
    openExternal(skill.apikeyGetUrl).catch((error) => log.error('打开链接失败:', error));
  };

  return (
    <Section title={t('skills.apiKey')}>
      {skill.builtinApiKey ? (
        <Notice data-testid="builtin-key-notice">{t('skills.builtinKeyNotice')}</Notice>
      ) : null}
      <KeyRow
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <KeyField>
          <input
            type={visible ? 'text' : 'password'}
            value={apiKey}
            placeholder={t('skills.inputApiKey')}
            aria-label={t('skills.apiKey')}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => setApiKey(event.target.value)}
          />
          <button type="button" onClick={() => setVisible((v) => !v)}>
            {visible ? <EyeOff size={14} /> : <Eye size={14} />}
            {visible ? t('skills.hide') : t('skills.show')}
          </button>
        </KeyField>
        <Button type="submit" $variant="primary" disabled={saving}>
          {saving ? <Spinner /> : null}
          {t('common.save')}
        </Button>
      </KeyRow>
      {skill.apikeyGetUrl ? (
        <LinkButton type="button" onClick={getKey} data-testid="get-key-link">
          {t('skills.getApikey')} →
          <ExternalLink size={12} />
        </LinkButton>
      ) : null}
      <Muted>{t('skills.apiKeySecurityHint')}</Muted>
    </Section>
  );
}

function RatingSection({ skill }: { skill: InstalledSkill }) {
  const { t } = useTranslation();
  const hubId = skill.templateId;
  const [rating, setRating] = useState(Number(skill.userRating) || 0);
  const [used, setUsed] = useState(false);
  const [submitting, setSubmitting] = useState(false);

  useEffect(() => {
    if (!hubId) return;
    let alive = true;
    skillHubsApi
      .used(hubId)
      .then((answer) => {
        const data = dataOf<{ hasUsed?: boolean }>(answer);
        if (alive) setUsed(data?.hasUsed === true);
      })
      .catch((error) => log.error('检查使用记录失败:', error));
    skillHubsApi
      .getUserRating(hubId)
      .then((answer) => {
        const value = Number(dataOf<{ rating?: number }>(answer)?.rating);
        if (alive && Number.isFinite(value) && value > 0) setRating(value);
      })
      .catch((error) => log.error('获取用户评分失败:', error));
    return () => {
      alive = false;
    };
  }, [hubId]);

  const rate = async (value: number) => {
    if (!hubId) return;
    setRating(value);
    setSubmitting(true);
    try {
      const answer = await skillHubsApi.rate(hubId, value);
      if (answer?.success) showToast(t('skills.rateSuccess'), 'success', 3000);
      else showToast(t('skills.rateFailed'), 'error', 3000);
    } catch (error) {
      log.error('提交评分失败:', error);
      showToast(t('skills.rateFailed'), 'error', 3000);
    } finally {
      setSubmitting(false);
    }
  };

  const rated = rating > 0;
  const enabled = Boolean(hubId) && (rated || used) && !submitting;
  return (
    <Section title={t('skills.rating')}>
      {rated ? <Muted>{t('skills.yourRating')}</Muted> : null}
      <Stars role="group" aria-label={t('skills.rating')} data-rating={rating}>
        {[1, 2, 3, 4, 5].map((n) => (
          <StarButton
            key={n}
            type="button"
            aria-label={`${n}`}
            aria-pressed={n <= rating}
            data-star={n}
            $lit={n <= rating}
            disabled={!enabled}
            onClick={() => void rate(n)}
          >
            <Star size={24} />
          </StarButton>
        ))}
        {submitting ? (
          <Muted role="status">
            <Spinner /> {t('skills.submitting')}
          </Muted>
        ) : null}
      </Stars>
      <Muted data-testid="rating-hint">
        {rated
          ? t('skills.modifyRating')
          : used && hubId
            ? t('skills.rateHint')
            : t('skills.rateDisabledHint')}
      </Muted>
    </Section>
  );
}

const Identity = styled.div`
  display: flex;
  align-items: center;
  gap: 14px;
  div {
    display: flex;
    flex-direction: column;
    gap: 4px;
    min-width: 0;
  }
  strong {
    font-size: 16px;
    font-weight: 600;
  }
`;

const SubTitle = styled.h3`
  font-size: 13px;
  font-weight: 600;
  color: ${({ theme }) => theme.textSecondary};
`;

const Notice = styled.div`
  padding: 10px 12px;
  border-radius: 8px;
  font-size: 13px;
  background: ${({ theme }) => theme.infoLight};
  color: ${({ theme }) => theme.info};
`;

const KeyRow = styled.form`
  display: flex;
  gap: 10px;
`;

const KeyField = styled.div`
  flex: 1;
  min-width: 0;
  display: flex;
  align-items: center;
  height: 34px;
  border-radius: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  &:focus-within {
    border-color: ${({ theme }) => theme.primary};
  }
  input {
    flex: 1;
    min-width: 0;
    height: 100%;
    padding: 0 12px;
    border: none;
    outline: none;
    background: transparent;
    color: ${({ theme }) => theme.text};
    font-size: 13px;
  }
  button {
    display: inline-flex;
    align-items: center;
    gap: 4px;
    height: 100%;
    padding: 0 10px;
    border: none;
    background: transparent;
    color: ${({ theme }) => theme.textSecondary};
    font-size: 12px;
    cursor: pointer;
    &:hover {
      color: ${({ theme }) => theme.primary};
    }
  }
`;

const LinkButton = styled.button`
  align-self: flex-start;
  display: inline-flex;
  align-items: center;
  gap: 4px;
  padding: 0;
  border: none;
  background: none;
  font-size: 13px;
  color: ${({ theme }) => theme.primary};
  cursor: pointer;
  &:hover {
    text-decoration: underline;
  }
`;

const Stars = styled.div`
  display: flex;
  align-items: center;
  gap: 4px;
  ${Muted} {
    display: inline-flex;
    align-items: center;
    gap: 6px;
    margin-left: 10px;
  }
`;

const StarButton = styled.button<{ $lit: boolean }>`
  padding: 2px;
  border: none;
  background: none;
  display: inline-flex;
  cursor: pointer;
  color: ${({ $lit, theme }) => ($lit ? '#f59e0b' : theme.border)};
  svg {
    fill: ${({ $lit }) => ($lit ? '#f59e0b' : 'transparent')};
    stroke: ${({ $lit, theme }) => ($lit ? '#f59e0b' : theme.textSecondary)};
  }
  &:hover:not(:disabled) {
    transform: scale(1.1);
  }
  &:disabled {
    cursor: not-allowed;
    opacity: 0.5;
  }
`;
