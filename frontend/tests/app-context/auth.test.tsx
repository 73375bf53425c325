// Sign-in state against the fake gateway, in the desktop form (the page bridge is present, so
// the modules are loaded afresh after it is installed).
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../platform.fakeBridge';
import { withFakeGateway, until } from '../gateway/fake';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type AuthModule = typeof import('../../src/app-context/AuthProvider');
type AuthValue = ReturnType<AuthModule['useAuth']>;

const gateway = withFakeGateway();
let bridge: FakeBridge;
let root: Root;
let auth: AuthValue;
let modules: {
  Auth: AuthModule;
  signOut: typeof import('../../src/app-context/signOut');
  tokens: typeof import('../../src/gateway/tokens');
  connection: typeof import('../../src/gateway/connection');
};

beforeEach(async () => {
  vi.resetModules();
  bridge = installFakeBridge('main');
  bridge.handlers.set('close_aux_windows', () => null);
  modules = {
    Auth: await import('../../src/app-context/AuthProvider'),
    signOut: await import('../../src/app-context/signOut'),
    tokens: await import('../../src/gateway/tokens'),
    connection: await import('../../src/gateway/connection'),
  };
  modules.connection.setGatewayUrl(gateway.fake.url);
  root = createRoot(document.createElement('div'));
});
afterEach(async () => {
  await act(async () => root.unmount());
  removeFakeBridge();
});

async function mount() {
  const { AuthProvider, useAuth } = modules.Auth;
  const Probe = () => {
    auth = useAuth();
    return null;
  };
  await act(async () => root.render(createElement(AuthProvider, null, createElement(Probe))));
  await until(() => !auth.isChecking, 10_000);
}

const storedToken = () => modules.tokens.getToken();
const auxCloses = () => bridge.calls.filter((c) => c.cmd === 'close_aux_windows').length;

async function signedIn() {
  const tokens = await gateway.fake.issueToken(48 * 3600);
  modules.tokens.setToken(tokens);
  await mount();
  expect(auth.user).toMatchObject({ id: 'u1' });
  return tokens;
}

describe('the first check of the stored token', () => {
  it('without a token: signed out at once, nothing asked', async () => {
    await mount();
    expect(auth.isAuthenticated).toBe(false);
    expect(await gateway.fake.requests((r) => r.path.includes('isAuth'))).toHaveLength(0);
  });

  it('a valid token signs in; a refused one is deleted; an unreachable gateway keeps it', async () => {
    await signedIn();

    await act(async () => root.unmount());
    root = createRoot(document.createElement('div'));
    const refused = await gateway.fake.issueToken(48 * 3600);
    await gateway.fake.control('POST', '/__test/tokens/revoke', { all: true });
    modules.tokens.setToken(refused);
    await mount();
    expect(auth.isAuthenticated).toBe(false);
    expect(storedToken()).toBeNull();

    await act(async () => root.unmount());
    root = createRoot(document.createElement('div'));
    modules.tokens.setToken(refused);
    modules.connection.setGatewayUrl('http://127.0.0.1:9');
    await mount();
    expect(auth.isAuthenticated).toBe(false);
    expect(storedToken()).toEqual(refused);
  });
});

describe('signing out', () => {
  it.each([
    ['the gateway accepts the logout', 200],
    ['the logout answers 500', 500],
  ])('%s: local state goes, the aux windows close once', async (_, status) => {
    await signedIn();
    const cleanup = vi.fn();
    modules.signOut.onSignOut(cleanup);
    if (status !== 200) {
      await gateway.fake.control('POST', '/__test/fault', {
        path: '/api/v1/auth/logout',
        status,
        body: { success: false },
      });
    }
    await act(async () => auth.logout());
    expect(auth.isAuthenticated).toBe(false);
    expect(storedToken()).toBeNull();
    expect(cleanup).toHaveBeenCalledOnce();
    expect(auxCloses()).toBe(1);
    const logouts = await gateway.fake.requests((r) => r.path === '/api/v1/auth/logout');
    expect(logouts.map((r) => r.method)).toEqual(['POST']);
  });

  it('an "unauthorized" event from the client signs out the same way', async () => {
    await signedIn();
    const cleanup = vi.fn();
    modules.signOut.onSignOut(cleanup);
    await act(async () => modules.tokens.emitAuthEvent('unauthorized'));
    expect(auth.isAuthenticated).toBe(false);
    expect(storedToken()).toBeNull();
    expect(cleanup).toHaveBeenCalledOnce();
    expect(auxCloses()).toBe(1);
  });

  it('a sign-out while the stored token is still being checked is not undone by the answer', async () => {
    modules.tokens.setToken(await gateway.fake.issueToken(48 * 3600));
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/auth/isAuth',
      hold: true,
    });
    const { AuthProvider, useAuth } = modules.Auth;
    const Probe = () => {
      auth = useAuth();
      return null;
    };
    await act(async () => root.render(createElement(AuthProvider, null, createElement(Probe))));
    await until(
      async () => (await gateway.fake.requests((r) => r.path.includes('isAuth'))).length === 1,
    );
    await act(async () => modules.tokens.emitAuthEvent('unauthorized'));
    await gateway.fake.control('POST', '/__test/fault/release');
    await until(() => !auth.isChecking, 10_000);
    expect(auth.isAuthenticated).toBe(false);
    expect(storedToken()).toBeNull();
  });

  it("a refused check clears only the token it carried, never one another window's sign-in stored meanwhile", async () => {
    await mount();
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/auth/isAuth',
      hold: true,
    });
    const checked = auth.refreshAuth();
    await until(
      async () => (await gateway.fake.requests((r) => r.path.includes('isAuth'))).length === 1,
    );
    const signedInElsewhere = await gateway.fake.issueToken(48 * 3600);
    modules.tokens.setToken(signedInElsewhere);
    await gateway.fake.control('POST', '/__test/fault/release');
    await act(async () => checked);
    expect(storedToken()).toEqual(signedInElsewhere);
  });

  it('a refresh token the gateway refuses for good ends the sign-in', async () => {
    await signedIn();
    await act(async () => modules.tokens.emitAuthEvent('logout'));
    expect(auth.isAuthenticated).toBe(false);
  });
});

describe('signing in', () => {
  it("wrong password: the gateway's message, no token; right password: token and user", async () => {
    await mount();
    let ok = true;
    await act(async () => {
      ok = await auth.login('demo', 'wrong');
    });
    expect(ok).toBe(false);
    expect(auth.error).toContain('用户名或密码错误');
    expect(storedToken()).toBeNull();

    await act(async () => {
      ok = await auth.login('demo', 'demo-pass');
    });
    expect(ok).toBe(true);
    expect(auth.error).toBeNull();
    expect(auth.user).toMatchObject({ id: 'u1' });
    expect(storedToken()?.accessToken).toBeTruthy();
  });

  it('network failures leave no text', async () => {
    await mount();
    modules.connection.setGatewayUrl('http://127.0.0.1:9');
    await act(async () => {
      await auth.login('demo', 'demo-pass');
    });
    expect(auth.error).toBeNull();
  });
});
