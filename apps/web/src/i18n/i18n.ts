// Interface language: every text is written in Chinese and looked up in the English dictionary
// when the page runs under the "en" locale. The locale is chosen once when the page loads.
import { english } from './dictionary';
import { kernelEnglish } from './dictionary_kernel';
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

/** A kernel text with value slots: the Chinese pattern and the English text to fill. */
interface SlotEntry {
  pattern: RegExp;
  english: string[];
}

const SLOT = /\{[^{}]*\}/g;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

let slotEntries: SlotEntry[] | null = null;

/** The kernel's texts with value slots, longest first so that the most specific wins. */
function slotted(): SlotEntry[] {
  if (slotEntries) return slotEntries;
  slotEntries = [...kernelEnglish]
    .filter(([zh]) => /\{[^{}]*\}/.test(zh))
    .sort((a, b) => b[0].length - a[0].length)
    .map(([zh, en]) => ({
      pattern: new RegExp(`^${zh.split(SLOT).map(escapeRegExp).join('([\\s\\S]*?)')}$`),
      english: en.split(SLOT),
    }));
  return slotEntries;
}

// The same kernel texts come back step after step: their English forms are remembered (a few hundred
// at most) rather than matched against every slotted text each time.
const slotCache = new Map<string, string | null>();

/** A text filled from a slotted kernel text: values with Chinese in them are looked up too. */
function fromSlots(text: string): string | undefined {
  const cached = slotCache.get(text);
  if (cached !== undefined) return cached ?? undefined;
  const found = matchSlots(text);
  if (slotCache.size >= 500) slotCache.clear();
  slotCache.set(text, found ?? null);
  return found;
}

function matchSlots(text: string): string | undefined {
  for (const entry of slotted()) {
    const m = entry.pattern.exec(text);
    if (!m) continue;
    let out = entry.english[0] ?? '';
    for (let i = 1; i < entry.english.length; i++) {
      const value = m[i] ?? '';
      out += (/[\u3400-\u9fff]/.test(value) ? tKernel(value) : value) + entry.english[i];
    }
    return out;
  }
  return undefined;
}

function known(text: string): string | undefined {
  return english.get(text) ?? panelEnglish.get(text) ?? kernelEnglish.get(text);
}

/** One option "标签(KEY)" with its label looked up; the key the user types stays. */
function kernelOption(option: string): string {
  const m = /^(.*?)\(([^()]*)\)$/.exec(option.trim());
  if (!m) return lookup(option);
  return `${lookup(m[1]!)}(${m[2]})`;
}

/**
 * A text the kernel sent (prompt, option or message) as shown under the current locale. The
 * kernel speaks Chinese; under "en" the whole text is looked up, else its parts: the body of a
 * prompt, each option in its brackets, and the words after a command name ("JOIN: ...").
 * Values and unknown parts are shown as they came.
 */
export function tKernel(text: string): string {
  if (current !== 'en' || text === '') return text;
  const whole = known(text) ?? fromSlots(text);
  if (whole !== undefined) return whole;
  const prompt = /^(.*?)\s*\[([^\]]*)\](.*)$/.exec(text);
  if (prompt) {
    const [, body, options, tail] = prompt;
    return `${tKernel(body!)} [${options!.split('/').map(kernelOption).join('/')}]${tail}`;
  }
  if (/\(([^()]*)\)$/.test(text)) return kernelOption(text);
  const colon = /^([^:：]*?)([:：]\s*)(.*)$/.exec(text);
  if (colon && colon[3] !== '') {
    const [, head, sep, rest] = colon;
    const headKnown = known(head!) ?? (/^[-A-Z0-9_ ]+$/.test(head!) ? head : undefined);
    if (headKnown !== undefined) return `${headKnown}${sep}${tKernel(rest!)}`;
  }
  const trimmed = text.trimEnd();
  if (trimmed !== text) {
    const inner = known(trimmed);
    if (inner !== undefined) return inner + text.slice(trimmed.length);
  }
  return text;
}

/**
 * A text of a kernel reply. One with a catalogue id is already in the interface language (the
 * kernel was told it); one without is looked up as any other kernel text.
 */
export function kernelText(text: string, id?: unknown): string {
  return typeof id === 'string' && id !== '' ? text : tKernel(text);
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
