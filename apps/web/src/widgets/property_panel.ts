// The property panel: the selected entities' layer, colour, visibility and, for one line, circle
// or arc, its geometry. An edited field is handed on once, when it is committed (Enter or leaving
// the field), as (ids of the shown entities, key, value).
import { idList, PackedIds, type SelectedIds } from '../bridge/packed_ids';
import { getLocale, t } from '../i18n/i18n';
import { el } from './dom';

/** An entity record as the kernel's `entity_json` gives it. */
export type EntityRecord = Record<string, unknown>;

type Field = [key: string, label: string];

const GEOMETRY: Record<string, Field[]> = {
  Line: [['x1', '起点 X'], ['y1', '起点 Y'], ['x2', '终点 X'], ['y2', '终点 Y']],
  Circle: [['cx', '圆心 X'], ['cy', '圆心 Y'], ['r', '半径']],
  Arc: [['cx', '圆心 X'], ['cy', '圆心 Y'], ['r', '半径']],
};

/**
 * The name each kind of the kernel's records shows under, in Chinese and in English. The kernel's
 * own kind names are short forms ("Mline", "AttDef"); these are the names users know.
 */
export const entityTypeNames: Record<string, [zh: string, en: string]> = {
  Line: ['直线', 'Line'], Circle: ['圆', 'Circle'], Arc: ['圆弧', 'Arc'], Polyline: ['多段线', 'Polyline'],
  Point: ['点', 'Point'], Text: ['文字', 'Text'], Block: ['块参照', 'Block reference'], Ellipse: ['椭圆', 'Ellipse'],
  Spline: ['样条曲线', 'Spline'], XLine: ['构造线', 'Construction line'], Hatch: ['图案填充', 'Hatch'], Ray: ['射线', 'Ray'],
  Dimension: ['标注', 'Dimension'], Mline: ['多线', 'Multiline'], Region: ['面域', 'Region'], Wipeout: ['遮罩', 'Wipeout'],
  Tolerance: ['形位公差', 'Tolerance'], Underlay: ['参考底图', 'Underlay'], Viewport: ['视口', 'Viewport'],
  AttDef: ['属性定义', 'Attribute definition'], PolyFace: ['多面网格', 'Polyface mesh'], PolyMesh: ['多边形网格', 'Polygon mesh'],
  Solid: ['二维填充', '2D solid'], MLeader: ['多重引线', 'Multileader'], Table: ['表格', 'Table'], TABLE: ['表格', 'Table'],
};

/** A record kind's name in the page's language; a kind the table does not know shows as it came. */
export function entityTypeName(type: string): string {
  const names = entityTypeNames[type];
  if (!names) return type;
  return getLocale() === 'en' ? names[1] : names[0];
}

const MIXED = '*多种*';

/** A record's value for a key, looking into `geometry` as well. */
function valueOf(record: EntityRecord, key: string): unknown {
  if (key in record) return record[key];
  const g = record.geometry;
  return g && typeof g === 'object' ? (g as Record<string, unknown>)[key] : undefined;
}

function shown(value: unknown): string {
  if (typeof value === 'number') return Number.isInteger(value) ? String(value) : String(Number(value.toFixed(6)));
  return value === undefined || value === null ? '' : String(value);
}

export class PropertyPanel {
  readonly root: HTMLElement;
  private readonly body: HTMLElement;
  private records: EntityRecord[] = [];
  /** Every shown id when the selection is larger than the records read for it. */
  private allIds: SelectedIds | null = null;
  private layerNames: string[] = [];
  private changeHandler: ((ids: string[], key: string, value: string | boolean) => void) | null = null;

  constructor(container: HTMLElement) {
    this.root = el('div', 'property-panel');
    this.root.dataset.testid = 'property-panel';
    this.root.append(el('div', 'panel-title', t('特性')));
    this.body = el('div', 'property-panel-body');
    this.root.append(this.body);
    container.append(this.root);
    this.clearEntity();
  }

