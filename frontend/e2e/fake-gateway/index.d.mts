export interface FakeGateway {
  url: string;
  relayUrl: string;
  /** The weather chip's services (reverse geocoding, IP location, weather). */
  servicesUrl: string;
  readonly state: unknown;
  close(): Promise<void>;
}

export function startFakeGateway(options?: {
  port?: number;
  relayPort?: number;
  seed?: Record<string, unknown>;
}): Promise<FakeGateway>;
