// @vitest-environment jsdom
// The account service: requests go only to the configured address with the bearer token, the
// stored sign-in follows the service's answers, and the token never reaches the console.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  AUTH_STORAGE_KEY, authApiBase, fetchMe, getCurrentUser, OAUTH_TOKEN_KEY, restoreSignIn, setSession, signIn,
} from '../../src/auth/account';

const TOKEN = 'tok-secret-123';

function service(status: number, body: unknown) {
  const calls: { url: string; init: { method: string; headers: Record<string, string>; body?: string } }[] = [];
  const fn = vi.fn(async (url: string, init: { method: string; headers: Record<string, string>; body?: string }) => {
    calls.push({ url, init });
    return { status, ok: status >= 200 && status < 300, json: async () => body };
  });
  return { fn, calls };
}

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  setSession(null, null);
  vi.restoreAllMocks();
});

describe('account service', () => {
  it('takes its address from the setting, refusing anything but http(s)', () => {
    expect(authApiBase()).toBe('');
    for (const [setting, base] of [
      ['https://accounts.example.test/', 'https://accounts.example.test'],
      ['http://127.0.0.1:8787/api-root//', 'http://127.0.0.1:8787/api-root'],
      ['javascript:alert(1)', ''],
      ['not a url', ''],
    ]) {
      localStorage.setItem('vexlora.auth.base', setting!);
      expect(authApiBase()).toBe(base);
    }
  });

  it('asks the configured service who the token belongs to and stores the sign-in', async () => {
    localStorage.setItem('vexlora.auth.base', 'http://127.0.0.1:8787');
    const { fn, calls } = service(200, { user: { email: 'a@b.test' } });
    expect(await fetchMe(TOKEN, fn)).toEqual({ email: 'a@b.test' });
    expect(calls).toEqual([{ url: 'http://127.0.0.1:8787/api/auth/me', init: { method: 'GET', headers: { Authorization: `Bearer ${TOKEN}` } } }]);
    expect(JSON.parse(localStorage.getItem(AUTH_STORAGE_KEY)!)).toEqual({ token: TOKEN, user: { email: 'a@b.test' } });
    expect(getCurrentUser()?.email).toBe('a@b.test');
  });

  it('removes a stored sign-in the service refuses, keeps it when the service fails otherwise', async () => {
    const seen: unknown[] = [];
    window.addEventListener('morvanta:auth-changed', (e) => seen.push((e as CustomEvent).detail));
    localStorage.setItem(AUTH_STORAGE_KEY, JSON.stringify({ token: TOKEN, user: { email: 'a@b.test' } }));
    await restoreSignIn(service(503, {}).fn);
    expect(getCurrentUser()?.email).toBe('a@b.test');
    await restoreSignIn(service(401, {}).fn);
    expect(localStorage.getItem(AUTH_STORAGE_KEY)).toBeNull();
    expect(getCurrentUser()).toBeNull();
    expect(seen).toEqual([{ email: 'a@b.test' }, null]);
  });

  it('uses a landing token once, and asks nothing when there is no sign-in', async () => {
    const none = service(200, {});
    await restoreSignIn(none.fn);
    expect(none.calls).toHaveLength(0);
    sessionStorage.setItem(OAUTH_TOKEN_KEY, TOKEN);
    const bad = service(401, {});
    await restoreSignIn(bad.fn);
    expect(sessionStorage.getItem(OAUTH_TOKEN_KEY)).toBeNull();
    expect(bad.calls).toHaveLength(1);
  });

  it('never writes the token or the password to the console', async () => {
    const spies = (['log', 'info', 'warn', 'error', 'debug'] as const).map((m) => vi.spyOn(console, m));
    await signIn('a@b.test', 'pw-secret', service(403, { message: 'denied' }).fn);
    expect(await signIn('a@b.test', 'pw-secret', service(200, { token: TOKEN, user: { email: 'a@b.test' } }).fn)).toBeNull();
    await fetchMe(TOKEN, vi.fn(async () => { throw new Error('offline'); }));
    await restoreSignIn(service(500, {}).fn);
    const printed = JSON.stringify(spies.flatMap((s) => s.mock.calls));
    expect(printed).not.toContain(TOKEN);
    expect(printed).not.toContain('pw-secret');
  });
});
