// The colour, linetype and lineweight dialogs of the status bar: the chosen value becomes the
// current one for new objects (CECOLOR, CELTYPE, CELWEIGHT) and, when objects are selected, their
// own value too, as one undo step. The apply callback then brings the panels in line.
import type { CadBridge, StatusReply } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import { el } from '../widgets/dom';
import { ModalFrame } from '../widgets/modal';

/** One choice: its label, the entity property text and the current-property variable text. */
export interface Choice {
  label: string;
  entity: string;
  variable: string;
  /** A colour to show beside the label. */
  swatch?: string;
}

export type DialogBridge = Pick<CadBridge, 'setSysvar' | 'getSysvarValue' | 'selectionIds' | 'setEntitiesProperty'>;
export type LinetypeDialogBridge = DialogBridge & Pick<CadBridge, 'linetypeNames'>;

/** What applying a choice did, for the caller's message. */
export interface ApplyResult {
  changed: number;
  error: string | null;
}

const ACI_NAMES: [number, string, string][] = [
  [1, '红', '#ff0000'], [2, '黄', '#ffff00'], [3, '绿', '#00ff00'], [4, '青', '#00ffff'],
  [5, '蓝', '#0000ff'], [6, '洋红', '#ff00ff'], [7, '白', '#ffffff'], [8, '深灰', '#808080'], [9, '浅灰', '#c0c0c0'],
];

export const COLOR_CHOICES: Choice[] = [
  { label: 'ByLayer', entity: 'ByLayer', variable: 'ByLayer' },
  { label: 'ByBlock', entity: 'ByBlock', variable: 'ByBlock' },
  ...ACI_NAMES.map(([n, name, hex]): Choice => ({ label: `${n} ${name}`, entity: String(n), variable: `ACI:${n}`, swatch: hex })),
];

export const LINETYPE_CHOICES: Choice[] = [
  'ByLayer', 'ByBlock', 'Continuous', 'Dashed', 'Dotted', 'Center', 'Hidden', 'Dashdot', 'Phantom',
].map((name) => ({ label: name, entity: name, variable: name }));

/** The nine linetypes, then those the drawing's own table defines, each once. */
export function linetypeChoices(drawingNames: readonly string[]): Choice[] {
  const seen = new Set(LINETYPE_CHOICES.map((c) => c.variable.toUpperCase()));
  const own: Choice[] = [];
  for (const name of drawingNames) {
    if (seen.has(name.toUpperCase())) continue;
    seen.add(name.toUpperCase());
    own.push({ label: name, entity: name, variable: name });
  }
  return [...LINETYPE_CHOICES, ...own];
}

const WEIGHTS_MM = [0, 0.05, 0.09, 0.13, 0.15, 0.18, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 0.53, 0.6, 0.7, 0.8, 0.9,
  1, 1.06, 1.2, 1.4, 1.58, 2, 2.11];

export const LINEWEIGHT_CHOICES: Choice[] = [
  { label: 'ByLayer', entity: 'ByLayer', variable: '-1' },
  ...WEIGHTS_MM.map((mm): Choice => ({ label: `${mm.toFixed(2)} mm`, entity: String(mm), variable: String(Math.round(mm * 100)) })),
];

/** "#rrggbb" as the current-colour variable text "RGB:r,g,b". */
export function rgbVariable(hex: string): string | null {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex.trim());
  if (!m) return null;
  return `RGB:${parseInt(m[1]!, 16)},${parseInt(m[2]!, 16)},${parseInt(m[3]!, 16)}`;
}

/** CELWEIGHT's hundredths of a millimetre as the status bar shows them. */
export function lineweightText(value: unknown): string {
  const n = Number(value);
  if (value === null || value === undefined || value === '' || !Number.isFinite(n) || n === -1) return 'ByLayer';
  if (n === -2) return 'ByBlock';
  if (n === -3) return t('默认');
  return `${(n / 100).toFixed(2)} mm`;
}

/**
 * Makes a choice current, and the selection's own value when something is selected. The variable
 * and the objects never disagree: when the objects refuse the value, the variable is set back.
 * The variable is set first so that the objects' change is the last undo step, which the user's
 * next UNDO gives back first.
 */
