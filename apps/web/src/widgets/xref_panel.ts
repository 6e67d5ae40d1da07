// The external-reference panel: the attached references with their state and path, buttons to
// attach or overlay a drawing the user chooses with the browser's file chooser, and per reference
// reload, unload, detach, bind, clip and — for a reference whose file was not read — choose its
// file. A page can only read files the user picks, so every file comes through a chooser here:
// the browser's, or in the desktop host its own dialog, after which the host reads only that path.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface XrefRow {
  name: string;
  path: string;
  state: string;
  isOverlay?: boolean;
  entity_count?: number;
  parent?: string | null;
}

/** What the user asked for: the action, the reference's name and path and, for a chosen file, its text. */
export type XrefActionHandler = (action: string, name: string, path: string, text?: string) => void;

/** A file the user chose somewhere other than the browser's chooser; null when none was chosen. */
export type XrefFileSource = () => Promise<{ path: string; text: string } | null>;

export class XrefPanel {
  readonly root: HTMLElement;
  private readonly list: HTMLElement;
  private readonly chooser: HTMLInputElement;
  private handler: XrefActionHandler | null = null;
  private choosing: { action: string; name: string } | null = null;
  private fileSource: XrefFileSource | null = null;
  private reportError: (message: string) => void = () => undefined;

  constructor(private readonly container: HTMLElement) {
    this.root = el('div', 'xref-panel');
    this.root.dataset.testid = 'xref-panel';
    const head = el('div', 'panel-head');
    head.append(el('span', 'panel-title', t('外部参照')));
    for (const [action, label] of [['ATTACH', '附加…'], ['OVERLAY', '覆盖…'], ['RELOAD', '全部重载']] as const) {
      const b = el('button', 'panel-button', t(label));
      b.type = 'button';
      b.dataset.action = action;
      b.addEventListener('click', () => {
        if (action === 'RELOAD') this.handler?.('RELOAD', '', '');
        else this.choose(action, '');
      });
      head.append(b);
    }
    const close = el('button', 'panel-button', '×');
    close.type = 'button';
    close.title = t('关闭');
    close.addEventListener('click', () => this.toggle(false));
    head.append(close);
    this.chooser = el('input');
    this.chooser.type = 'file';
    this.chooser.accept = '.dxf';
    this.chooser.hidden = true;
    this.chooser.dataset.testid = 'xref-file';
    this.chooser.addEventListener('change', () => void this.readChosen());
    this.list = el('div', 'xref-list');
    this.root.append(head, this.chooser, this.list);
    this.updateXrefs([]);
  }

  onXrefAction(callback: XrefActionHandler): void {
    this.handler = callback;
  }

  /** Files come from this source instead of the browser's chooser; a failed read is reported. */
  setFileSource(source: XrefFileSource | null, reportError: (message: string) => void = () => undefined): void {
    this.fileSource = source;
    this.reportError = reportError;
  }

  get visible(): boolean {
    return this.root.isConnected;
  }

  /** Shows or hides the panel; without an argument flips it. */
  toggle(show?: boolean): void {
    const on = show ?? !this.visible;
    if (on && !this.visible) this.container.append(this.root);
    if (!on) this.root.remove();
  }

  updateXrefs(records: XrefRow[]): void {
    this.list.replaceChildren();
    if (records.length === 0) {
      this.list.append(el('div', 'xref-empty', t('无外部参照')));
      return;
    }
    for (const r of records) {
      const row = el('div', 'xref-row');
      row.dataset.xref = r.name;
      const nested = r.parent ? '  ↳ ' : '';
      row.append(
        el('span', 'xref-name', `${nested}${r.name}`),
        el('span', `xref-state ${r.state}`, `${r.state === 'loaded' ? t('已加载') : t('未加载')}${r.isOverlay ? ' overlay' : ''}`),
        el('span', 'xref-path', r.path),
      );
      const actions: [string, string][] = r.parent
        ? [['LOADFILE', '选择文件…']]
        : [['RELOAD', '重载'], ['UNLOAD', '卸载'], ['DETACH', '分离'], ['BIND', '绑定'], ['XCLIP_NEW', '剪裁'],
          ['LOADFILE', '选择文件…']];
      for (const [action, label] of actions) {
        const b = el('button', 'panel-button', t(label));
        b.type = 'button';
        b.dataset.action = action;
        b.addEventListener('click', () => {
          if (action === 'LOADFILE') this.choose(action, r.name);
          else this.handler?.(action, r.name, r.path);
        });
        row.append(b);
      }
      this.list.append(row);
    }
  }

  private choose(action: string, name: string): void {
    const source = this.fileSource;
    if (source) {
      source().then((file) => {
        if (file) this.handler?.(action, name || baseName(file.path), file.path, file.text);
      }, (e: unknown) => this.reportError(e instanceof Error ? e.message : String(e)));
      return;
    }
    this.choosing = { action, name };
    this.chooser.value = '';
    this.chooser.click();
  }

  private async readChosen(): Promise<void> {
    const file = this.chooser.files?.[0];
    const asked = this.choosing;
    this.choosing = null;
    if (!file || !asked) return;
    const text = await file.text();
    const name = asked.name || baseName(file.name);
    this.handler?.(asked.action, name, file.name, text);
  }
}

/** A file's name without folders and extension: the reference name it is attached under. */
function baseName(path: string): string {
  return (path.split(/[\\/]/).pop() ?? path).replace(/\.[^.]*$/, '');
}
