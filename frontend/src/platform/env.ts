// Which form the page runs in, decided once when the code is first evaluated: inside one of the
// desktop program's windows (its page bridge is present) or as a plain web page.

function detectDesktop(): boolean {
  if (typeof window === 'undefined') return false;
  return '__VELMARO__' in window || '__VELMARO_IPC__' in window;
}

export type HostSystem = 'windows' | 'macos' | 'linux' | 'unknown';

/** The system in the user-agent text. "win" is tested first, so it wins over a Mac in the same text. */
export function hostSystemFrom(userAgent: string | undefined): HostSystem {
  if (userAgent === undefined) return 'unknown';
  const ua = userAgent.toLowerCase();
  if (ua.includes('win')) return 'windows';
  if (ua.includes('mac')) return 'macos';
  if (ua.includes('linux') || ua.includes('x11')) return 'linux';
  return 'unknown';
}

export const isDesktop: boolean = detectDesktop();
export const isWeb: boolean = !isDesktop;

export const hostSystem: HostSystem = hostSystemFrom(
  typeof navigator === 'undefined' ? undefined : navigator.userAgent,
);
export const isMac: boolean = hostSystem === 'macos';
export const isLinux: boolean = hostSystem === 'linux';

/** The local gateway can be installed, probed and uninstalled from here. */
export const canManageLocalGateway: boolean = isDesktop;
/** The main window draws its own title bar with window buttons. */
export const hasCustomTitleBar: boolean = isDesktop;
/** The default gateway is the local one rather than the page's own origin. */
export const usesLocalGatewayDefault: boolean = isDesktop;
/** The desktop self-update check may run. */
export const canSelfUpdate: boolean = isDesktop;
