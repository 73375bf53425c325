// Health checks before a login and the local port probe: plain fetches, no token, each with its
// own short time-out, never failing outward.
import { gatewayText } from './texts';

export type HealthStatus = 'healthy' | 'unhealthy' | 'unreachable';

export interface HealthResult {
  status: HealthStatus;
  message?: string;
}

export const HEALTH_TIMEOUT_MS = 4000;
export const PROBE_TIMEOUT_MS = 1500;
export const FIRST_GATEWAY_PORT = 3001;
export const PROBE_PORT_COUNT = 11;

type Probe = 'healthy' | 'unhealthy' | 'unreachable';

async function probeHealth(url: string, timeoutMs: number): Promise<Probe> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(url, {
      headers: { Accept: 'application/json' },
      signal: controller.signal,
    });
    if (!response.ok) return 'unhealthy';
    const body = (await response.json()) as { status?: unknown } | null;
    return body?.status === 'healthy' || body?.status === 'ok' ? 'healthy' : 'unhealthy';
  } catch (error) {
    // The abort and network failures mean nobody answered; a bad body means somebody did.
    return error instanceof SyntaxError ? 'unhealthy' : 'unreachable';
  } finally {
    clearTimeout(timer);
  }
}

function trimBase(base: string): string {
  return base.replace(/\/+$/, '');
}

export async function checkGatewayHealth(base: string): Promise<HealthResult> {
  const status = await probeHealth(`${trimBase(base)}/health`, HEALTH_TIMEOUT_MS);
  if (status === 'healthy') return { status };
  return {
    status,
    message: gatewayText(
      status === 'unhealthy' ? 'login.error.gatewayUnhealthy' : 'login.error.gatewayUnreachable',
    ),
  };
}

export async function checkRelayHealth(relayBase: string): Promise<HealthResult> {
  const status = await probeHealth(`${trimBase(relayBase)}/api/v1/health`, HEALTH_TIMEOUT_MS);
  if (status === 'healthy') return { status };
  return {
    status,
    message: gatewayText(
      status === 'unhealthy' ? 'login.error.relayUnhealthy' : 'login.error.relayUnreachable',
    ),
  };
}

export interface PortProbeResult {
  reachable: boolean;
  port: number;
}

/**
 * Looks for the local gateway on eleven ports from `firstPort`, all at once; answers the lowest
 * healthy one, else the first port as not reachable.
 */
export async function probeGatewayPorts(
  firstPort = FIRST_GATEWAY_PORT,
  host = 'localhost',
): Promise<PortProbeResult> {
  const ports = Array.from({ length: PROBE_PORT_COUNT }, (_, i) => firstPort + i);
  const results = await Promise.all(
    ports.map((port) => probeHealth(`http://${host}:${port}/health`, PROBE_TIMEOUT_MS)),
  );
  const index = results.indexOf('healthy');
  return index < 0
    ? { reachable: false, port: firstPort }
    : { reachable: true, port: ports[index] };
}
