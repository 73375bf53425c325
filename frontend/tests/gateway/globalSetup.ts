// Starts the fake gateway for the test run. Each gateway test file spawns its own instance
// through it (POST /__test/spawn), so files running side by side never share state.
import type { TestProject } from 'vitest/node';
import { startFakeGateway } from '../../e2e/fake-gateway/index.mjs';

declare module 'vitest' {
  export interface ProvidedContext {
    fakeGatewayUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const gateway = await startFakeGateway();
  project.provide('fakeGatewayUrl', gateway.url);
  return async () => {
    await gateway.close();
  };
}
