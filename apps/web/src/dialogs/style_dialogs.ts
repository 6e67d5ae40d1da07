// The dimension-style and text-style dialogs: forms over the drawing's variables (DIMTXT, DIMASZ,
// DIMEXO, DIMSCALE, DIMDEC and DIMSTYLE; TEXTSTYLE and TEXTSIZE), the dimension one with the
// presets of `DimStyleManager`. OK checks every field first and writes nothing when one is wrong.
import type { CadBridge } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import { el } from '../widgets/dom';
import { ModalFrame } from '../widgets/modal';

export type StyleBridge = Pick<CadBridge, 'setSysvar' | 'getSysvarValue'>;

interface FieldSpec {
  variable: string;
  label: string;
  kind: 'real' | 'count' | 'name';
  /** The value shown when the drawing has none. */
  fallback: string;
}

/** A dimension-style preset: the style name and the values it sets. */
export interface DimStylePreset {
  name: string;
  values: Record<string, number>;
}

/** The dimension-style presets the dialog offers. */
export class DimStyleManager {
  private readonly presets: DimStylePreset[] = [
    { name: 'Standard', values: { DIMTXT: 2.5, DIMASZ: 2.5, DIMEXO: 0.625, DIMSCALE: 1, DIMDEC: 4 } },
    { name: 'ISO-25', values: { DIMTXT: 2.5, DIMASZ: 2.5, DIMEXO: 0.625, DIMSCALE: 1, DIMDEC: 2 } },
    { name: 'Annotative-1:100', values: { DIMTXT: 2.5, DIMASZ: 2.5, DIMEXO: 0.625, DIMSCALE: 100, DIMDEC: 0 } },
    { name: 'Architectural', values: { DIMTXT: 3, DIMASZ: 3, DIMEXO: 1.5, DIMSCALE: 1, DIMDEC: 0 } },
  ];

  list(): DimStylePreset[] {
    return this.presets.map((p) => ({ name: p.name, values: { ...p.values } }));
  }

  get(name: string): DimStylePreset | null {
    const p = this.presets.find((x) => x.name.toUpperCase() === name.toUpperCase());
    return p ? { name: p.name, values: { ...p.values } } : null;
  }
}

/** The text a field holds as the value to write, or an error text. */
export function checkField(kind: FieldSpec['kind'], text: string): { value: string } | { error: string } {
  const trimmed = text.trim();
  if (kind === 'name') {
    return /^[^<>/\\":;?*|,=`]{1,255}$/.test(trimmed) ? { value: trimmed } : { error: '名称无效' };
  }
  const n = Number(trimmed);
  if (trimmed === '' || !Number.isFinite(n)) return { error: '不是数值' };
  if (kind === 'count') return Number.isInteger(n) && n >= 0 && n <= 8 ? { value: String(n) } : { error: '须为 0 到 8 的整数' };
  return n > 0 ? { value: String(n) } : { error: '须大于 0' };
}

class VariableFormDialog {
  protected readonly frame: ModalFrame;
  protected readonly inputs = new Map<string, HTMLInputElement>();
  private readonly status: HTMLElement;

  constructor(
    protected readonly bridge: StyleBridge,
    private readonly apply: () => void,
    title: string, protected readonly testid: string,
    private readonly fields: FieldSpec[],
  ) {
    this.frame = new ModalFrame(title, testid);
    for (const f of fields) {
      const input = el('input', 'property-input');
      input.type = 'text';
      input.dataset.testid = `${testid}-${f.variable}`;
      const row = el('label', 'property-row');
      row.append(el('span', 'property-label', t(f.label)), input);
      this.frame.body.append(row);
      this.inputs.set(f.variable, input);
    }
    this.status = el('div', 'dialog-status');
    this.status.dataset.testid = `${testid}-status`;
    this.frame.body.append(this.status);
    this.frame.setButtons([
      { label: '确定', testid: `${testid}-ok`, primary: true, action: () => this.ok() },
      { label: '取消', testid: `${testid}-cancel`, action: () => undefined },
    ]);
  }

  show(): void {
    for (const f of this.fields) {
      const v = this.bridge.getSysvarValue(f.variable);
      this.inputs.get(f.variable)!.value = v === null || v === '' ? f.fallback : String(v);
    }
    this.status.textContent = '';
    this.frame.open();
  }

  isOpen(): boolean {
    return this.frame.isOpen();
  }

  private ok(): boolean {
    const values: [string, string][] = [];
    for (const f of this.fields) {
      const checked = checkField(f.kind, this.inputs.get(f.variable)!.value);
      if ('error' in checked) {
        this.status.textContent = `${t(f.label)}: ${t(checked.error)}`;
        return false;
      }
      values.push([f.variable, checked.value]);
    }
    for (const [variable, value] of values) this.bridge.setSysvar(variable, value);
    this.apply();
    return true;
  }

  dispose(): void {
    this.frame.dispose();
  }
}

export class DimStyleDialog extends VariableFormDialog {
  constructor(bridge: StyleBridge, apply: () => void, readonly manager = new DimStyleManager()) {
    super(bridge, apply, '标注样式', 'dimstyle-dialog', [
      { variable: 'DIMSTYLE', label: '样式名', kind: 'name', fallback: 'Standard' },
      { variable: 'DIMTXT', label: '文字高度', kind: 'real', fallback: '2.5' },
      { variable: 'DIMASZ', label: '箭头大小', kind: 'real', fallback: '2.5' },
      { variable: 'DIMEXO', label: '尺寸界线偏移', kind: 'real', fallback: '0.625' },
      { variable: 'DIMSCALE', label: '全局比例', kind: 'real', fallback: '1' },
      { variable: 'DIMDEC', label: '小数位数', kind: 'count', fallback: '4' },
    ]);
    const select = el('select', 'property-input');
    select.dataset.testid = 'dimstyle-dialog-preset';
    select.append(new Option(t('预设…'), ''));
    for (const p of this.manager.list()) select.append(new Option(p.name, p.name));
    select.addEventListener('change', () => {
      const preset = this.manager.get(select.value);
      if (!preset) return;
      this.inputs.get('DIMSTYLE')!.value = preset.name;
      for (const [variable, value] of Object.entries(preset.values)) {
        const input = this.inputs.get(variable);
        if (input) input.value = String(value);
      }
      select.value = '';
    });
    const row = el('label', 'property-row');
    row.append(el('span', 'property-label', t('预设')), select);
    this.frame.body.prepend(row);
  }
}

export class TextStyleDialog extends VariableFormDialog {
  constructor(bridge: StyleBridge, apply: () => void) {
    super(bridge, apply, '文字样式', 'textstyle-dialog', [
      { variable: 'TEXTSTYLE', label: '样式名', kind: 'name', fallback: 'Standard' },
      { variable: 'TEXTSIZE', label: '文字高度', kind: 'real', fallback: '2.5' },
    ]);
  }
}
