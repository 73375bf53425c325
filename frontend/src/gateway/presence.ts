// Is the local gateway installed? The service check and the port probe run together; either one
// saying yes is enough (a gateway started by hand is not a service but still answers).
import { invokeQuietly } from '../platform';
import { probeGatewayPorts } from './health';

export const GATEWAY_SERVICE_NAME = 'quorvel-gateway';

export async function gatewayPresenceTest(): Promise<boolean> {
  const [service, probe] = await Promise.all([
    invokeQuietly<boolean>('check_service', { serviceName: GATEWAY_SERVICE_NAME }),
    probeGatewayPorts(),
  ]);
  return service === true || probe.reachable;
}
