// The account service: the signed-in user, the stored sign-in and the calls to the account
// service. Its address is a setting (same origin by default) and requests go only there. The
// token is kept while the user is signed in and removed as soon as the service refuses it; it is
// never written to the console or into an error text.

export interface AccountUser {
  email: string;
  [key: string]: unknown;
}

export const AUTH_STORAGE_KEY = 'morvanta.auth';
export const OAUTH_TOKEN_KEY = 'morvanta.oauthToken';
/** The setting that names the account service; empty means the page's own origin. */
export const AUTH_BASE_KEY = 'vexlora.auth.base';
export const AUTH_CHANGED = 'morvanta:auth-changed';

export let currentUser: AccountUser | null = null;

export function setCurrentUser(user: AccountUser | null): void {
  currentUser = user;
}

export function getCurrentUser(): AccountUser | null {
  return currentUser;
}

/** The account service's base address: the stored setting when it is an http(s) address, else "". */
export function authApiBase(storage: Pick<Storage, 'getItem'> | null = safeLocalStorage()): string {
  let value = '';
  try {
    value = storage?.getItem(AUTH_BASE_KEY)?.trim() ?? '';
  } catch {
    return '';
  }
  if (!value) return '';
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.origin + url.pathname.replace(/\/+$/, '') : '';
  } catch {
    return '';
  }
}

function safeLocalStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function emitAuthChanged(): void {
  globalThis.dispatchEvent?.(new CustomEvent(AUTH_CHANGED, { detail: currentUser }));
}

function isUser(value: unknown): value is AccountUser {
  return !!value && typeof value === 'object' && typeof (value as AccountUser).email === 'string';
}

/** Stores the sign-in when both are given, else removes it; then sets the user and tells the page. */
export function setSession(token: string | null, user: AccountUser | null): void {
  const storage = safeLocalStorage();
  try {
    if (token && user) storage?.setItem(AUTH_STORAGE_KEY, JSON.stringify({ token, user }));
    else storage?.removeItem(AUTH_STORAGE_KEY);
  } catch {
    // A page without storage keeps the sign-in for this load only.
  }
  currentUser = token && user ? user : null;
  emitAuthChanged();
}

type Fetch = (url: string, init: { method: string; headers: Record<string, string>; body?: string }) => Promise<{
  status: number;
  ok: boolean;
  json(): Promise<unknown>;
}>;

function fetcher(): Fetch {
  return globalThis.fetch.bind(globalThis) as unknown as Fetch;
}

/** The user the token belongs to (the sign-in is then stored), or null. */
export async function fetchMe(token: string, fetchFn: Fetch = fetcher()): Promise<AccountUser | null> {
  try {
    const answer = await fetchFn(`${authApiBase()}/api/auth/me`, {
      method: 'GET', headers: { Authorization: `Bearer ${token}` },
    });
    if (!answer.ok) return null;
    const body = (await answer.json()) as { user?: unknown };
    const user = isUser(body?.user) ? body.user : isUser(body) ? body : null;
    if (user) setSession(token, user);
    return user;
  } catch {
    return null;
  }
}

/** Signs in with e-mail and password; answers null on success, else the reason to show. */
export async function signIn(email: string, password: string, fetchFn: Fetch = fetcher()): Promise<string | null> {
  try {
    const answer = await fetchFn(`${authApiBase()}/api/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password }),
    });
    const body = (await answer.json().catch(() => ({}))) as { token?: unknown; user?: unknown; message?: unknown };
    if (!answer.ok || typeof body.token !== 'string' || !isUser(body.user)) {
      return typeof body.message === 'string' && body.message ? body.message : `HTTP ${answer.status}`;
    }
    setSession(body.token, body.user);
    return null;
  } catch {
    return 'network';
  }
}

export function signOut(): void {
  setSession(null, null);
}

/**
 * The start's sign-in restore: a token left by the sign-in landing page is used once; else the
 * stored sign-in is checked with the service (401 removes it; another failure keeps the stored
 * user until the service can be asked again).
 */
export async function restoreSignIn(fetchFn: Fetch = fetcher()): Promise<void> {
  let landing: string | null = null;
  try {
    landing = globalThis.sessionStorage?.getItem(OAUTH_TOKEN_KEY) ?? null;
    globalThis.sessionStorage?.removeItem(OAUTH_TOKEN_KEY);
  } catch {
    landing = null;
  }
  if (landing && (await fetchMe(landing, fetchFn))) return;
  let stored: { token?: unknown; user?: unknown } | null = null;
  try {
    const text = safeLocalStorage()?.getItem(AUTH_STORAGE_KEY);
    if (!text) return;
    stored = JSON.parse(text) as { token?: unknown; user?: unknown };
  } catch {
    return;
  }
  if (!stored || typeof stored.token !== 'string') return;
  try {
    const answer = await fetchFn(`${authApiBase()}/api/auth/me`, {
      method: 'GET', headers: { Authorization: `Bearer ${stored.token}` },
    });
    if (answer.status === 401) {
      setSession(null, null);
      return;
    }
    if (answer.ok) {
      const body = (await answer.json()) as { user?: unknown };
      currentUser = isUser(body?.user) ? body.user : isUser(stored.user) ? stored.user : null;
    } else {
      currentUser = isUser(stored.user) ? stored.user : null;
    }
    emitAuthChanged();
  } catch {
    // Offline: nothing changes.
  }
}
