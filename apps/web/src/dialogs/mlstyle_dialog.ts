// The multiline-style dialog (MLSTYLE): the drawing's multiline styles with the current one
// marked; a chosen style's name, description and element lines can be saved (a new name makes a
// new style), made current or removed. Each element line is "offset [colour [linetype]]".
import type { CadBridge } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import { el } from '../widgets/dom';
import { ModalFrame } from '../widgets/modal';

export type MlstyleBridge = Pick<CadBridge, 'mlstyleList' | 'mlstyleSet' | 'mlstyleRemove' | 'mlstyleSetCurrent'>;

export interface MlstyleElement {
  offset: number;
  color: number | string;
  linetype: string;
}

interface ListedStyle {
  name: string;
  description: string;
  elements: MlstyleElement[];
  flags: number;
}

function listed(raw: unknown): ListedStyle | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.name !== 'string') return null;
  const elements = Array.isArray(r.elements) ? r.elements : [];
  return {
    name: r.name,
    description: typeof r.description === 'string' ? r.description : '',
    flags: typeof r.flags === 'number' ? r.flags : 0,
    elements: elements.map((e) => {
      const x = (e ?? {}) as Record<string, unknown>;
      return {
        offset: Number(x.offset) || 0,
        color: typeof x.color === 'number' || typeof x.color === 'string' ? x.color : 'ByLayer',
        linetype: typeof x.linetype === 'string' && x.linetype !== '' ? x.linetype : 'ByLayer',
      };
    }),
  };
}

/** The element lines as the dialog shows them: one "offset colour linetype" per line. */
export function formatElements(elements: MlstyleElement[]): string {
  return elements.map((e) => `${e.offset} ${e.color} ${e.linetype}`).join('\n');
}

/**
 * The element lines read back: an offset (a finite number), then optionally a colour (ByLayer,
 * ByBlock, an index 1..255 or #RRGGBB) and a linetype name. Empty lines are skipped; at least one
 * element is needed. Answers the elements or the line that is wrong.
 */
export function parseElements(text: string): { elements: MlstyleElement[] } | { error: string; line: number } {
  const elements: MlstyleElement[] = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const words = lines[i]!.trim().split(/[\s,]+/).filter((w) => w !== '');
    if (words.length === 0) continue;
    const offset = Number(words[0]);
    if (!Number.isFinite(offset)) return { error: '偏移不是数值', line: i + 1 };
    let color: number | string = 'ByLayer';
    if (words[1] !== undefined) {
      const word = words[1];
      if (/^\d+$/.test(word) && Number(word) >= 1 && Number(word) <= 255) color = Number(word);
      else if (/^#[0-9a-f]{6}$/i.test(word)) color = word.toUpperCase();
      else if (/^by(layer|block)$/i.test(word)) color = word.toLowerCase() === 'bylayer' ? 'ByLayer' : 'ByBlock';
      else return { error: '颜色无效', line: i + 1 };
    }
    elements.push({ offset, color, linetype: words[2] ?? 'ByLayer' });
  }
  if (elements.length === 0) return { error: '至少需要一个元素', line: 0 };
  return { elements };
}

export class MlstyleDialog {
  private readonly frame: ModalFrame;
  private readonly list: HTMLSelectElement;
  private readonly name: HTMLInputElement;
  private readonly description: HTMLInputElement;
  private readonly elements: HTMLTextAreaElement;
  private readonly status: HTMLElement;
  private styles: ListedStyle[] = [];
  private current = 'Standard';

  constructor(private readonly bridge: MlstyleBridge, private readonly apply: () => void) {
    this.frame = new ModalFrame('多线样式', 'mlstyle-dialog');
    this.list = el('select', 'property-input');
    this.list.dataset.testid = 'mlstyle-dialog-list';
    this.list.size = 5;
    this.list.addEventListener('change', () => this.choose(this.list.value));
    this.name = this.input('mlstyle-dialog-name');
    this.description = this.input('mlstyle-dialog-description');
    this.elements = el('textarea', 'property-input');
    this.elements.rows = 4;
    this.elements.dataset.testid = 'mlstyle-dialog-elements';
    this.status = el('div', 'dialog-status');
    this.status.dataset.testid = 'mlstyle-dialog-status';
    const row = (label: string, field: HTMLElement) => {
      const r = el('label', 'property-row');
      r.append(el('span', 'property-label', t(label)), field);
      return r;
    };
    this.frame.body.append(
      row('样式', this.list), row('名称', this.name), row('说明', this.description),
      row('元素（偏移 颜色 线型）', this.elements), this.status,
    );
    this.frame.setButtons([
      { label: '保存', testid: 'mlstyle-dialog-save', primary: true, action: () => this.save() },
      { label: '置为当前', testid: 'mlstyle-dialog-current', action: () => this.makeCurrent() },
      { label: '删除', testid: 'mlstyle-dialog-remove', action: () => this.remove() },
      { label: '关闭', testid: 'mlstyle-dialog-done', action: () => undefined },
    ]);
  }

  show(): void {
    this.status.textContent = '';
    this.refresh(null);
    this.frame.open();
  }

  isOpen(): boolean {
    return this.frame.isOpen();
  }

  dispose(): void {
    this.frame.dispose();
  }

  private input(testid: string): HTMLInputElement {
    const input = el('input', 'property-input');
    input.type = 'text';
    input.dataset.testid = testid;
    return input;
  }

  /** Reads the styles again and shows `chosen` (else the current style). */
  private refresh(chosen: string | null): void {
    const answer = this.bridge.mlstyleList();
    this.styles = answer.styles.map(listed).filter((s): s is ListedStyle => s !== null);
    this.current = answer.current;
    this.list.replaceChildren(...this.styles.map((s) => new Option(
      s.name === this.current ? `${s.name} ${t('(当前)')}` : s.name, s.name)));
    this.choose(chosen ?? this.current);
  }

  private choose(name: string): void {
    const style = this.styles.find((s) => s.name === name) ?? this.styles[0];
    if (!style) return;
    this.list.value = style.name;
    this.name.value = style.name;
    this.description.value = style.description;
    this.elements.value = formatElements(style.elements);
  }

  private say(text: string): false {
    this.status.textContent = text;
    return false;
  }

  private save(): false {
    const name = this.name.value.trim();
    if (name === '') return this.say(t('名称不能为空'));
    const parsed = parseElements(this.elements.value);
    if ('error' in parsed) return this.say(parsed.line > 0 ? t`第 ${parsed.line} 行: ${t(parsed.error)}` : t(parsed.error));
    const flags = this.styles.find((s) => s.name === name)?.flags ?? 0;
    const reply = this.bridge.mlstyleSet(name, this.description.value, parsed.elements, flags);
    if (reply.status !== 'ok') return this.say(String(reply.message ?? t('保存失败')));
    this.refresh(name);
    this.apply();
    return this.say(t`已保存多线样式 ${name}`);
  }

  private makeCurrent(): false {
    const name = this.list.value;
    const reply = this.bridge.mlstyleSetCurrent(name);
    if (reply.status !== 'ok') return this.say(String(reply.message ?? ''));
    this.refresh(name);
    return this.say(t`当前多线样式: ${name}`);
  }

  private remove(): false {
    const name = this.list.value;
    const reply = this.bridge.mlstyleRemove(name);
    if (reply.status !== 'ok') return this.say(String(reply.message ?? ''));
    this.refresh(null);
    this.apply();
    return this.say(t`已删除多线样式 ${name}`);
  }
}
