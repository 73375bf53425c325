// Whether this window is signed in to the gateway; signing in and out; and the reaction to a
// token the gateway refuses for good.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { createLogger } from '../logging';
import { invokeCommand, isDesktop } from '../platform';
import {
  authService,
  clearToken,
  getToken,
  isNetworkError,
  isStoredToken,
  onAuthEvent,
  pushGameConfig,
  resetRelaySession,
  setToken,
  tokenManager,
} from '../gateway';
import { runSignOutCleanups } from './signOut';

const log = createLogger('Auth');

export const LOGIN_FALLBACK_ERROR = '登录失败，请检查用户名和密码';

/** The user record as the gateway answers it; screens read `nickname` and `account`. */
export interface AuthUser {
  id?: string;
  nickname?: string;
  account?: string;
  [field: string]: unknown;
}

export interface AuthContextValue {
  user: AuthUser | null;
  isAuthenticated: boolean;
  /** From page load until the first check ends, and while a sign-in runs. */
  isLoading: boolean;
  /** Only the first check of the stored token (the window shows "Loading..." meanwhile). */
  isChecking: boolean;
  error: string | null;
  login: (userName: string, password: string) => Promise<boolean>;
  logout: () => Promise<void>;
  clearError: () => void;
  refreshAuth: () => Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as Error).message === 'string') {
    return (error as Error).message;
  }
  return '';
}

const refusesToken = (error: unknown) => /401|403/.test(messageOf(error));

/** The text a failed sign-in shows: its own message, nothing for network trouble. */
export function loginErrorText(error: unknown): string | null {
  const message = messageOf(error);
  if (isNetworkError(error) || /^(typeerror|abort|network)/i.test(message)) return null;
  return message || LOGIN_FALLBACK_ERROR;
}

function asUser(value: unknown): AuthUser | null {
  return value && typeof value === 'object' ? (value as AuthUser) : null;
}

function closeAuxWindows(): void {
  if (!isDesktop) return;
  invokeCommand('close_aux_windows').catch((error) => log.error('关闭辅助窗口失败:', error));
}

// A check refused for the token it carried clears only that token: another window's sign-in can
// have stored a new one while the check was on its way.
function forgetRefusedToken(refused: string | undefined): void {
  if (isStoredToken(refused)) clearToken();
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<AuthUser | null>(null);
  // Without a stored token there is nothing to check: the first render is already the screen.
  const [isChecking, setChecking] = useState(() => Boolean(getToken()?.accessToken));
  const [signingIn, setSigningIn] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  // Counts sign-outs: a token check that started before one must not sign the user back in.
  const signOuts = useRef(0);

  // Everything this window knows about the signed-in user goes, whatever the gateway said.
  const clearLocalState = useCallback(() => {
    signOuts.current += 1;
    tokenManager.cancelScheduledRefresh();
    clearToken();
    resetRelaySession();
    runSignOutCleanups();
    setUser(null);
    setError(null);
  }, []);

  useEffect(() => {
    live.current = true;
    const record = getToken();
    if (!record?.accessToken) {
      setChecking(false);
      return;
    }
    const started = signOuts.current;
    authService
      .isAuth()
      .then((answer) => {
        if (!live.current || signOuts.current !== started) return;
        const found = answer?.authenticated ? asUser(answer.user) : null;
        if (found) {
          setUser(found);
          tokenManager.scheduleRefresh();
        } else {
          forgetRefusedToken(record.accessToken);
        }
      })
      .catch((failure) => {
        if (refusesToken(failure)) forgetRefusedToken(record.accessToken);
        else log.error('Auth check failed:', failure);
      })
      .finally(() => {
        if (live.current) setChecking(false);
      });
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(
    () =>
      onAuthEvent((type) => {
        // "logout": the token manager dropped a token that can no longer be refreshed, which
        // ends the sign-in just as a refusal does.
        if (type === 'unauthorized') {
          log.warn('[Auth] Received unauthorized event, clearing credentials');
        } else {
          log.warn('[Auth] Stored token could not be refreshed, clearing credentials');
        }
        closeAuxWindows();
        clearLocalState();
      }),
    [clearLocalState],
  );

  const login = useCallback(async (userName: string, password: string): Promise<boolean> => {
    setSigningIn(true);
    setError(null);
    log.info('Attempting login for:', userName);
    try {
      const answer = (await authService.login(userName, password)) as
        | {
            success?: boolean;
            data?: { accessToken?: string; refreshToken?: string; user?: unknown };
            error?: string;
          }
        | undefined;
      if (!answer || answer.success === false || !answer.data) {
        throw new Error(answer?.error || '');
      }
      log.info('Login success');
      const { accessToken, refreshToken, user: found } = answer.data;
      if (accessToken) setToken({ accessToken, refreshToken });
      setUser(asUser(found) ?? {});
      tokenManager.scheduleRefresh();
      pushGameConfig();
      return true;
    } catch (failure) {
      setError(loginErrorText(failure));
      log.error('Login failed:', failure);
      return false;
    } finally {
      setSigningIn(false);
      log.info('Login completed');
    }
  }, []);

  const logout = useCallback(async () => {
    try {
      await authService.logout();
    } catch (failure) {
      log.error('Logout request failed:', failure);
    }
    clearLocalState();
    closeAuxWindows();
    log.info('User logged out');
  }, [clearLocalState]);

  const refreshAuth = useCallback(async () => {
    const sent = getToken()?.accessToken;
    try {
      const answer = await authService.isAuth();
      setUser(answer?.authenticated ? asUser(answer.user) : null);
    } catch (failure) {
      if (refusesToken(failure)) {
        forgetRefusedToken(sent);
        setUser(null);
      } else {
        log.error('Auth refresh failed:', failure);
      }
    }
  }, []);

  const clearError = useCallback(() => setError(null), []);

  const value = useMemo<AuthContextValue>(
    () => ({
      user,
      isAuthenticated: user !== null,
      isLoading: isChecking || signingIn,
      isChecking,
      error,
      login,
      logout,
      clearError,
      refreshAuth,
    }),
    [user, isChecking, signingIn, error, login, logout, clearError, refreshAuth],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within an AuthProvider');
  return value;
}
