// The one door from the front end to the desktop program. Every other module asks here whether
// it runs in a desktop window or a plain web page, and reaches native commands and events only
// through these functions.
export {
  isDesktop,
  isWeb,
  hostSystem,
  hostSystemFrom,
  isMac,
  isLinux,
  canManageLocalGateway,
  hasCustomTitleBar,
  usesLocalGatewayDefault,
  canSelfUpdate,
  type HostSystem,
} from './env';
export { UnsupportedOnWebError } from './errors';
export {
  invokeCommand,
  invokeCommandCached,
  invokeQuietly,
  listenPayload,
  emitEvent,
  type CommandArgs,
} from './invoke';
export { openExternal, appDataPath } from './shell';
export { isMainWindow, windowShell, type WindowShell } from './window';
export { getMsixInfo, isMsixBuild, type MsixInfo } from './msix';
export { bridge, type VelmaroBridge, type BridgeEvent, type UnlistenFn } from './bridge';
