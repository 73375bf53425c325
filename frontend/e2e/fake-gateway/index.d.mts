export interface FakeGateway {
  url: string;
  relayUrl: string;
  readonly state: unknown;
  close(): Promise<void>;
}

export function startFakeGateway(options?: {
  port?: number;
  relayPort?: number;
  seed?: Record<string, unknown>;
}): Promise<FakeGateway>;