  onPropertyChange(callback: (ids: string[], key: string, value: string | boolean) => void): void {
    this.changeHandler = callback;
  }

  /** The layer names the layer field offers. */
  setLayerNames(names: string[]): void {
    this.layerNames = names.slice();
    if (this.records.length > 0) this.build();
  }

  setEntity(record: EntityRecord): void {
    this.setEntities([record]);
  }

  /** The records to show; `ids` names every entity an edit goes to when more were selected. */
  setEntities(records: EntityRecord[], ids?: SelectedIds): void {
    this.records = records.slice();
    // A packed list is kept as it is: nothing changes it, and its ids are split only for an edit.
    this.allIds = ids ? (ids instanceof PackedIds ? ids : ids.slice()) : null;
    if (this.records.length === 0) {
      this.clearEntity();
      return;
    }
    this.build();
  }

  clearEntity(): void {
    this.records = [];
    this.allIds = null;
    this.body.replaceChildren(el('div', 'property-empty', t('未选择对象')));
  }

  show(): void {
    this.root.hidden = false;
    this.root.scrollIntoView?.({ block: 'nearest' });
  }

  /** The ids of the shown entities. */
  ids(): string[] {
    if (this.allIds) return idList(this.allIds).slice();
    return this.records.map((r) => String(r.id ?? '')).filter((id) => id !== '');
  }

  private common(key: string): string {
    const values = new Set(this.records.map((r) => shown(valueOf(r, key))));
    return values.size === 1 ? [...values][0]! : MIXED;
  }

  private emit(key: string, value: string | boolean): void {
    this.changeHandler?.(this.ids(), key, value);
  }

  private row(key: string, label: string, input: HTMLElement): void {
    const line = el('label', 'property-row');
    line.dataset.key = key;
    line.append(el('span', 'property-label', t(label)), input);
    this.body.append(line);
  }

  /** A text field that hands its value on when committed and changed. */
  private textField(key: string, label: string, value: string): void {
    const input = el('input', 'property-input');
    input.type = 'text';
    input.value = value;
    input.dataset.testid = `property-${key}`;
    let committed = value;
    const commit = () => {
      const next = input.value.trim();
      if (next === '' || next === committed || next === MIXED) {
        input.value = committed;
        return;
      }
      committed = next;
      this.emit(key, next);
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        commit();
      } else if (e.key === 'Escape') {
        input.value = committed;
        input.blur();
      }
    });
    input.addEventListener('change', commit);
    this.row(key, label, input);
  }

  private build(): void {
    this.body.replaceChildren();
    const types = new Set(this.records.map((r) => String(r.type ?? '')));
    const type = types.size === 1 ? [...types][0]! : '';
    const count = this.allIds?.length ?? this.records.length;
    const head = count === 1 ? entityTypeName(type) : t`已选择 ${count} 个对象`;
    this.body.append(el('div', 'property-type', head));

    const layer = this.common('layer');
    const select = el('select', 'property-input');
    select.dataset.testid = 'property-layer';
    const names = this.layerNames.includes(layer) || layer === MIXED ? this.layerNames : [layer, ...this.layerNames];
    if (layer === MIXED) select.append(new Option(t(MIXED), MIXED, true, true));
    for (const name of names) select.append(new Option(name, name, false, name === layer));
    select.addEventListener('change', () => {
      if (select.value !== MIXED) this.emit('layer', select.value);
    });
    this.row('layer', '图层', select);

    this.textField('color', '颜色', this.common('color'));

    const visible = el('input', 'property-input');
    visible.type = 'checkbox';
    visible.dataset.testid = 'property-visible';
    visible.checked = this.records.every((r) => valueOf(r, 'visible') !== false);
    visible.addEventListener('change', () => this.emit('visible', visible.checked));
    this.row('visible', '可见', visible);

    for (const [key, label] of GEOMETRY[type] ?? []) this.textField(key, label, this.common(key));
  }
}
