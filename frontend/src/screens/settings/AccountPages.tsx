// The account pages under /settings: changing the password and deleting the account.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { AlertTriangle } from 'lucide-react';
import { useAuth } from '../../app-context/AuthProvider';
import { settingsApi, userErrorMessage, type ApiResponse } from '../../gateway';
import { checkNewPassword } from './accountChecks';
import { Form, Message, Submit, Warning } from './formStyles';
import { SubPage } from './SubPage';

type Answer = ApiResponse | undefined;

export function ChangePasswordPage() {
  const { t } = useTranslation();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    setError('');
    setSuccess('');
    const refused = checkNewPassword(next, confirmation);
    if (refused) {
      setError(t(refused));
      return;
    }
    setSending(true);
    try {
      const answer = (await settingsApi.updatePassword(current, next)) as Answer;
      if (answer?.success) {
        setSuccess(t('settings.password.success'));
        setCurrent('');
        setNext('');
        setConfirmation('');
      } else {
        setError((answer?.error as string) || t('settings.password.failed'));
      }
    } catch (failure) {
      setError(userErrorMessage(failure, t('settings.password.failed')) ?? '');
    } finally {
      setSending(false);
    }
  };

  const field = (
    label: string,
    placeholder: string,
    value: string,
    set: (v: string) => void,
    auto: string,
  ) => (
    <label>
      {label}
      <input
        type="password"
        value={value}
        placeholder={placeholder}
        autoComplete={auto}
        disabled={sending}
        onChange={(e) => set(e.target.value)}
      />
    </label>
  );

  return (
    <SubPage name="change-password" title={t('settings.changePassword')}>
      <Form onSubmit={submit}>
        {field(
          t('settings.password.current'),
          t('settings.password.currentPlaceholder'),
          current,
          setCurrent,
          'current-password',
        )}
        {field(
          t('settings.password.new'),
          t('settings.password.newPlaceholder'),
          next,
          setNext,
          'new-password',
        )}
        {field(
          t('settings.password.confirm'),
          t('settings.password.confirmPlaceholder'),
          confirmation,
          setConfirmation,
          'new-password',
        )}
        {error ? (
          <Message $kind="error" role="alert">
            {error}
          </Message>
        ) : null}
        {success ? (
          <Message $kind="success" role="status">
            {success}
          </Message>
        ) : null}
        <Submit type="submit" disabled={sending}>
          {sending ? t('settings.password.submitting') : t('settings.password.submit')}
        </Submit>
      </Form>
    </SubPage>
  );
}

export function DeleteAccountPage() {
  const { t } = useTranslation();
  const { logout } = useAuth();
  const [password, setPassword] = useState('');
  const [agreed, setAgreed] = useState(false);
  const [error, setError] = useState('');
  const [running, setRunning] = useState(false);
  const items = t('settings.deletion.items', { returnObjects: true }) as unknown;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running) return;
    setError('');
    if (!agreed) {
      setError(t('settings.deletion.mustAgree'));
      return;
    }
    setRunning(true);
    try {
      const answer = (await settingsApi.deleteAccount(password)) as Answer;
      if (answer?.success) {
        await logout();
        return;
      }
      setError((answer?.error as string) || t('settings.deletion.failed'));
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || t('settings.deletion.failed'));
    }
    setRunning(false);
  };

  return (
    <SubPage name="delete-account" title={t('settings.deleteAccount')}>
      <Warning role="note">
        <AlertTriangle size={22} style={{ flex: '0 0 auto' }} />
        <div>
          <strong>{t('settings.deletion.warning')}</strong>
          <p>{t('settings.deletion.warningText')}</p>
          {Array.isArray(items) ? (
            <ul>
              {items.map((item) => (
                <li key={String(item)}>{String(item)}</li>
              ))}
            </ul>
          ) : null}
        </div>
      </Warning>
      <Form onSubmit={submit}>
        <label>
          {t('settings.deletion.password')}
          <input
            type="password"
            required
            value={password}
            autoComplete="current-password"
            disabled={running}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <label style={{ flexDirection: 'row', alignItems: 'center', gap: 8, fontWeight: 400 }}>
          <input type="checkbox" checked={agreed} onChange={(e) => setAgreed(e.target.checked)} />
          {t('settings.deletion.agree')}
        </label>
        {error ? (
          <Message $kind="error" role="alert">
            {error}
          </Message>
        ) : null}
        <Submit type="submit" $danger disabled={running || !agreed}>
          {running ? t('settings.deletion.submitting') : t('settings.deletion.submit')}
        </Submit>
      </Form>
    </SubPage>
  );
}
