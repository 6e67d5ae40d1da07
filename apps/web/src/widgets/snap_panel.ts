// The object-snap settings panel: the enable switch, the snap modes and the marker sizes. Every
// change hands the whole setting on; `setState` shows what the kernel holds without handing on.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface SnapModeSetting {
  id: string;
  enabled: boolean;
}

export interface SnapSettings {
  osnapEnabled: boolean;
  apertureSize: number;
  markerSize: number;
  magnetDistance: number;
  modes: SnapModeSetting[];
}

/** The panel's modes in the order shown, with their labels. */
export const SNAP_MODES: [id: string, label: string][] = [
  ['endpoint', '端点'], ['midpoint', '中点'], ['center', '圆心'], ['intersection', '交点'],
  ['perpendicular', '垂足'], ['tangent', '切点'], ['nearest', '最近点'], ['quadrant', '象限点'],
  ['insertion', '插入点'],
];

/** OSMODE bits of the panel's modes. */
export const SNAP_MODE_BITS: Record<string, number> = {
  endpoint: 1, midpoint: 2, center: 4, quadrant: 16, intersection: 32, insertion: 64,
  perpendicular: 128, tangent: 256, nearest: 512,
};

const ENABLED_AT_FIRST = new Set(['endpoint', 'midpoint', 'center', 'intersection']);

/** OSMODE for the enabled modes; an unknown id adds nothing. */
export function osmodeOf(modes: readonly SnapModeSetting[]): number {
  return modes.reduce((bits, m) => (m.enabled ? bits | (SNAP_MODE_BITS[m.id] ?? 0) : bits), 0);
}

export class SnapPanel {
  readonly root: HTMLElement;
  private readonly enable: HTMLInputElement;
  private readonly modeBoxes = new Map<string, HTMLInputElement>();
  private readonly sizes = new Map<'apertureSize' | 'markerSize' | 'magnetDistance', HTMLInputElement>();
  private changeHandler: ((settings: SnapSettings) => void) | null = null;

  constructor(container: HTMLElement) {
    this.root = el('div', 'snap-panel');
    this.root.dataset.testid = 'snap-panel';
    this.root.append(el('div', 'panel-title', t('对象捕捉设置')));
    this.enable = this.checkbox('snap-enable', '启用对象捕捉', true);
    for (const [id, label] of SNAP_MODES) {
      this.modeBoxes.set(id, this.checkbox(`snap-mode-${id}`, label, ENABLED_AT_FIRST.has(id)));
    }
    const sizes: ['apertureSize' | 'markerSize' | 'magnetDistance', string, number][] = [
      ['apertureSize', '靶框大小', 10], ['markerSize', '标记大小', 12], ['magnetDistance', '磁吸距离', 10],
    ];
    for (const [key, label, value] of sizes) {
      const input = el('input', 'snap-size');
      input.type = 'number';
      input.min = '1';
      input.max = '50';
      input.value = String(value);
      input.dataset.testid = `snap-${key}`;
      input.addEventListener('change', () => this.changed());
      const row = el('label', 'snap-row');
      row.append(el('span', 'snap-label', t(label)), input);
      this.root.append(row);
      this.sizes.set(key, input);
    }
    container.append(this.root);
  }

  private checkbox(testid: string, label: string, checked: boolean): HTMLInputElement {
    const box = el('input');
    box.type = 'checkbox';
    box.checked = checked;
    box.dataset.testid = testid;
    box.addEventListener('change', () => this.changed());
    const row = el('label', 'snap-row');
    row.append(box, el('span', 'snap-label', t(label)));
    this.root.append(row);
    return box;
  }

  onChange(callback: (settings: SnapSettings) => void): void {
    this.changeHandler = callback;
  }

  getSettings(): SnapSettings {
    const size = (key: 'apertureSize' | 'markerSize' | 'magnetDistance') => {
      const n = Number(this.sizes.get(key)!.value);
      return Number.isFinite(n) ? Math.min(50, Math.max(1, Math.round(n))) : 10;
    };
    return {
      osnapEnabled: this.enable.checked,
      apertureSize: size('apertureSize'),
      markerSize: size('markerSize'),
      magnetDistance: size('magnetDistance'),
      modes: SNAP_MODES.map(([id]) => ({ id, enabled: this.modeBoxes.get(id)!.checked })),
    };
  }

  /**
   * Shows the kernel's OSMODE without handing a change on: 0 switches the panel off and keeps its
   * modes for the next switch on; any other value shows its modes.
   */
  setState(osmode: number): void {
    this.enable.checked = osmode > 0;
    if (osmode > 0) for (const [id, box] of this.modeBoxes) box.checked = (osmode & SNAP_MODE_BITS[id]!) !== 0;
  }

  private changed(): void {
    this.changeHandler?.(this.getSettings());
  }
}
