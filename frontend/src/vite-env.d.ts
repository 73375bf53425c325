/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_HUB_URL?: string;
  readonly VITE_DOWNLOAD_BASE_URL?: string;
  readonly VITE_DOWNLOAD_FALLBACK_URL?: string;
  readonly VITE_GATEWAY_URL?: string;
  readonly VITE_RELAY_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

interface Window {
  __QUORVEL_CONFIG__?: Record<string, unknown>;
}
