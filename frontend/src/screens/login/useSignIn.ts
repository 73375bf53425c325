// Signing in: the gateway (or the relay) is checked first, so that a gateway that is not installed
// or not running is named as such; a relay that answers with several gateways asks which one,
// keeping the typed credentials until the choice is confirmed.
import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { createLogger } from '../../logging';
import { usesLocalGatewayDefault } from '../../platform';
import {
  checkGatewayHealth,
  checkRelayHealth,
  gatewayPresenceTest,
  getRelayBase,
  takePendingGateways,
  type ConnectionMode,
  type RelayGatewayEntry,
} from '../../gateway';
import type { Installed } from './installFlow';
import type { PanelState } from './useLocalGatewayFlow';
import type { RelayTargets } from './useRelayTargets';

const log = createLogger('LoginPage');

export interface SignInDeps {
  /** The sign-in of the application's authentication. */
  auth: {
    login: (name: string, secret: string) => Promise<boolean>;
    isLoading: boolean;
    clearError: () => void;
  };
  gateway: { mode: ConnectionMode; currentUrl: string; configCount: number };
  panels: PanelState;
  relay: RelayTargets;
  setInstalled: (installed: Installed) => void;
  setFormError: (error: string | null) => void;
}

export function useSignIn({
  auth: { login, isLoading, clearError },
  gateway: { mode, currentUrl, configCount },
  panels: { setPanel },
  relay,
  setInstalled,
  setFormError,
}: SignInDeps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [userName, setUserName] = useState('');
  const [password, setPassword] = useState('');
  const [candidates, setCandidates] = useState<RelayGatewayEntry[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const kept = useRef<{ userName: string; password: string } | null>(null);

  const attemptLogin = async (name: string, secret: string) => {
    if (await login(name, secret)) {
      log.info('登录成功');
      kept.current = null;
      navigate('/');
      return;
    }
    const pending = takePendingGateways();
    if (pending.length > 0) {
      kept.current = { userName: name, password: secret };
      clearError();
      setCandidates(pending);
      setChosen(pending.find((g) => g.online)?.id ?? null);
      setPanel('relayTarget');
    }
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (isLoading) return;
    clearError();
    setFormError(null);
    if (mode !== 'relay') {
      if (usesLocalGatewayDefault && configCount === 0 && !(await gatewayPresenceTest())) {
        setInstalled('no');
        setFormError(t('login.error.gatewayNotInstalled'));
        setPanel('gatewayInstall');
        return;
      }
      const health = await checkGatewayHealth(currentUrl);
      if (health.status !== 'healthy') {
        log.warn('网关健康检查未通过', { url: currentUrl, status: health.status });
        setFormError(health.message ?? null);
        return;
      }
    } else {
      const health = await checkRelayHealth(getRelayBase());
      if (health.status !== 'healthy') {
        log.warn('中继入口健康检查未通过', { status: health.status });
        setFormError(health.message ?? null);
        return;
      }
    }
    await attemptLogin(userName, password);
  };

  const cancelTarget = () => {
    kept.current = null;
    setPanel(null);
    relay.setRelayMessage(t('login.relay.selectFirst'));
  };

  const confirmTarget = () => {
    const entry = candidates.find((g) => g.id === chosen);
    const credentials = kept.current;
    if (!entry || !credentials) return;
    relay.chooseTarget(entry);
    setPanel(null);
    relay.setRelayMessage('');
    void attemptLogin(credentials.userName, credentials.password);
  };

  return {
    userName,
    setUserName,
    password,
    setPassword,
    submit,
    candidates,
    chosen,
    setChosen,
    cancelTarget,
    confirmTarget,
  };
}
