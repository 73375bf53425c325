// The only screen of a signed-out main window: the user name and password, the choice of
// gateway, and the panels the gateway choice and the local gateway lead to.
import { useState } from 'react';
import { useLocation } from 'react-router-dom';
import { isValidBaseUrl, useGatewayConfigs, type ConnectionMode } from '../../gateway';
import { useAuth } from '../../app-context/AuthProvider';
import { GatewayMenu } from './GatewayMenu';
import { LoginForm } from './LoginForm';
import { LoginTopBar } from './LoginTopBar';
import { AddConfigPanel, RelayTargetPanel } from './Panels';
import type { LoginPanel } from './installFlow';
import { GatewayInstallPanel, ServicePanel } from './InstallPanels';
import { useLocalGatewayFlow } from './useLocalGatewayFlow';
import { useRelayTargets } from './useRelayTargets';
import { useSignIn } from './useSignIn';
import { Center, Page } from './styles';

export function LoginPage() {
  const location = useLocation();
  const auth = useAuth();
  const gateway = useGatewayConfigs();
  const { mode, currentUrl, configs } = gateway;

  const [menuOpen, setMenuOpen] = useState(false);
  const [panel, setPanel] = useState<LoginPanel | null>(null);
  const [localError, setLocalError] = useState<string | null>(null);
  const panels = { panel, setPanel };

  // The local gateway: test once when the screen opens (the packaged flag decides the panel),
  // unless the screen was opened from the gateway flow or the user keeps addresses of their own.
  const fromGateway = Boolean((location.state as { fromGateway?: boolean } | null)?.fromGateway);
  const local = useLocalGatewayFlow(fromGateway, panels, setLocalError);
  const relay = useRelayTargets(mode);
  const signIn = useSignIn({
    auth,
    gateway: { mode, currentUrl, configCount: configs.length },
    panels,
    relay,
    setInstalled: local.setInstalled,
    setFormError: setLocalError,
  });

  const selectMode = (next: ConnectionMode) => {
    gateway.selectMode(next);
    if (next !== 'direct') void relay.loadRelayGateways();
  };

  const addConfig = (name: string, url: string): boolean => {
    if (!name.trim() || !isValidBaseUrl(url)) return false;
    const entry = gateway.addConfig(name, url);
    gateway.selectConfig(entry.url);
    setPanel(null);
    setMenuOpen(false);
    return true;
  };

  const menu = (
    <GatewayMenu
      open={menuOpen}
      setOpen={setMenuOpen}
      mode={mode}
      resolvedMode={gateway.resolvedMode}
      currentUrl={currentUrl}
      configs={configs}
      installed={local.installed}
      relayGateways={relay.relayGateways}
      relayMessage={relay.relayMessage}
      selectedTargetId={relay.selectedTarget}
      onSelectMode={selectMode}
      onSelectTarget={(entry) => {
        relay.chooseTarget(entry);
        setMenuOpen(false);
      }}
      onRefreshTargets={() => void relay.loadRelayGateways()}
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
  );

  return (
    <Page data-screen="login">
      <LoginTopBar menu={menu} />

      <Center>
        <LoginForm
          error={localError || auth.error}
          busy={auth.isLoading}
          userName={signIn.userName}
          password={signIn.password}
          onUserName={signIn.setUserName}
          onPassword={signIn.setPassword}
          onSubmit={(event) => void signIn.submit(event)}
        />
      </Center>

      {panel === 'addConfig' ? (
        <AddConfigPanel
          isPackaged={local.isPackaged}
          onAdd={addConfig}
          onClose={() => setPanel(null)}
        />
      ) : null}
      {panel === 'relayTarget' ? (
        <RelayTargetPanel
          candidates={signIn.candidates}
          chosen={signIn.chosen}
          busy={auth.isLoading}
          onChoose={signIn.setChosen}
          onCancel={signIn.cancelTarget}
          onConfirm={signIn.confirmTarget}
        />
      ) : null}
      {panel === 'gatewayInstall' ? (
        <GatewayInstallPanel
          status={local.installStatus}
          downloadPercent={local.downloadPercent}
          installPercent={local.installPercent}
          onInstall={local.startInstall}
          onClose={() => setPanel(null)}
          onSkip={() => {
            local.setInstallStatus('idle');
            local.setInstallPercent(null);
            setPanel(null);
          }}
          onHideDownload={() => {
            local.setDownloadPercent(null);
            setPanel(null);
          }}
        />
      ) : null}
      {panel === 'serviceStarting' || panel === 'serviceUpdating' ? (
        <ServicePanel
          kind={panel}
          percent={local.installPercent}
          failed={local.startFailed}
          onRetry={() => {
            local.setStartFailed(false);
            local.startInstall();
          }}
          onClose={() => setPanel(null)}
        />
      ) : null}
    </Page>
  );
}

export default LoginPage;
