// Which gateway the page talks to and by which road: straight to its own address ("direct"), or
// through the relay service to a paired gateway ("relay"); "auto" picks one of the two when the
// login screen starts. The settings live in local storage, shared by every window, and are read
// into memory once per page.
import {
  getDefaultGatewayUrl as configuredGatewayUrl,
  getRuntimeRelayUrl,
} from '../config/runtimeConfig';
import { usesLocalGatewayDefault } from '../platform';
import { gatewayText } from './texts';
import { readStored, writeStored } from './storage';

export type ConnectionMode = 'direct' | 'relay' | 'auto';
export type ResolvedMode = 'direct' | 'relay';

export interface ConnectionInfo {
  mode: ResolvedMode;
  httpBase: string;
  gatewayId?: string;
}

export interface RelayTarget {
  gatewayId: string;
  name?: string;
}

export interface RelayRoute {
  baseUrl: string;
  gatewayId: string;
}

export const STORAGE_KEYS = {
  mode: 'connection_mode',
  gatewayUrl: 'current_gateway_url',
  relayOverride: 'relay_url_override',
  relayTarget: 'relay_target',
  gatewayConfigs: 'gateway_configs',
  discoveredPort: 'discovered_gateway_port',
} as const;

export const LOCAL_GATEWAY_URL = 'http://localhost:3001';
/** The operator's relay, used when the runtime configuration names none. */
export const BUILT_IN_RELAY_URL = 'https://relay.quorvel.com';

export function normalizeBaseUrl(text: string): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return '';
  const withScheme = /^https?:\/\//i.test(trimmed) ? trimmed : `http://${trimmed}`;
  return withScheme.replace(/\/+$/, '');
}

export function isValidBaseUrl(text: string): boolean {
  const normalized = normalizeBaseUrl(text);
  if (normalized === '') return false;
  try {
    return new URL(normalized).hostname !== '';
  } catch {
    return false;
  }
}

function parseMode(value: string): ConnectionMode {
  return value === 'relay' || value === 'auto' ? value : 'direct';
}

function parseRelayTarget(value: string): RelayTarget | null {
  if (!value) return null;
  try {
    const parsed: unknown = JSON.parse(value);
    if (!parsed || typeof parsed !== 'object') return null;
    const { gatewayId, name } = parsed as { gatewayId?: unknown; name?: unknown };
    if (typeof gatewayId !== 'string' || gatewayId === '') return null;
    return typeof name === 'string' ? { gatewayId, name } : { gatewayId };
  } catch {
    return null;
  }
}

interface Settings {
  gatewayUrl: string;
  mode: ConnectionMode;
  relayOverride: string;
  relayTarget: RelayTarget | null;
  resolvedMode: ResolvedMode | null;
}

let settings: Settings = readSettings();
const listeners = new Set<() => void>();

function readSettings(): Settings {
  return {
    gatewayUrl: readStored(STORAGE_KEYS.gatewayUrl),
    mode: parseMode(readStored(STORAGE_KEYS.mode)),
    relayOverride: readStored(STORAGE_KEYS.relayOverride),
    relayTarget: parseRelayTarget(readStored(STORAGE_KEYS.relayTarget)),
    resolvedMode: null,
  };
}

/** Reads the stored settings into memory again, as a page does when it loads. */
export function loadConnectionSettings(): void {
  settings = readSettings();
}

function notify(): void {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // One broken listener must not keep the others from hearing about the change.
    }
  }
}

export function getDefaultGatewayUrl(): string {
  return configuredGatewayUrl();
}

export function getGatewayUrl(): string {
  if (settings.gatewayUrl) return settings.gatewayUrl;
  const stored = readStored(STORAGE_KEYS.gatewayUrl);
  if (stored) return stored;
  return usesLocalGatewayDefault ? LOCAL_GATEWAY_URL : getDefaultGatewayUrl();
}

export function setGatewayUrl(url: string): void {
  settings.gatewayUrl = url ?? '';
  writeStored(STORAGE_KEYS.gatewayUrl, settings.gatewayUrl);
}

export function getConnectionMode(): ConnectionMode {
  return settings.mode;
}

export function setConnectionMode(mode: ConnectionMode): void {
  const next = parseMode(mode);
  const changed = next !== settings.mode;
  settings.mode = next;
  writeStored(STORAGE_KEYS.mode, next);
  if (changed) notify();
}

