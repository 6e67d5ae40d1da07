// @vitest-environment jsdom
// The property panel, the object-snap panel and the status bar's dialogs: their behaviour tables
// as widgets (events in, callbacks and DOM out), and wired to the real kernel by the controller.
import { afterEach, describe, expect, it } from 'vitest';
import {
  applyChoice, COLOR_CHOICES, LINEWEIGHT_CHOICES, lineweightText, rgbVariable,
} from '../../src/dialogs/property_dialogs';
import type { CadApp } from '../../src/core/app';
import { PropertyPanel } from '../../src/widgets/property_panel';
import { osmodeOf, SnapPanel } from '../../src/widgets/snap_panel';
import { outputLines, realPageApp } from '../support/page_app';

afterEach(() => {
  document.body.innerHTML = '';
});

const circle = { id: 'c1', type: 'Circle', layer: '0', color: '#FFFFFF', visible: true, geometry: { cx: 1, cy: 2, r: 5 } };
const line = { id: 'l1', type: 'Line', layer: 'Walls', color: '#FFFFFF', visible: true, x1: 0, y1: 0, x2: 3, y2: 4 };

function field(root: ParentNode, key: string): HTMLInputElement {
  return root.querySelector(`[data-testid=property-${key}]`) as HTMLInputElement;
}

function commit(input: HTMLInputElement, value: string): void {
  input.value = value;
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
}

function panelWith(...records: Record<string, unknown>[]): { panel: PropertyPanel; edits: unknown[][] } {
  const host = document.createElement('div');
  document.body.append(host);
  const panel = new PropertyPanel(host);
  panel.setLayerNames(['0', 'Walls']);
  const edits: unknown[][] = [];
  panel.onPropertyChange((ids, key, value) => edits.push([ids, key, value]));
  panel.setEntities(records);
  return { panel, edits };
}

describe('property panel', () => {
  it('shows one entity\'s geometry and hands on each committed change once', () => {
    const { panel, edits } = panelWith(circle);
    expect(field(panel.root, 'r').value).toBe('5');
    expect(field(panel.root, 'cx').value).toBe('1');
    expect(field(panel.root, 'x1')).toBeNull();
    commit(field(panel.root, 'r'), '7.5');
    commit(field(panel.root, 'r'), '7.5'); // unchanged since the last commit: nothing
    commit(field(panel.root, 'cy'), '  '); // empty: the field shows its value again
    expect(field(panel.root, 'cy').value).toBe('2');
    const layer = field(panel.root, 'layer') as unknown as HTMLSelectElement;
    layer.value = 'Walls';
    layer.dispatchEvent(new Event('change'));
    const visible = field(panel.root, 'visible');
    visible.checked = false;
    visible.dispatchEvent(new Event('change'));
    expect(edits).toEqual([[['c1'], 'r', '7.5'], [['c1'], 'layer', 'Walls'], [['c1'], 'visible', false]]);
  });

  it('shows what several entities share, marks what differs, and edits them all', () => {
    const { panel, edits } = panelWith(circle, line);
    expect(panel.root.querySelector('.property-type')?.textContent).toBe('已选择 2 个对象');
    expect((field(panel.root, 'layer') as unknown as HTMLSelectElement).value).toBe('*多种*');
    expect(field(panel.root, 'color').value).toBe('#FFFFFF');
    expect(field(panel.root, 'r')).toBeNull();
    commit(field(panel.root, 'color'), '#ff0000');
    expect(edits).toEqual([[['c1', 'l1'], 'color', '#ff0000']]);
    panel.setEntities([circle], ['c1', 'c2', 'c3']);
    expect(panel.ids()).toEqual(['c1', 'c2', 'c3']);
    panel.clearEntity();
    expect(panel.root.textContent).toContain('未选择对象');
    expect(panel.ids()).toEqual([]);
  });
});

