// The runtime configuration of /config.js (the page global __QUORVEL_CONFIG__), read afresh on
// every call, with the build's own addresses as defaults.
import { INSTALL_GUIDE_URL } from './makerSite';

export interface RuntimeConfig {
  hubUrl: string;
  gatewayUrl: string;
  relayUrl: string;
  downloadBaseUrl: string;
  /** The maker's page on installing the default gateway by hand. */
  installGuideUrl: string;
  /** The Store product identifier of the packaged program. */
  msixStoreProductId: string;
}

/**
 * A configured value as the program may use it: not a string → ""; trimmed; a placeholder a
 * deployment did not replace (`${NAME}` or `__NAME__`) → ""; trailing slashes removed.
 */
export function cleanValue(value: unknown): string {
  if (typeof value !== 'string') return '';
  const v = value.trim();
  if (v === '' || /^\$\{[\s\S]*\}$/.test(v) || /^__[\s\S]*__$/.test(v)) return '';
  return v.replace(/\/+$/, '');
}

const BUILT_IN = {
  hubUrl: cleanValue(import.meta.env.VITE_HUB_URL),
  gatewayUrl: cleanValue(import.meta.env.VITE_GATEWAY_URL),
  relayUrl: cleanValue(import.meta.env.VITE_RELAY_URL),
  downloadBaseUrl: cleanValue(import.meta.env.VITE_DOWNLOAD_BASE_URL),
  downloadFallbackUrl: cleanValue(import.meta.env.VITE_DOWNLOAD_FALLBACK_URL),
  installGuideUrl: cleanValue(import.meta.env.VITE_INSTALL_GUIDE_URL) || INSTALL_GUIDE_URL,
  msixStoreProductId: cleanValue(import.meta.env.VITE_MSIX_STORE_PRODUCT_ID),
};

function readGlobal(): Record<string, unknown> {
  const g = typeof window === 'undefined' ? undefined : window.__QUORVEL_CONFIG__;
  return g && typeof g === 'object' ? g : {};
}

export const runtimeConfig = {
  get(): RuntimeConfig {
    const g = readGlobal();
    return {
      hubUrl: cleanValue(g.HUB_URL) || BUILT_IN.hubUrl,
      gatewayUrl: cleanValue(g.GATEWAY_URL) || BUILT_IN.gatewayUrl,
      relayUrl: cleanValue(g.RELAY_URL) || BUILT_IN.relayUrl,
      downloadBaseUrl: cleanValue(g.DOWNLOAD_BASE_URL) || BUILT_IN.downloadBaseUrl,
      installGuideUrl: cleanValue(g.INSTALL_GUIDE_URL) || BUILT_IN.installGuideUrl,
      msixStoreProductId: cleanValue(g.MSIX_STORE_PRODUCT_ID) || BUILT_IN.msixStoreProductId,
    };
  },
};

export function getHubUrl(): string {
  return runtimeConfig.get().hubUrl || BUILT_IN.hubUrl;
}

export function getDefaultGatewayUrl(): string {
  return runtimeConfig.get().gatewayUrl;
}

export function getRuntimeRelayUrl(): string {
  return runtimeConfig.get().relayUrl;
}

export function getDownloadBaseUrl(): string {
  return runtimeConfig.get().downloadBaseUrl || BUILT_IN.downloadFallbackUrl;
}

/** The download base, "/", and `path` without its leading and trailing slashes. */
export function buildDownloadUrl(path: string): string {
  return `${getDownloadBaseUrl()}/${path.replace(/^\/+|\/+$/g, '')}`;
}

export function getInstallGuideUrl(): string {
  return runtimeConfig.get().installGuideUrl;
}

export function getMsixStoreProductId(): string {
  return runtimeConfig.get().msixStoreProductId;
}
