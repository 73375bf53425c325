// The gateway client: connection settings, tokens and REST, the REST catalogue, the WebSocket
// channel and the relay.
export * from './connection';
export * from './tokens';
export * from './apiRequest';
export * from './answers';
export * from './catalogue';
export * from './authService';
export * from './uploads';
export * from './concurrency';
export * from './health';
export * from './presence';
export * from './relay';
export * from './gameConfig';
export * from './gatewayConfigs';
export * from './socket';
export * from './useWebSocket';
export * from './dataChanged';
export * from './quota';
export { redactUrl } from './redact';
export { exposeGatewayHooks } from './desktopHooks';