describe('snap panel', () => {
  it('starts with endpoint, midpoint, center and intersection (OSMODE 39) and hands on every change', () => {
    const host = document.createElement('div');
    document.body.append(host);
    const panel = new SnapPanel(host);
    expect(osmodeOf(panel.getSettings().modes)).toBe(39);
    const seen: number[] = [];
    panel.onChange((s) => seen.push(s.osnapEnabled ? osmodeOf(s.modes) : -1));
    const box = (id: string) => host.querySelector(`[data-testid=${id}]`) as HTMLInputElement;
    box('snap-mode-midpoint').click();
    box('snap-mode-nearest').click();
    box('snap-enable').click();
    expect(seen).toEqual([37, 37 + 512, -1]);
    // OSMODE 0 shows the switch off and keeps the modes; another value shows its modes.
    panel.setState(0);
    expect(box('snap-enable').checked).toBe(false);
    expect(box('snap-mode-nearest').checked).toBe(true);
    panel.setState(4 + 16);
    expect(panel.getSettings().modes.filter((m) => m.enabled).map((m) => m.id)).toEqual(['center', 'quadrant']);
    expect(seen).toHaveLength(3);
    expect(osmodeOf([{ id: 'unknown', enabled: true }, { id: 'tangent', enabled: true }])).toBe(256);
  });
});

describe('colour, linetype and lineweight choices', () => {
  it('writes the variables in their own forms', () => {
    expect(rgbVariable('#10ff00')).toBe('RGB:16,255,0');
    expect(rgbVariable('red')).toBeNull();
    expect(COLOR_CHOICES.find((c) => c.entity === '1')?.variable).toBe('ACI:1');
    expect(LINEWEIGHT_CHOICES.find((c) => c.entity === '0.35')?.variable).toBe('35');
    expect([-1, -2, 35, null, 211].map(lineweightText)).toEqual(['ByLayer', 'ByBlock', '0.35 mm', 'ByLayer', '2.11 mm']);
  });
});

const DXF = [
  '0', 'SECTION', '2', 'TABLES', '0', 'TABLE', '2', 'LAYER',
  '0', 'LAYER', '2', '0', '70', '0', '62', '7', '6', 'CONTINUOUS',
  '0', 'LAYER', '2', 'Walls', '70', '0', '62', '1', '6', 'CONTINUOUS',
  '0', 'ENDTAB', '0', 'ENDSEC',
  '0', 'SECTION', '2', 'ENTITIES',
  '0', 'LINE', '8', '0', '10', '0', '20', '0', '30', '0', '11', '10', '21', '0', '31', '0',
  '0', 'CIRCLE', '8', '0', '10', '50', '20', '50', '30', '0', '40', '5',
  '0', 'ENDSEC', '0', 'EOF', '',
].join('\n');

async function drawing(): Promise<{ app: CadApp; circleId: string; lineId: string }> {
  const app = await realPageApp({ panels: true });
  app.applyDxf(DXF, 'plan.dxf');
  const [circleId] = app.bridge.getEntitiesByType('Circle');
  const [lineId] = app.bridge.getEntitiesByType('Line');
  return { app, circleId: circleId!, lineId: lineId! };
}

function select(app: CadApp, ids: string[]): void {
  app.bridge.selectByIds(ids);
  app.execute('PROPERTIES');
}

const radius = (app: CadApp, id: string) => Number((app.bridge.entityJson(id)?.geometry as { r: number }).r);