export function applyChoice(bridge: DialogBridge, variable: string, key: string, choice: Choice): ApplyResult {
  const ids = bridge.selectionIds();
  const before = bridge.getSysvarValue(variable);
  const set = bridge.setSysvar(variable, choice.variable);
  if (set.status === 'error') return { changed: 0, error: String(set.message ?? '') };
  if (ids.length === 0) return { changed: 0, error: null };
  const reply: StatusReply = bridge.setEntitiesProperty(ids, key, choice.entity);
  if (reply.status !== 'ok') {
    if (before !== null && before !== undefined) bridge.setSysvar(variable, String(before));
    return { changed: 0, error: String(reply.message ?? '') };
  }
  return { changed: ids.length, error: null };
}

/** A dialog listing choices; OK applies the marked one. */
class ChoiceDialog {
  protected readonly frame: ModalFrame;
  protected readonly list: HTMLElement;
  protected marked: Choice | null = null;
  private readonly rows = new Map<Choice, HTMLElement>();

  constructor(
    protected readonly bridge: DialogBridge,
    protected readonly apply: (result: ApplyResult) => void,
    title: string, testid: string,
    protected choices: Choice[],
    private readonly variable: string,
    private readonly key: string,
  ) {
    this.frame = new ModalFrame(title, testid);
    this.list = el('div', 'choice-list');
    this.list.setAttribute('role', 'listbox');
    this.fill(choices);
    this.frame.body.append(this.list);
    this.frame.setButtons([
      { label: '确定', testid: `${testid}-ok`, primary: true, action: () => this.ok() },
      { label: '取消', testid: `${testid}-cancel`, action: () => undefined },
    ]);
  }

  /** Lists the choices anew. */
  protected fill(choices: Choice[]): void {
    this.choices = choices;
    this.rows.clear();
    this.list.replaceChildren();
    for (const choice of choices) {
      const row = el('button', 'choice-row');
      row.type = 'button';
      row.dataset.value = choice.variable;
      if (choice.swatch) {
        const swatch = el('span', 'choice-swatch');
        swatch.style.background = choice.swatch;
        row.append(swatch);
      }
      row.append(el('span', 'choice-label', t(choice.label)));
      row.addEventListener('click', () => this.mark(choice));
      row.addEventListener('dblclick', () => {
        this.mark(choice);
        if (this.ok()) this.frame.close();
      });
      this.rows.set(choice, row);
      this.list.append(row);
    }
  }

  show(): void {
    const current = String(this.bridge.getSysvarValue(this.variable) ?? '');
    this.mark(this.choices.find((c) => c.variable.toUpperCase() === current.toUpperCase()) ?? this.choices[0]!);
    this.frame.open();
  }

  isOpen(): boolean {
    return this.frame.isOpen();
  }

  protected mark(choice: Choice): void {
    this.marked = choice;
    for (const [c, row] of this.rows) row.classList.toggle('selected', c === choice);
  }

  protected ok(): boolean {
    if (!this.marked) return false;
    this.apply(applyChoice(this.bridge, this.variable, this.key, this.marked));
    return true;
  }

  dispose(): void {
    this.frame.dispose();
  }
}

export class ColorDialog extends ChoiceDialog {
  private readonly custom: HTMLInputElement;

  constructor(bridge: DialogBridge, apply: (result: ApplyResult) => void) {
    super(bridge, apply, '选择颜色', 'color-dialog', COLOR_CHOICES, 'CECOLOR', 'color');
    const row = el('label', 'choice-custom');
    this.custom = el('input');
    this.custom.type = 'color';
    this.custom.dataset.testid = 'color-dialog-custom';
    this.custom.addEventListener('input', () => {
      const variable = rgbVariable(this.custom.value);
      if (variable) this.mark({ label: this.custom.value, entity: this.custom.value, variable });
    });
    row.append(el('span', undefined, t('真彩色')), this.custom);
    this.frame.body.append(row);
  }
}

export class LinetypeDialog extends ChoiceDialog {
  constructor(private readonly drawing: LinetypeDialogBridge, apply: (result: ApplyResult) => void) {
    super(drawing, apply, '选择线型', 'linetype-dialog', linetypeChoices(drawing.linetypeNames()), 'CELTYPE', 'linetype');
  }

  /** The drawing's own linetypes change with the drawing, so the list is made anew each time. */
  override show(): void {
    this.fill(linetypeChoices(this.drawing.linetypeNames()));
    super.show();
  }
}

export class LineWeightDialog extends ChoiceDialog {
  constructor(bridge: DialogBridge, apply: (result: ApplyResult) => void) {
    super(bridge, apply, '选择线宽', 'lineweight-dialog', LINEWEIGHT_CHOICES, 'CELWEIGHT', 'lineweight');
  }
}
