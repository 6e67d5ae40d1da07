// The attribute dialog: a definition page (tag, prompt, default value, added to a list) and an
// edit page (one value field per attribute of a block reference). It only collects what the
// user typed; the controller decides what the values do.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface AttributeDefinitionRow {
  tag: string;
  prompt: string;
  defaultValue: string;
}

export interface AttributeValueRow {
  tag: string;
  value: string;
}

export class AttributeDialog {
  readonly root: HTMLElement;
  private readonly title: HTMLElement;
  private readonly page: HTMLElement;
  private readonly error: HTMLElement;
  private definitions: AttributeDefinitionRow[] = [];
  private rows: AttributeValueRow[] = [];
  private mode: 'define' | 'edit' = 'define';
  private closeHandler: (() => void) | null = null;
  private saveHandler: ((rows: AttributeValueRow[]) => void) | null = null;
  private defineHandler: ((defs: AttributeDefinitionRow[]) => void) | null = null;

  constructor() {
    this.root = el('div', 'attribute-dialog');
    this.root.dataset.testid = 'attribute-dialog';
    this.root.setAttribute('role', 'dialog');
    this.title = el('div', 'dialog-title');
    this.page = el('div', 'dialog-body');
    this.error = el('div', 'dialog-error');
    const buttons = el('div', 'dialog-buttons');
    const ok = el('button', 'dialog-button', t('确定'));
    ok.type = 'button';
    ok.dataset.action = 'ok';
    ok.addEventListener('click', () => this.confirm());
    const cancel = el('button', 'dialog-button', t('取消'));
    cancel.type = 'button';
    cancel.dataset.action = 'cancel';
    cancel.addEventListener('click', () => this.close());
    buttons.append(ok, cancel);
    this.root.append(this.title, this.page, this.error, buttons);
    this.root.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Escape') this.close();
    });
  }

  get open(): boolean {
    return this.root.isConnected;
  }

  onClose(callback: () => void): void {
    this.closeHandler = callback;
  }

  onSave(callback: (rows: AttributeValueRow[]) => void): void {
    this.saveHandler = callback;
  }

  /** Called with the definitions when the definition page is confirmed. */
  onDefine(callback: (defs: AttributeDefinitionRow[]) => void): void {
    this.defineHandler = callback;
  }

  getDefinitions(): AttributeDefinitionRow[] {
    return this.definitions.map((d) => ({ ...d }));
  }

  showDefine(): void {
    this.mode = 'define';
    this.definitions = [];
    this.title.textContent = t('属性定义');
    this.page.replaceChildren();
    const field = (label: string, action: string) => {
      const input = el('input', 'dialog-input');
      input.dataset.field = action;
      const row = el('label', 'dialog-field');
      row.append(el('span', undefined, t(label)), input);
      this.page.append(row);
      return input;
    };
    const tag = field('标记', 'tag');
    const prompt = field('提示', 'prompt');
    const value = field('默认值', 'default');
    const list = el('ul', 'attribute-list');
    const add = el('button', 'dialog-button', t('添加'));
    add.type = 'button';
    add.dataset.action = 'add';
    add.addEventListener('click', () => {
      if (!this.take(tag, prompt, value)) return;
      this.listDefinitions(list);
      tag.focus();
    });
    this.page.append(add, list);
    this.show();
    tag.focus();
  }

  showEdit(rows: AttributeValueRow[]): void {
    this.mode = 'edit';
    this.rows = rows.map((r) => ({ ...r }));
    this.title.textContent = t('编辑属性');
    this.page.replaceChildren();
    if (this.rows.length === 0) this.page.append(el('div', 'dialog-note', t('所选块参照没有属性')));
    this.rows.forEach((r, i) => {
      const input = el('input', 'dialog-input');
      input.value = r.value;
      input.dataset.tag = r.tag;
      input.addEventListener('input', () => {
        this.rows[i]!.value = input.value;
      });
      const row = el('label', 'dialog-field');
      row.append(el('span', undefined, r.tag), input);
      this.page.append(row);
    });
    this.show();
  }

  close(): void {
    if (!this.open) return;
    this.root.remove();
    this.closeHandler?.();
  }

  private show(): void {
    this.error.textContent = '';
    if (!this.open) document.body.append(this.root);
  }

  /** Adds the typed definition; a missing or spaced tag or a tag already listed is refused. */
  private take(tag: HTMLInputElement, prompt: HTMLInputElement, value: HTMLInputElement): boolean {
    const name = tag.value.trim().toUpperCase();
    if (!name && this.definitions.length > 0 && !prompt.value && !value.value) return true;
    if (!name) return this.refuse('标签不能为空');
    if (/\s/.test(name)) return this.refuse('标签不能包含空格');
    if (this.definitions.some((d) => d.tag === name)) return this.refuse(`标签已存在: ${name}`);
    this.definitions.push({ tag: name, prompt: prompt.value.trim(), defaultValue: value.value.trim() });
    tag.value = prompt.value = value.value = '';
    this.error.textContent = '';
    return true;
  }

  private refuse(text: string): boolean {
    this.error.textContent = t(text);
    return false;
  }

  private listDefinitions(list: HTMLElement): void {
    list.replaceChildren(...this.definitions.map((d) => el('li', undefined, `${d.tag} — ${d.prompt} <${d.defaultValue}>`)));
  }

  private confirm(): void {
    if (this.mode === 'edit') {
      const rows = this.rows.map((r) => ({ ...r }));
      this.root.remove();
      this.saveHandler?.(rows);
      this.closeHandler?.();
      return;
    }
    const [tag, prompt, value] = [...this.page.querySelectorAll<HTMLInputElement>('input.dialog-input')];
    if (tag && prompt && value && (tag.value.trim() || this.definitions.length === 0)) {
      if (!this.take(tag, prompt, value)) return;
    }
    const defs = this.getDefinitions();
    this.root.remove();
    this.defineHandler?.(defs);
    this.closeHandler?.();
  }
}
