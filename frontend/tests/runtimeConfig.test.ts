import { afterEach, describe, expect, it } from 'vitest';
import {
  buildDownloadUrl,
  cleanValue,
  getDefaultGatewayUrl,
  getDownloadBaseUrl,
  getHubUrl,
  getInstallGuideUrl,
  getMsixStoreProductId,
  getRuntimeRelayUrl,
  runtimeConfig,
} from '../src/config/runtimeConfig';

afterEach(() => {
  delete window.__QUORVEL_CONFIG__;
});

describe('cleanValue', () => {
  it.each([
    [undefined, ''],
    [42, ''],
    [null, ''],
    ['', ''],
    ['   ', ''],
    ['${HUB_URL}', ''],
    ['__HUB_URL__', ''],
    ['  https://hub.example.org/  ', 'https://hub.example.org'],
    ['https://hub.example.org///', 'https://hub.example.org'],
    ['http://10.0.0.5:3001', 'http://10.0.0.5:3001'],
    ['${a}b', '${a}b'],
  ])('%j → %j', (input, want) => {
    expect(cleanValue(input)).toBe(want);
  });
});

describe('runtimeConfig', () => {
  it('uses the built-in addresses when the shipped file leaves the values empty', () => {
    window.__QUORVEL_CONFIG__ = { HUB_URL: '', GATEWAY_URL: '', RELAY_URL: '' };
    const c = runtimeConfig.get();
    expect(c.hubUrl).toBe('https://hub.quorvel.com');
    expect(c.gatewayUrl).toBe('');
    expect(c.relayUrl).toBe('');
    expect(c.downloadBaseUrl).toBe('https://download.quorvel.com');
    expect(getHubUrl()).toBe('https://hub.quorvel.com');
  });

  it('reads the global afresh on every call, placeholders counting as unset', () => {
    expect(getDefaultGatewayUrl()).toBe('');
    window.__QUORVEL_CONFIG__ = {
      GATEWAY_URL: ' http://gw.lan:3001/ ',
      RELAY_URL: '${RELAY}',
      HUB_URL: '__HUB__',
      DOWNLOAD_BASE_URL: 'https://mirror.example.org/files/',
    };
    expect(getDefaultGatewayUrl()).toBe('http://gw.lan:3001');
    expect(getRuntimeRelayUrl()).toBe('');
    expect(getHubUrl()).toBe('https://hub.quorvel.com');
    expect(getDownloadBaseUrl()).toBe('https://mirror.example.org/files');
  });

  it('the install guide page and the Store product are settings with built-in defaults', () => {
    expect(getInstallGuideUrl()).toBe('https://quorvel.com/docs/install-gateway');
    expect(getMsixStoreProductId()).toBe('');
    window.__QUORVEL_CONFIG__ = {
      INSTALL_GUIDE_URL: 'https://docs.example.org/gateway/',
      MSIX_STORE_PRODUCT_ID: ' 9NXXXXXXX ',
    };
    expect(getInstallGuideUrl()).toBe('https://docs.example.org/gateway');
    expect(getMsixStoreProductId()).toBe('9NXXXXXXX');
  });

  it('treats a missing or non-object global as empty', () => {
    (window as unknown as Record<string, unknown>).__QUORVEL_CONFIG__ = 'nonsense';
    expect(runtimeConfig.get().gatewayUrl).toBe('');
  });

  it('joins download paths with exactly one slash', () => {
    window.__QUORVEL_CONFIG__ = { DOWNLOAD_BASE_URL: 'https://mirror.example.org/' };
    expect(buildDownloadUrl('installs')).toBe('https://mirror.example.org/installs');
    expect(buildDownloadUrl('/installs/')).toBe('https://mirror.example.org/installs');
    expect(buildDownloadUrl('//a/b//')).toBe('https://mirror.example.org/a/b');
  });
});
