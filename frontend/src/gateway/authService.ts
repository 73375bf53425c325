// The login facade: direct logins go to the gateway, relay logins through the relay client.
import { authApi } from './catalogue';
import { isRelayMode } from './connection';
import { relayLoginFlow, resetRelaySession } from './relay';

export const authService = {
  login(username: string, password: string) {
    if (!isRelayMode()) return authApi.login({ username, password });
    return relayLoginFlow(username, password);
  },
  async logout(): Promise<void> {
    try {
      await authApi.logout();
    } finally {
      resetRelaySession();
    }
  },
  isAuth: authApi.isAuth,
  getPublishToken: authApi.getPublishToken,
};
