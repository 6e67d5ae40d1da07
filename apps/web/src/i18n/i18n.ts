// Interface language: every text of the page is written in Chinese and looked up in the English
// dictionary when the page runs under the "en" locale. The locale is chosen once when the page
// loads; the kernel is told it and words its own prompts and messages in it, so its texts are
// shown as they come.
import { english } from './dictionary';
import { panelEnglish } from './dictionary_panels';

export type Locale = 'zh-CN' | 'en';

const storageKey = 'vexlora.locale';

function readStoredLocale(): Locale | null {
  try {
    const stored = globalThis.localStorage?.getItem(storageKey);
    if (stored === 'en' || stored === 'zh-CN') return stored;
  } catch {
    // Storage can be switched off; the URL and the default still decide.
  }
  return null;
}

function readUrlLocale(): Locale | null {
  try {
    const lang = new URL(globalThis.location?.href ?? '').searchParams.get('lang');
    if (lang === 'en') return 'en';
    if (lang === 'zh-CN' || lang === 'zh') return 'zh-CN';
  } catch {
    // Not in a browser (unit tests): no URL switch.
  }
  return null;
}

let current: Locale = readStoredLocale() ?? readUrlLocale() ?? 'zh-CN';

export function getLocale(): Locale {
  return current;
}

/** For tests: switches the lookup without storing or reloading. */
export function useLocaleForTests(locale: Locale): void {
  current = locale;
}

function lookup(text: string): string {
  if (current !== 'en' || text === '') return text;
  return english.get(text) ?? panelEnglish.get(text) ?? text;
}

/**
 * The shown form of an interface text. As a tagged template each fixed piece is looked up on its
 * own and the values are inserted unchanged, so names from drawings are never translated.
 */
export function t(text: string): string;
export function t(strings: TemplateStringsArray, ...values: unknown[]): string;
export function t(text: string | TemplateStringsArray, ...values: unknown[]): string {
  if (typeof text === 'string') return lookup(text);
  let out = lookup(text[0] ?? '');
  for (let i = 0; i < values.length; i++) out += String(values[i]) + lookup(text[i + 1] ?? '');
  return out;
}

export function applyDocumentLocale(): void {
  if (typeof document !== 'undefined') document.documentElement.lang = current;
}

interface ShellApi {
  core?: { invoke?: (cmd: string, args?: unknown) => Promise<unknown> };
}

export function setLocale(locale: Locale): void {
  try {
    globalThis.localStorage?.setItem(storageKey, locale);
  } catch {
    // A page without storage still switches for this load.
  }
  current = locale;
  applyDocumentLocale();
  const shell = (globalThis as { __SHELL__?: ShellApi }).__SHELL__;
  const invoke = shell?.core?.invoke;
  if (typeof invoke === 'function') {
    invoke('set_app_locale', { locale }).catch(() => undefined);
  }
  globalThis.location?.reload();
}