describe('panels over the real kernel', () => {
  it('sends each property edit as one undo step, and the panel follows undo', async () => {
    const { app, circleId, lineId } = await drawing();
    const root = app.ui.propertyPanel!.root;
    select(app, [circleId]);
    commit(field(root, 'r'), '12');
    expect(radius(app, circleId)).toBe(12);
    const layer = field(root, 'layer') as unknown as HTMLSelectElement;
    layer.value = 'Walls';
    layer.dispatchEvent(new Event('change'));
    expect(app.bridge.entityJson(circleId)?.layer).toBe('Walls');
    app.execute('UNDO');
    expect(app.bridge.entityJson(circleId)?.layer).toBe('0');
    expect(radius(app, circleId)).toBe(12);
    expect((field(root, 'layer') as unknown as HTMLSelectElement).value).toBe('0');
    app.execute('UNDO');
    expect(radius(app, circleId)).toBe(5);
    expect(field(root, 'r').value).toBe('5');

    // Two entities, one colour edit, one undo step.
    select(app, [circleId, lineId]);
    commit(field(root, 'color'), '#00ff00');
    expect([circleId, lineId].map((id) => app.bridge.entityJson(id)?.color)).toEqual(['#00FF00', '#00FF00']);
    app.execute('UNDO');
    expect([circleId, lineId].map((id) => app.bridge.entityJson(id)?.color)).toEqual(['#FFFFFF', '#FFFFFF']);
  });

  it('reports a refused edit and changes nothing', async () => {
    const { app, circleId } = await drawing();
    select(app, [circleId]);
    commit(field(app.ui.propertyPanel!.root, 'r'), '-3');
    expect(outputLines(app).at(-1)).toMatch(/^属性更新失败: 1\/1 个对象/);
    expect(radius(app, circleId)).toBe(5);
  });

  it('keeps the snap panel, the status bar and OSMODE in line', async () => {
    const { app } = await drawing();
    const host = app.ui.snapPanel!.root;
    const box = (id: string) => host.querySelector(`[data-testid=${id}]`) as HTMLInputElement;
    const osnapButton = () => document.querySelector('[data-toggle=osnap]')!.getAttribute('aria-pressed');
    app.execute('SETVAR OSMODE 39');
    expect(box('snap-mode-midpoint').checked).toBe(true);
    app.execute('TOGGLE_OSNAP');
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(0);
    expect(box('snap-enable').checked).toBe(false);
    expect(osnapButton()).toBe('false');
    app.execute('TOGGLE_OSNAP');
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(39);
    expect(box('snap-enable').checked).toBe(true);
    box('snap-mode-endpoint').click();
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(38);
    box('snap-enable').click();
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(0);
    expect(osnapButton()).toBe('false');
    box('snap-enable').click();
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(38);
    expect(osnapButton()).toBe('true');
  });

  it('applies the status bar\'s colour and lineweight to the selection and to new objects', async () => {
    const { app, circleId } = await drawing();
    const open = (name: string) => (document.querySelector(`[data-setting=${name}]`) as HTMLElement).click();
    const choose = (dialog: string, value: string) => {
      (document.querySelector(`[data-testid=${dialog}] [data-value="${value}"]`) as HTMLElement).click();
      (document.querySelector(`[data-testid=${dialog}-ok]`) as HTMLElement).click();
    };
    open('color');
    expect(document.querySelector('[data-testid=color-dialog]')?.hasAttribute('hidden')).toBe(false);
    choose('color-dialog', 'ACI:1');
    expect(document.querySelector('[data-testid=color-dialog]')?.hasAttribute('hidden')).toBe(true);
    expect(app.bridge.getSysvarValue('CECOLOR')).toBe('ACI:1');
    expect(document.querySelector('[data-setting=color] .status-setting-value')?.textContent).toBe('ACI:1');
    app.bridge.selectByIds([circleId]);
    app.execute('LWEIGHT');
    choose('lineweight-dialog', '35');
    expect(app.bridge.entityJson(circleId)?.lineweight).toBe(0.35);
    expect(document.querySelector('[data-setting=lineweight] .status-setting-value')?.textContent).toBe('0.35 mm');
    app.execute('UNDO');
    expect(app.bridge.entityJson(circleId)?.lineweight).toBeNull();
  });

  it('keeps the case of a text value given to SETVAR', async () => {
    const { app } = await drawing();
    app.execute('setvar clayer Walls');
    expect(app.bridge.getSysvarValue('CLAYER')).toBe('Walls');
    expect(outputLines(app).at(-1)).toBe('SETVAR CLAYER = Walls');
  });

  it('completes a command word on Tab through the kernel\'s table', async () => {
    const { app } = await drawing();
    const cl = app.ui.commandLine!;
    const tab = () => cl.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
    cl.input.value = 'circ';
    tab();
    expect(cl.input.value).toBe('CIRCLE');
    cl.input.value = 'DIML';
    tab();
    expect(cl.input.value).toBe('DIMLINEAR');
    cl.input.value = 'zzzq';
    tab();
    expect(cl.input.value).toBe('zzzq');
  });
});

describe('applyChoice', () => {
  it('leaves the current value alone when the selection refuses the choice', () => {
    const calls: string[] = [];
    const bridge = {
      selectionIds: () => ['a'],
      setEntitiesProperty: () => ({ status: 'error', message: 'entity is on a locked layer' }),
      setSysvar: (n: string, v: string) => {
        calls.push(`${n}=${v}`);
        return { status: 'ok' };
      },
      getSysvarValue: () => null,
    };
    expect(applyChoice(bridge as never, 'CELTYPE', 'linetype', { label: 'Dashed', entity: 'Dashed', variable: 'Dashed' }))
      .toEqual({ changed: 0, error: 'entity is on a locked layer' });
    expect(calls).toEqual([]);
  });
});
