// The frame of the pages under /settings: a back arrow to the settings page and the title.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { BackButton } from '../../ui/pageKit';
import * as S from './styles';

export function SubPage({
  name,
  title,
  children,
}: {
  name: string;
  title: string;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <S.Page data-screen={name}>
      <S.Header>
        <BackButton label={t('settings.back')} onClick={() => navigate('/settings')} />
        <h1>{title}</h1>
      </S.Header>
      <S.Scroller>
        <S.Column>{children}</S.Column>
      </S.Scroller>
    </S.Page>
  );
}
