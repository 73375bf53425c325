// The gateways paired with the relay that the sign-in screen offers, the one chosen, and the
// message shown when there are none (or they could not be loaded).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '../../logging';
import {
  getRelayTarget,
  listRelayGateways,
  setPreferredGateway,
  setRelayTarget,
  type ConnectionMode,
  type RelayGatewayEntry,
} from '../../gateway';

const log = createLogger('LoginPage');

/** `mode`: the stored connection mode at mount; later choices load through the menu. */
export function useRelayTargets(mode: ConnectionMode) {
  const { t } = useTranslation();
  const [relayGateways, setRelayGateways] = useState<RelayGatewayEntry[]>([]);
  const [relayMessage, setRelayMessage] = useState('');
  const [selectedTarget, setSelectedTarget] = useState<string | null>(
    () => getRelayTarget()?.gatewayId ?? null,
  );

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

  /** The relay's calls go to `entry` from now on. */
  const chooseTarget = (entry: RelayGatewayEntry) => {
    setRelayTarget({ gatewayId: entry.id, name: entry.name });
    setPreferredGateway(entry.id);
    setSelectedTarget(entry.id);
  };

  return {
    relayGateways,
    relayMessage,
    setRelayMessage,
    selectedTarget,
    loadRelayGateways,
    chooseTarget,
  };
}

export type RelayTargets = ReturnType<typeof useRelayTargets>;
