// The React face of the gateway channel: one channel per hook, switched on while `enabled`.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createLogger } from '../logging';
import { GatewayChannel, type ChannelState, type WsListener, type WsMessage } from './socket';

const log = createLogger('WebSocket');

export interface UseWebSocketResult {
  isConnected: boolean;
  /**
   * The latest message when read. A message does not re-render the hook's component: a streamed
   * turn brings dozens a second, and listeners take them through `subscribe`.
   */
  readonly lastMessage: WsMessage | null;
  send: (message: WsMessage) => boolean;
  subscribe: (type: string, listener: WsListener) => () => void;
  /** Listens for a socket that opens again after a lost one (see `GatewayChannel.onReconnect`). */
  onReconnect: (listener: () => void) => () => void;
}

export function useWebSocket(enabled: boolean): UseWebSocketResult {
  const channelRef = useRef<GatewayChannel | null>(null);
  if (channelRef.current === null) channelRef.current = new GatewayChannel();
  const channel = channelRef.current;
  const [isConnected, setConnected] = useState(channel.getState().isConnected);

  useEffect(() => {
    // Only a change is set: React may render once more for a state set to its own value.
    let connected: boolean | null = null;
    const follow = (state: ChannelState) => {
      if (state.isConnected === connected) return;
      connected = state.isConnected;
      setConnected(connected);
    };
    follow(channel.getState());
    return channel.onStateChange(follow);
  }, [channel]);

  useEffect(() => {
    if (!enabled) return;
    channel.start();
    const onOnline = () => {
      if (channel.getState().isConnected) return;
      log.info('网络已恢复，立即重连');
      channel.reconnectNow();
    };
    window.addEventListener('online', onOnline);
    return () => {
      window.removeEventListener('online', onOnline);
      channel.stop();
    };
  }, [enabled, channel]);

  const send = useCallback((message: WsMessage) => channel.send(message), [channel]);
  const subscribe = useCallback(
    (type: string, listener: WsListener) => channel.subscribe(type, listener),
    [channel],
  );
  const onReconnect = useCallback(
    (listener: () => void) => channel.onReconnect(listener),
    [channel],
  );
  return {
    isConnected,
    get lastMessage() {
      return channel.getState().lastMessage;
    },
    send,
    subscribe,
    onReconnect,
  };
}
