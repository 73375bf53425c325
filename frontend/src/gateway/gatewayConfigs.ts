// The login screen's saved gateway addresses and the connection resolution at its start: in the
// desktop program the local gateway's port is probed every time, and "auto" picks direct or relay.
import { useCallback, useEffect, useState } from 'react';
import { createLogger } from '../logging';
import { isDesktop } from '../platform';
import {
  LOCAL_GATEWAY_URL,
  STORAGE_KEYS,
  getConnectionMode,
  getDefaultGatewayUrl,
  getGatewayUrl,
  getRelayRoute,
  isRelayConfigured,
  normalizeBaseUrl,
  setConnectionMode,
  setGatewayUrl,
  setResolvedMode,
  type ConnectionMode,
  type ResolvedMode,
} from './connection';
import { pushGameConfig } from './gameConfig';
import { FIRST_GATEWAY_PORT, probeGatewayPorts } from './health';
import { isTunnelOnline } from './relay';
import { readStored, writeStored } from './storage';

const log = createLogger('GatewayConfig');

export interface GatewayConfigEntry {
  id: string;
  name: string;
  url: string;
}

function readConfigs(): GatewayConfigEntry[] {
  const text = readStored(STORAGE_KEYS.gatewayConfigs);
  if (!text) return [];
  const parsed: unknown = JSON.parse(text);
  if (!Array.isArray(parsed)) throw new Error('gateway_configs is not a list');
  return parsed as GatewayConfigEntry[];
}

function storeConfigs(configs: GatewayConfigEntry[]): void {
  writeStored(STORAGE_KEYS.gatewayConfigs, JSON.stringify(configs));
}

export interface StartupResolution {
  configs: GatewayConfigEntry[];
  currentUrl: string;
  resolvedMode: ResolvedMode | null;
}

/** The start-up steps of the hook, as a plain function. */
export async function resolveGatewayStartup(): Promise<StartupResolution> {
  const configs = readConfigs();
  const mode = getConnectionMode();
  if (mode === 'relay' || !isDesktop) {
    const currentUrl = getGatewayUrl();
    if (mode !== 'relay') setGatewayUrl(currentUrl);
    return { configs, currentUrl, resolvedMode: null };
  }
  const probe = await probeGatewayPorts(FIRST_GATEWAY_PORT);
  writeStored(STORAGE_KEYS.discoveredPort, String(probe.port));
  const currentUrl = `http://localhost:${probe.port}`;
  setGatewayUrl(currentUrl);
  let resolvedMode: ResolvedMode | null = null;
  if (mode === 'auto') {
    const route = getRelayRoute();
    if (probe.reachable) resolvedMode = 'direct';
    else if (route) resolvedMode = (await isTunnelOnline(route.gatewayId)) ? 'relay' : 'direct';
    else resolvedMode = 'direct';
    setResolvedMode(resolvedMode);
  }
  if (probe.port !== FIRST_GATEWAY_PORT) {
    log.info(`[GatewayConfig] Port 3001 taken, using discovered port ${probe.port}`);
  }
  return { configs, currentUrl, resolvedMode };
}

export function useGatewayConfigs() {
  const [configs, setConfigs] = useState<GatewayConfigEntry[]>([]);
  const [currentUrl, setCurrentUrl] = useState<string>(() => getGatewayUrl());
  const [isLoaded, setIsLoaded] = useState(false);
  const [mode, setMode] = useState<ConnectionMode>(() => getConnectionMode());
  const [resolvedMode, setResolved] = useState<ResolvedMode | null>(null);

  useEffect(() => {
    let live = true;
    // Read the list first, so that a failure later still shows it.
    try {
      setConfigs(readConfigs());
    } catch {
      // Reported by the start-up steps below.
    }
    resolveGatewayStartup()
      .then((result) => {
        if (!live) return;
        setConfigs(result.configs);
        setCurrentUrl(result.currentUrl);
        if (result.resolvedMode !== null) setResolved(result.resolvedMode);
      })
      .catch((error) => log.error('Failed to load gateway configs:', error))
      .finally(() => {
        if (live) setIsLoaded(true);
      });
    return () => {
      live = false;
    };
  }, []);

  const addConfig = useCallback((name: string, url: string): GatewayConfigEntry => {
    const entry = { id: String(Date.now()), name: name.trim(), url: normalizeBaseUrl(url) };
    setConfigs((previous) => {
      const next = [...previous, entry];
      storeConfigs(next);
      return next;
    });
    return entry;
  }, []);

  const removeConfig = useCallback(
    (id: string) => {
      const removed = configs.find((c) => c.id === id);
      const next = configs.filter((c) => c.id !== id);
      storeConfigs(next);
      setConfigs(next);
      if (removed && removed.url === currentUrl) {
        const fallback = isDesktop ? LOCAL_GATEWAY_URL : next[0]?.url || getDefaultGatewayUrl();
        setCurrentUrl(fallback);
        setGatewayUrl(fallback);
      }
    },
    [configs, currentUrl],
  );

  const selectConfig = useCallback((url: string) => {
    const normalized = normalizeBaseUrl(url);
    setCurrentUrl(normalized);
    setGatewayUrl(normalized);
    pushGameConfig();
  }, []);

  const selectMode = useCallback((next: ConnectionMode) => {
    setConnectionMode(next);
    setMode(next);
    if (next !== 'auto') {
      setResolvedMode(null);
      setResolved(null);
    }
    pushGameConfig();
  }, []);

  const hasDefaultGateway = isDesktop;
  return {
    configs,
    currentUrl,
    isLoaded,
    mode,
    resolvedMode,
    addConfig,
    removeConfig,
    selectConfig,
    selectMode,
    relayConfigured: isRelayConfigured(),
    defaultUrl: LOCAL_GATEWAY_URL,
    hasDefaultGateway,
    needsGatewaySetup: mode !== 'relay' && !hasDefaultGateway && currentUrl === '',
  };
}
