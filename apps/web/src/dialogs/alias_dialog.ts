// The command-alias dialog (CUI, ALIASEDIT): every alias the kernel knows, the user's own ones
// removable, and a form to add one. The user's aliases are kept in this browser under
// `ALIAS_STORAGE_KEY` and given back to the kernel at start; the command line resolves through
// the kernel, so an added alias works at once.
import type { CadBridge } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import { el } from '../widgets/dom';
import { ModalFrame } from '../widgets/modal';

export const ALIAS_STORAGE_KEY = 'vexlora.cui.aliases.v1';

export interface AliasEntry {
  alias: string;
  command: string;
}

export type AliasBridge = Pick<CadBridge, 'aliasList' | 'aliasAdd' | 'aliasRemove'>;

/** The user's aliases as stored; anything unreadable counts as none. */
export function readStoredAliases(storage: Pick<Storage, 'getItem'> = localStorage): AliasEntry[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(ALIAS_STORAGE_KEY) ?? '[]');
    if (!Array.isArray(value)) return [];
    return value.filter((e): e is AliasEntry =>
      !!e && typeof e === 'object' && typeof (e as AliasEntry).alias === 'string' && typeof (e as AliasEntry).command === 'string');
  } catch {
    return [];
  }
}

function writeStoredAliases(entries: AliasEntry[]): void {
  try {
    localStorage.setItem(ALIAS_STORAGE_KEY, JSON.stringify(entries));
  } catch {
    // Without storage the alias still works until the page is left.
  }
}

export class AliasDialog {
  private readonly frame: ModalFrame;
  private readonly list: HTMLElement;
  private readonly aliasInput: HTMLInputElement;
  private readonly commandInput: HTMLInputElement;
  private readonly status: HTMLElement;

  constructor(private readonly bridge: AliasBridge, private readonly apply: () => void) {
    this.frame = new ModalFrame('命令别名', 'alias-dialog');
    const form = el('div', 'property-row');
    this.aliasInput = el('input', 'property-input');
    this.aliasInput.placeholder = t('别名');
    this.aliasInput.dataset.testid = 'alias-dialog-alias';
    this.commandInput = el('input', 'property-input');
    this.commandInput.placeholder = t('命令');
    this.commandInput.dataset.testid = 'alias-dialog-command';
    const add = el('button', 'modal-button', t('添加'));
    add.type = 'button';
    add.dataset.testid = 'alias-dialog-add';
    add.addEventListener('click', () => this.add());
    for (const input of [this.aliasInput, this.commandInput]) {
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          this.add();
        }
      });
    }
    form.append(this.aliasInput, this.commandInput, add);
    this.status = el('div', 'dialog-status');
    this.status.dataset.testid = 'alias-dialog-status';
    this.list = el('div', 'choice-list');
    this.list.dataset.testid = 'alias-dialog-list';
    this.frame.body.append(form, this.status, this.list);
    this.frame.setButtons([{ label: '关闭', testid: 'alias-dialog-done', primary: true, action: () => undefined }]);
  }

  show(): void {
    this.status.textContent = '';
    this.refresh();
    this.frame.open();
    this.aliasInput.focus();
  }

  isOpen(): boolean {
    return this.frame.isOpen();
  }

  /** Adds an alias through the kernel and keeps it; the kernel's refusal is shown as it is. */
  add(): void {
    const alias = this.aliasInput.value.trim().toUpperCase();
    const command = this.commandInput.value.trim().toUpperCase();
    if (!alias || !command) {
      this.status.textContent = t('请输入别名和命令');
      return;
    }
    const reply = this.bridge.aliasAdd(alias, command);
    if (reply.status !== 'ok') {
      this.status.textContent = String(reply.message ?? t('添加失败'));
      return;
    }
    writeStoredAliases([...readStoredAliases().filter((e) => e.alias.toUpperCase() !== alias), { alias, command }]);
    this.status.textContent = t`已添加别名 ${alias} → ${command}`;
    this.aliasInput.value = '';
    this.commandInput.value = '';
    this.refresh();
    this.apply();
  }

  remove(alias: string): void {
    const reply = this.bridge.aliasRemove(alias);
    writeStoredAliases(readStoredAliases().filter((e) => e.alias.toUpperCase() !== alias.toUpperCase()));
    this.status.textContent = reply.status === 'ok' ? t`已删除别名 ${alias}` : String(reply.message ?? '');
    this.refresh();
    this.apply();
  }

  private refresh(): void {
    const own = new Set(readStoredAliases().map((e) => e.alias.toUpperCase()));
    this.list.replaceChildren();
    for (const { alias, command } of this.bridge.aliasList()) {
      const row = el('div', 'choice-row');
      row.dataset.alias = alias;
      row.append(el('span', 'choice-label', `${alias} → ${command}`));
      if (own.has(alias.toUpperCase())) {
        const remove = el('button', 'modal-button', t('删除'));
        remove.type = 'button';
        remove.dataset.testid = `alias-remove-${alias}`;
        remove.addEventListener('click', () => this.remove(alias));
        row.append(remove);
      }
      this.list.append(row);
    }
  }

  dispose(): void {
    this.frame.dispose();
  }
}
