// The local gateway as the sign-in screen sees it: tested once when the screen opens (the packaged
// flag decides the panel), unless the screen was opened from the gateway flow or the user keeps
// addresses of their own; then installed, started or updated through the gateway flow, with the
// installer's download and install progress.
import { useEffect, useRef, useState } from 'react';
import { createLogger } from '../../logging';
import { getMsixInfo, listenPayload } from '../../platform';
import { hasSavedGatewayConfigs } from './gatewayFlow';
import {
  createGatewayFlow,
  type GatewayFlow,
  type Installed,
  type InstallStatus,
  type LoginPanel,
} from './installFlow';

const log = createLogger('LoginPage');

export interface PanelState {
  panel: LoginPanel | null;
  setPanel: (next: LoginPanel | null) => void;
}

export function useLocalGatewayFlow(
  fromGateway: boolean,
  { panel, setPanel }: PanelState,
  setFormError: (error: string | null) => void,
) {
  const [installed, setInstalled] = useState<Installed>('unknown');
  const [isPackaged, setPackaged] = useState(false);
  const [startFailed, setStartFailed] = useState(false);
  const [downloadPercent, setDownloadPercent] = useState<number | null>(null);
  const [installPercent, setInstallPercent] = useState<number | null>(null);
  const [installStatus, setInstallStatus] = useState<InstallStatus>('idle');
  const panelRef = useRef<LoginPanel | null>(null);
  panelRef.current = panel;
  const flow = useRef<GatewayFlow | null>(null);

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
        setFormError,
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

  return {
    installed,
    setInstalled,
    isPackaged,
    startFailed,
    setStartFailed,
    downloadPercent,
    setDownloadPercent,
    installPercent,
    setInstallPercent,
    installStatus,
    setInstallStatus,
    startInstall,
  };
}

export type LocalGatewayFlow = ReturnType<typeof useLocalGatewayFlow>;
