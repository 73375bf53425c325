// The only screen of a signed-out main window: the user name and password, the choice of
// gateway, and the panels the gateway choice and the local gateway lead to.
import { useCallback, useEffect, useRef, useState, type FormEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router-dom';
import { Minus, X } from 'lucide-react';
import { createLogger } from '../../logging';
import {
  getMsixInfo,
  hasCustomTitleBar,
  listenPayload,
  openExternal,
  usesLocalGatewayDefault,
  windowShell,
} from '../../platform';
import {
  checkGatewayHealth,
  checkRelayHealth,
  gatewayPresenceTest,
  getRelayBase,
  getRelayTarget,
  isValidBaseUrl,
  listRelayGateways,
  setPreferredGateway,
  setRelayTarget,
  takePendingGateways,
  useGatewayConfigs,
  type ConnectionMode,
  type RelayGatewayEntry,
} from '../../gateway';
import { REGISTER_URL } from '../../config/makerSite';
import { useAuth } from '../../app-context/AuthProvider';
import { GatewayMenu } from './GatewayMenu';
import { AddConfigPanel, RelayTargetPanel } from './Panels';
import { hasSavedGatewayConfigs } from './gatewayFlow';
import {
  createGatewayFlow,
  type GatewayFlow,
  type Installed,
  type InstallStatus,
  type LoginPanel,
} from '../gateway/installFlow';
import { GatewayInstallPanel, ServicePanel } from '../gateway/InstallPanels';
import {
  Card,
  Center,
  ErrorBox,
  Input,
  LinkRow,
  Page,
  PrimaryButton,
  TopActions,
  TopBar,
  TopTitle,
  WindowButton,
} from './styles';

const log = createLogger('LoginPage');

export function LoginPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const { login, isLoading, error, clearError } = useAuth();
  const gateway = useGatewayConfigs();
  const { mode, currentUrl, configs } = gateway;

  const [userName, setUserName] = useState('');
  const [password, setPassword] = useState('');
  const [menuOpen, setMenuOpen] = useState(false);
  const [panel, setPanel] = useState<LoginPanel | null>(null);
  const [installed, setInstalled] = useState<Installed>('unknown');
  const [isPackaged, setPackaged] = useState(false);
  const [startFailed, setStartFailed] = useState(false);
  const [downloadPercent, setDownloadPercent] = useState<number | null>(null);
  const [installPercent, setInstallPercent] = useState<number | null>(null);
  const [relayGateways, setRelayGateways] = useState<RelayGatewayEntry[]>([]);
  const [relayMessage, setRelayMessage] = useState('');
  const [selectedTarget, setSelectedTarget] = useState<string | null>(
    () => getRelayTarget()?.gatewayId ?? null,
  );
  const [candidates, setCandidates] = useState<RelayGatewayEntry[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const kept = useRef<{ userName: string; password: string } | null>(null);
  const [localError, setLocalError] = useState<string | null>(null);

  const [installStatus, setInstallStatus] = useState<InstallStatus>('idle');
  const panelRef = useRef<LoginPanel | null>(null);
  panelRef.current = panel;
  const flow = useRef<GatewayFlow | null>(null);

  // The local gateway: test once when the screen opens (the packaged flag decides the panel),
  // unless the screen was opened from the gateway flow or the user keeps addresses of their own.
  const fromGateway = Boolean((location.state as { fromGateway?: boolean } | null)?.fromGateway);
  useEffect(() => {
    let live = true;
    void getMsixInfo().then(({ isMsix }) => {
      if (!live) return;
      setPackaged(isMsix);
      const openPanel = (next: LoginPanel | null) => {
        panelRef.current = next;
        setPanel(next);
      };
      flow.current = createGatewayFlow({
        isPackaged: isMsix,
        panel: () => panelRef.current,
        openPanel,
        setInstalled,
        setStartFailed,
        setStatus: setInstallStatus,
        setDownloadPercent,
        setInstallPercent,
        setFormError: setLocalError,
      });
      if (fromGateway || hasSavedGatewayConfigs()) return;
      void flow.current.checkAtLogin().catch((failure) => log.error('网关检测失败:', failure));
    });
    return () => {
      live = false;
      flow.current?.stop();
      flow.current = null;
    };
    // Only at mount: the route state is read once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const startInstall = () => void flow.current?.install();

  useEffect(() => {
    const offDownload = listenPayload<number>('installer-download-progress', (p) =>
      setDownloadPercent(typeof p === 'number' ? p : null),
    );
    const offInstall = listenPayload<number>('installer-progress', (p) =>
      setInstallPercent(typeof p === 'number' ? p : null),
    );
    return () => {
      offDownload();
      offInstall();
    };
  }, []);

  const loadRelayGateways = useCallback(async () => {
    try {
      const list = await listRelayGateways();
      setRelayGateways(list);
      setRelayMessage(list.length === 0 ? t('login.relay.noPaired') : '');
    } catch (failure) {
      log.warn('加载中继网关列表失败', failure);
      setRelayGateways([]);
      setRelayMessage(t('login.relay.loadFailed'));
    }
  }, [t]);

  useEffect(() => {
    if (mode !== 'direct') void loadRelayGateways();
    // The stored mode at mount; later choices load through the menu.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const selectMode = (next: ConnectionMode) => {
    gateway.selectMode(next);
    if (next !== 'direct') void loadRelayGateways();
  };

  const selectTarget = (entry: RelayGatewayEntry) => {
    setRelayTarget({ gatewayId: entry.id, name: entry.name });
    setPreferredGateway(entry.id);
    setSelectedTarget(entry.id);
    setMenuOpen(false);
  };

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
    setLocalError(null);
    if (mode !== 'relay') {
      if (usesLocalGatewayDefault && configs.length === 0 && !(await gatewayPresenceTest())) {
        setInstalled('no');
        setLocalError(t('login.error.gatewayNotInstalled'));
        setPanel('gatewayInstall');
        return;
      }
      const health = await checkGatewayHealth(currentUrl);
      if (health.status !== 'healthy') {
        log.warn('网关健康检查未通过', { url: currentUrl, status: health.status });
        setLocalError(health.message ?? null);
        return;
      }
    } else {
      const health = await checkRelayHealth(getRelayBase());
      if (health.status !== 'healthy') {
        log.warn('中继入口健康检查未通过', { status: health.status });
        setLocalError(health.message ?? null);
        return;
      }
    }
    await attemptLogin(userName, password);
  };

  const cancelTarget = () => {
    kept.current = null;
    setPanel(null);
    setRelayMessage(t('login.relay.selectFirst'));
  };

  const confirmTarget = () => {
    const entry = candidates.find((g) => g.id === chosen);
    const credentials = kept.current;
    if (!entry || !credentials) return;
    setRelayTarget({ gatewayId: entry.id, name: entry.name });
    setPreferredGateway(entry.id);
    setSelectedTarget(entry.id);
    setPanel(null);
    setRelayMessage('');
    void attemptLogin(credentials.userName, credentials.password);
  };

  const addConfig = (name: string, url: string): boolean => {
    if (!name.trim() || !isValidBaseUrl(url)) return false;
    const entry = gateway.addConfig(name, url);
    gateway.selectConfig(entry.url);
    setPanel(null);
    setMenuOpen(false);
    return true;
  };

  const dragWindow = (event: MouseEvent) => {
    if (event.button !== 0 || !hasCustomTitleBar) return;
    if ((event.target as Element).closest('button, [role="menu"]')) return;
    void windowShell.startDragging().catch(() => {});
  };

  const shownError = localError || error;

  return (
    <Page data-screen="login">
      <TopBar onMouseDown={dragWindow}>
        <TopTitle>{t('login.title')}</TopTitle>
        <TopActions>
          <GatewayMenu
            open={menuOpen}
            setOpen={setMenuOpen}
            mode={mode}
            resolvedMode={gateway.resolvedMode}
            currentUrl={currentUrl}
            configs={configs}
            installed={installed}
            relayGateways={relayGateways}
            relayMessage={relayMessage}
            selectedTargetId={selectedTarget}
            onSelectMode={selectMode}
            onSelectTarget={selectTarget}
            onRefreshTargets={() => void loadRelayGateways()}
            onSelectAddress={(url) => {
              gateway.selectConfig(url);
              setMenuOpen(false);
            }}
            onRemoveConfig={gateway.removeConfig}
            onOpenPanel={(next) => {
              setMenuOpen(false);
              setPanel(next);
            }}
          />
          {hasCustomTitleBar ? (
            <>
              <WindowButton
                type="button"
                aria-label={t('login.minimize')}
                onClick={() => void windowShell.minimize().catch(() => {})}
              >
                <Minus size={16} />
              </WindowButton>
              <WindowButton
                type="button"
                $danger
                aria-label={t('login.close')}
                onClick={() => void windowShell.close().catch(() => {})}
              >
                <X size={16} />
              </WindowButton>
            </>
          ) : (
            <span style={{ width: 10 }} />
          )}
        </TopActions>
      </TopBar>

      <Center>
        <Card onSubmit={(event) => void submit(event)} noValidate>
          <h1>{t('login.title')}</h1>
          {shownError ? <ErrorBox role="alert">{shownError}</ErrorBox> : null}
          <Input
            name="username"
            autoComplete="username"
            value={userName}
            disabled={isLoading}
            placeholder={t('login.usernamePlaceholder')}
            onChange={(e) => setUserName(e.target.value)}
          />
          <Input
            name="password"
            type="password"
            autoComplete="current-password"
            value={password}
            disabled={isLoading}
            placeholder={t('login.passwordPlaceholder')}
            onChange={(e) => setPassword(e.target.value)}
          />
          <PrimaryButton type="submit" disabled={isLoading}>
            {isLoading ? t('common.loading') : t('login.submit')}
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
      </Center>

      {panel === 'addConfig' ? (
        <AddConfigPanel isPackaged={isPackaged} onAdd={addConfig} onClose={() => setPanel(null)} />
      ) : null}
      {panel === 'relayTarget' ? (
        <RelayTargetPanel
          candidates={candidates}
          chosen={chosen}
          busy={isLoading}
          onChoose={setChosen}
          onCancel={cancelTarget}
          onConfirm={confirmTarget}
        />
      ) : null}
      {panel === 'gatewayInstall' ? (
        <GatewayInstallPanel
          status={installStatus}
          downloadPercent={downloadPercent}
          installPercent={installPercent}
          onInstall={startInstall}
          onClose={() => setPanel(null)}
          onSkip={() => {
            setInstallStatus('idle');
            setInstallPercent(null);
            setPanel(null);
          }}
          onHideDownload={() => {
            setDownloadPercent(null);
            setPanel(null);
          }}
        />
      ) : null}
      {panel === 'serviceStarting' || panel === 'serviceUpdating' ? (
        <ServicePanel
          kind={panel}
          percent={installPercent}
          failed={startFailed}
          onRetry={() => {
            setStartFailed(false);
            startInstall();
          }}
          onClose={() => setPanel(null)}
        />
      ) : null}
    </Page>
  );
}

export default LoginPage;
