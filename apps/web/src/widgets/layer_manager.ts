// The layer panel: one row per layer with its current marker, name (double-click renames),
// on/off, frozen, locked, colour, linetype, lineweight and plot switches, and a delete button;
// a button creates a layer. It shows rows and reports what the user changed; the controller
// carries the change to the kernel and gives the panel the kernel's rows again.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface LayerRow {
  id: string;
  name: string;
  color: string;
  linetype: string;
  lineweight: number;
  visible: boolean;
  locked: boolean;
  frozen: boolean;
  current: boolean;
  plot?: boolean;
}

export type LayerAction =
  | 'create' | 'delete' | 'rename' | 'visible' | 'frozen' | 'locked' | 'color' | 'linetype' | 'lineweight' | 'plot';

const LINETYPES = ['Continuous', 'Dashed', 'Hidden', 'Center', 'Phantom', 'Dot', 'DashDot', 'Border', 'Divide'];
const LINEWEIGHTS = [-1, 0, 0.05, 0.09, 0.13, 0.15, 0.18, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 0.53, 0.6, 0.7,
  0.8, 0.9, 1, 1.06, 1.2, 1.4, 1.58, 2, 2.11];

function lineweightText(mm: number): string {
  return mm < 0 ? t('默认') : `${mm.toFixed(2)} mm`;
}

export class LayerManager {
  readonly root: HTMLElement;
  private readonly body: HTMLElement;
  private rows: LayerRow[] = [];
  /** A name is being typed: new rows wait until it is done rather than wipe the field. */
  private renaming = false;
  private changeHandler: ((id: string, action: LayerAction, value?: unknown) => void) | null = null;
  private selectHandler: ((name: string) => void) | null = null;
  private closeHandler: (() => void) | null = null;

  constructor(private readonly container: HTMLElement) {
    this.root = el('div', 'layer-manager');
    this.root.dataset.testid = 'layer-manager';
    const head = el('div', 'panel-head');
    head.append(el('span', 'panel-title', t('图层特性管理器')));
    const create = el('button', 'panel-button', t('新建'));
    create.type = 'button';
    create.dataset.testid = 'layer-new';
    create.title = t('新建图层');
    create.addEventListener('click', () => this.changeHandler?.('', 'create'));
    const close = el('button', 'panel-button', '×');
    close.type = 'button';
    close.title = t('关闭');
    close.dataset.testid = 'layer-manager-close';
    close.addEventListener('click', () => this.closeHandler?.());
    head.append(create, close);
    const table = el('table', 'layer-table');
    const header = el('tr');
    for (const label of ['当前', '名称', '开', '冻结', '锁定', '颜色', '线型', '线宽', '打印', '']) {
      header.append(el('th', undefined, label ? t(label) : ''));
    }
    const thead = el('thead');
    thead.append(header);
    this.body = el('tbody');
    table.append(thead, this.body);
    this.root.append(head, table);
  }

  /** Shows the panel in its container. */
  show(): void {
    if (!this.root.isConnected) this.container.append(this.root);
  }

  hide(): void {
    this.root.remove();
  }

  get visible(): boolean {
    return this.root.isConnected;
  }

  onLayerChange(callback: (id: string, action: LayerAction, value?: unknown) => void): void {
    this.changeHandler = callback;
  }

  onLayerSelect(callback: (name: string) => void): void {
    this.selectHandler = callback;
  }

  onClose(callback: () => void): void {
    this.closeHandler = callback;
  }

  getLayers(): LayerRow[] {
    return this.rows.map((r) => ({ ...r }));
  }

  setLayers(rows: LayerRow[]): void {
    this.rows = rows.map((r) => ({ ...r }));
    if (!this.renaming) this.draw();
  }

  addLayer(row: LayerRow): void {
    this.rows.push({ ...row });
    this.draw();
  }

  updateLayer(id: string, row: Partial<LayerRow>): void {
    const at = this.rows.findIndex((r) => r.id === id);
    if (at < 0) return;
    this.rows[at] = { ...this.rows[at]!, ...row };
    this.draw();
  }

  removeLayer(id: string): void {
    this.rows = this.rows.filter((r) => r.id !== id);
    this.draw();
  }

