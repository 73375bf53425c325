// A skill pasted in as text: the gateway parses it into a name, a description and whether it
// needs an API key; the user checks the preview and installs it.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import styled from 'styled-components';
import { Sparkles } from 'lucide-react';
import { skillsApi } from '../../gateway';
import { createLogger } from '../../logging';
import { showToast } from '../../ui/toast';
import { BackButton, Section } from '../../ui/pageKit';
import { Button, Column, Header, Page, Scroller, Spinner } from '../../ui/pageKitStyles';
import { textOrNone } from '../../gateway/skillRecords';

const log = createLogger('CustomSkill');

interface ParseResult {
  name: string;
  description?: string;
  apiKeyRequired?: boolean | number;
}

export function CustomSkillPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [content, setContent] = useState('');
  const [parsing, setParsing] = useState(false);
  const [preview, setPreview] = useState<ParseResult | null>(null);
  const [error, setError] = useState('');
  const [installing, setInstalling] = useState(false);
  const blank = content.trim() === '';

  const parse = async () => {
    const text = content.trim();
    if (!text) {
      showToast(t('skills.pleaseInputContent'), 'warning', 3000);
      return;
    }
    setError('');
    setPreview(null);
    setParsing(true);
    try {
      const answer = await skillsApi.parse(text);
      const data = answer?.success ? (answer.data as ParseResult | undefined) : undefined;
      if (data) setPreview(data);
      else
        setError(
          textOrNone(answer?.message) ?? textOrNone(answer?.error) ?? t('skills.parseFailed'),
        );
    } catch (failure) {
      log.error('解析技能失败:', failure);
      setError(t('skills.parseFailed'));
    } finally {
      setParsing(false);
    }
  };

  // The text in the box now is what gets installed, even when it was edited after parsing.
  const install = async () => {
    if (!preview) return;
    const text = content.trim();
    if (!text) {
      showToast(t('skills.pleaseInputContent'), 'warning', 3000);
      return;
    }
    setInstalling(true);
    try {
      const answer = await skillsApi.create({
        name: preview.name,
        description: preview.description,
        content: text,
        isActive: 1,
        apiKeyRequired: preview.apiKeyRequired ? 1 : 0,
        source: 'custom',
      });
      if (answer?.success) {
        showToast(t('skills.installSuccess'), 'success', 3000);
        navigate('/skills');
        return;
      }
      showToast(textOrNone(answer?.error) ?? t('skills.installFailed'), 'error', 3000);
    } catch (failure) {
      log.error('安装技能失败:', failure);
      showToast(t('skills.installFailed'), 'error', 3000);
    } finally {
      setInstalling(false);
    }
  };

  return (
    <Page data-screen="custom-skill">
      <Header>
        <BackButton label={t('common.back')} onClick={() => navigate('/skills')} />
        <h1>{t('skills.customInstall')}</h1>
      </Header>
      <Scroller>
        <Column>
          <Section title={t('skills.skillContent')}>
            <TextArea
              rows={12}
              value={content}
              placeholder={t('skills.contentPlaceholder')}
              aria-label={t('skills.skillContent')}
              onChange={(event) => setContent(event.target.value)}
            />
            <Actions>
              {error ? (
                <ErrorLine role="alert" data-testid="parse-error">
                  {error}
                </ErrorLine>
              ) : (
                <span />
              )}
              <Button
                type="button"
                $variant="primary"
                disabled={parsing || blank}
                onClick={() => void parse()}
              >
                {parsing ? <Spinner /> : <Sparkles size={14} />}
                {parsing ? t('skills.parsing') : t('skills.parse')}
              </Button>
            </Actions>
          </Section>
          {preview ? (
            <Section title={t('skills.preview')}>
              <Fields data-testid="parse-preview">
                <dt>{t('skills.name')}:</dt>
                <dd>{preview.name}</dd>
                <dt>{t('skills.description')}:</dt>
                <dd>{preview.description}</dd>
                <dt>{t('skills.apiKeyRequired')}:</dt>
                <dd>{preview.apiKeyRequired ? t('common.yes') : t('common.no')}</dd>
              </Fields>
              <Actions>
                <span />
                <Button
                  type="button"
                  $variant="primary"
                  disabled={installing}
                  onClick={() => void install()}
                >
                  {installing ? <Spinner /> : null}
                  {installing ? t('skills.installing') : t('skills.install')}
                </Button>
              </Actions>
            </Section>
          ) : null}
        </Column>
      </Scroller>
    </Page>
  );
}

const TextArea = styled.textarea`
  width: 100%;
  padding: 12px 14px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.text};
  font: inherit;
  font-size: 13px;
  line-height: 1.55;
  resize: vertical;
  outline: none;
  &:focus {
    border-color: ${({ theme }) => theme.primary};
  }
`;

const Actions = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  gap: 12px;
`;

const ErrorLine = styled.div`
  font-size: 13px;
  color: ${({ theme }) => theme.error};
`;

const Fields = styled.dl`
  display: grid;
  grid-template-columns: max-content 1fr;
  gap: 8px 14px;
  font-size: 13px;
  dt {
    color: ${({ theme }) => theme.textSecondary};
  }
  dd {
    margin: 0;
    word-break: break-word;
  }
`;

export default CustomSkillPage;