export function getDefaultRelayBase(): string {
  return normalizeBaseUrl(getRuntimeRelayUrl()) || BUILT_IN_RELAY_URL;
}

export function getRelayBase(): string {
  return settings.relayOverride || getDefaultRelayBase();
}

export function setRelayUrlOverride(text: string): boolean {
  if ((text ?? '').trim() === '') {
    settings.relayOverride = '';
    writeStored(STORAGE_KEYS.relayOverride, '');
    return true;
  }
  if (!isValidBaseUrl(text)) return false;
  settings.relayOverride = normalizeBaseUrl(text);
  writeStored(STORAGE_KEYS.relayOverride, settings.relayOverride);
  return true;
}

export function getRelayTarget(): RelayTarget | null {
  return settings.relayTarget ? { ...settings.relayTarget } : null;
}

export function setRelayTarget(target: RelayTarget | null | undefined): void {
  const previous = settings.relayTarget;
  if (!target || !target.gatewayId) {
    settings.relayTarget = null;
    writeStored(STORAGE_KEYS.relayTarget, '');
    if (previous) notify();
    return;
  }
  const next: RelayTarget = { gatewayId: target.gatewayId, name: target.name };
  settings.relayTarget = next;
  writeStored(STORAGE_KEYS.relayTarget, JSON.stringify(next));
  if (previous?.gatewayId !== next.gatewayId) notify();
}

export function getRelayRoute(): RelayRoute | null {
  const target = settings.relayTarget;
  const baseUrl = getRelayBase();
  if (!target || !baseUrl) return null;
  return { baseUrl, gatewayId: target.gatewayId };
}

export function isRelayConfigured(): boolean {
  return getRelayRoute() !== null;
}

export function relayGatewayBase(route: RelayRoute): string {
  return `${route.baseUrl}/relay/g/${encodeURIComponent(route.gatewayId)}`;
}

export function getResolvedMode(): ResolvedMode | null {
  return settings.resolvedMode;
}

export function setResolvedMode(mode: ResolvedMode | null): void {
  if (mode === settings.resolvedMode) return;
  settings.resolvedMode = mode;
  notify();
}

export function resolveConnection(): ConnectionInfo {
  const mode = settings.mode;
  const route = getRelayRoute();
  const relay = (): ConnectionInfo =>
    route
      ? { mode: 'relay', httpBase: relayGatewayBase(route), gatewayId: route.gatewayId }
      : { mode: 'relay', httpBase: '' };
  if (mode === 'relay') return relay();
  if (mode === 'auto' && settings.resolvedMode === 'relay' && route) return relay();
  return { mode: 'direct', httpBase: getGatewayUrl() };
}

export function getHttpBase(): string {
  return resolveConnection().httpBase;
}

export function isRelayMode(): boolean {
  return resolveConnection().mode === 'relay';
}

export function getRelayGatewayId(): string | null {
  return resolveConnection().gatewayId ?? null;
}

export function getApiBase(): string {
  const base = getHttpBase();
  if (!base) throw new Error(gatewayText('login.gateway.setGatewayAddressHint'));
  return `${base}/api/v1`;
}

export function buildWsUrl(params: Record<string, string | undefined | null> = {}): string | null {
  const base = getHttpBase();
  if (!base) return null;
  const wsBase = base.replace(/^http/i, (m) => (m === 'HTTP' ? 'WS' : 'ws'));
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) query.append(key, value);
  }
  const text = query.toString();
  return `${wsBase}/ws${text ? `?${text}` : ''}`;
}

export function isLocalGateway(): boolean {
  const { mode, httpBase } = resolveConnection();
  if (mode === 'relay' || !httpBase) return false;
  let host: string;
  try {
    host = new URL(httpBase).hostname.toLowerCase();
  } catch {
    return false;
  }
  return (
    host === 'localhost' ||
    host === '::1' ||
    host === '[::1]' ||
    host === '0.0.0.0' ||
    host.startsWith('127.')
  );
}

export function onConnectionChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// Another window changed the mode or the relay target: tell our listeners, but keep the values
// this page read at load (they are reloaded with the page).
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === STORAGE_KEYS.mode || event.key === STORAGE_KEYS.relayTarget) notify();
  });
}