  private toggle(row: LayerRow, action: 'visible' | 'frozen' | 'locked' | 'plot', on: boolean, texts: [string, string]): HTMLElement {
    const b = el('button', `layer-switch${on ? ' on' : ''}`, on ? texts[0] : texts[1]);
    b.type = 'button';
    b.dataset.action = action;
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
    b.title = t(action === 'visible' ? '开/关' : action === 'frozen' ? '冻结/解冻' : action === 'locked' ? '锁定/解锁' : '打印');
    b.addEventListener('click', () => this.changeHandler?.(row.id, action, !on));
    return b;
  }

  private cell(...nodes: Node[]): HTMLElement {
    const td = el('td');
    td.append(...nodes);
    return td;
  }

  private draw(): void {
    this.body.replaceChildren();
    for (const row of this.rows) {
      const tr = el('tr', row.current ? 'layer-row current' : 'layer-row');
      tr.dataset.layer = row.name;
      const current = el('button', 'layer-current', row.current ? '✔' : '○');
      current.type = 'button';
      current.dataset.action = 'current';
      current.title = t('置为当前');
      current.addEventListener('click', () => this.selectHandler?.(row.name));
      const name = el('span', 'layer-name', row.name);
      name.title = t('双击重命名');
      name.addEventListener('dblclick', () => this.startRename(row, name));
      const color = el('input', 'layer-color');
      color.type = 'color';
      color.dataset.action = 'color';
      color.value = /^#[0-9a-f]{6}$/i.test(row.color) ? row.color.toLowerCase() : '#ffffff';
      color.addEventListener('change', () => this.changeHandler?.(row.id, 'color', color.value));
      const linetype = el('select', 'layer-linetype');
      linetype.dataset.action = 'linetype';
      const names = LINETYPES.some((n) => n.toLowerCase() === row.linetype.toLowerCase()) ? LINETYPES : [row.linetype, ...LINETYPES];
      for (const n of names) {
        const o = el('option', undefined, n);
        o.value = n;
        o.selected = n.toLowerCase() === row.linetype.toLowerCase();
        linetype.append(o);
      }
      linetype.addEventListener('change', () => this.changeHandler?.(row.id, 'linetype', linetype.value));
      const weight = el('select', 'layer-lineweight');
      weight.dataset.action = 'lineweight';
      for (const mm of LINEWEIGHTS) {
        const o = el('option', undefined, lineweightText(mm));
        o.value = String(mm);
        o.selected = Math.abs(mm - (row.lineweight > 0 ? row.lineweight : -1)) < 1e-9;
        weight.append(o);
      }
      weight.addEventListener('change', () => this.changeHandler?.(row.id, 'lineweight', Number(weight.value)));
      const remove = el('button', 'layer-delete', '🗑');
      remove.type = 'button';
      remove.dataset.action = 'delete';
      remove.title = t('删除图层');
      remove.addEventListener('click', () => this.changeHandler?.(row.id, 'delete'));
      tr.append(
        this.cell(current), this.cell(name),
        this.cell(this.toggle(row, 'visible', row.visible, ['💡', '⚫'])),
        this.cell(this.toggle(row, 'frozen', row.frozen, ['❄', '☀'])),
        this.cell(this.toggle(row, 'locked', row.locked, ['🔒', '🔓'])),
        this.cell(color), this.cell(linetype), this.cell(weight),
        this.cell(this.toggle(row, 'plot', row.plot !== false, ['🖨', '⊘'])),
        this.cell(remove),
      );
      this.body.append(tr);
    }
  }

  private startRename(row: LayerRow, label: HTMLElement): void {
    const input = el('input', 'layer-rename');
    input.value = row.name;
    input.dataset.action = 'rename';
    let done = false;
    this.renaming = true;
    const finish = (commit: boolean) => {
      if (done) return;
      done = true;
      this.renaming = false;
      const value = input.value.trim();
      if (commit && value && value !== row.name) this.changeHandler?.(row.id, 'rename', value);
      else this.draw();
    };
    input.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') finish(true);
      if (e.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
    label.replaceWith(input);
    input.focus();
    input.select();
  }
}
