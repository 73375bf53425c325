// The sign-in card: the error, the user name and password, the submit button and the link to
// register.
import type { FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { REGISTER_URL } from '../../config/makerSite';
import { openExternal } from '../../platform';
import { Card, ErrorBox, Input, LinkRow, PrimaryButton } from './styles';

export function LoginForm(props: {
  error: string | null;
  busy: boolean;
  userName: string;
  password: string;
  onUserName: (value: string) => void;
  onPassword: (value: string) => void;
  onSubmit: (event: FormEvent) => void;
}) {
  const { t } = useTranslation();
  const { error, busy } = props;
  return (
    <Card onSubmit={props.onSubmit} noValidate>
      <h1>{t('login.title')}</h1>
      {error ? <ErrorBox role="alert">{error}</ErrorBox> : null}
      <Input
        name="username"
        autoComplete="username"
        value={props.userName}
        disabled={busy}
        placeholder={t('login.usernamePlaceholder')}
        onChange={(e) => props.onUserName(e.target.value)}
      />
      <Input
        name="password"
        type="password"
        autoComplete="current-password"
        value={props.password}
        disabled={busy}
        placeholder={t('login.passwordPlaceholder')}
        onChange={(e) => props.onPassword(e.target.value)}
      />
      <PrimaryButton type="submit" disabled={busy}>
        {busy ? t('common.loading') : t('login.submit')}
      </PrimaryButton>
      <LinkRow>
        <a
          href={REGISTER_URL}
          onClick={(event) => {
            event.preventDefault();
            void openExternal(REGISTER_URL).catch(() => {});
          }}
        >
          {t('login.register')}
        </a>
      </LinkRow>
    </Card>
  );
}
