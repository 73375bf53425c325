/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_HUB_URL?: string;
  readonly VITE_DOWNLOAD_BASE_URL?: string;
  readonly VITE_DOWNLOAD_FALLBACK_URL?: string;
  readonly VITE_INSTALL_GUIDE_URL?: string;
  readonly VITE_MSIX_STORE_PRODUCT_ID?: string;
  readonly VITE_GATEWAY_URL?: string;
  readonly VITE_RELAY_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

interface Window {
  __QUORVEL_CONFIG__?: Record<string, unknown>;
}

/** The bundle's build id: version + "+" + build stamp (also in /version.json). */
declare const __BUILD_ID__: string;

interface ImportMetaEnv {
  /** The weather chip's services; empty: no chip. */
  readonly VITE_WEATHER_GEOCODE_URL?: string;
  readonly VITE_WEATHER_IP_URL?: string;
  readonly VITE_WEATHER_URL?: string;
}
