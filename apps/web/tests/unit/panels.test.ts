// @vitest-environment jsdom
// The property panel, the object-snap panel and the status bar's dialogs: their behaviour tables
// as widgets (events in, callbacks and DOM out), and wired to the real kernel by the controller.
import { afterEach, describe, expect, it } from 'vitest';
import {
  applyChoice, COLOR_CHOICES, LINEWEIGHT_CHOICES, linetypeChoices, lineweightText, rgbVariable,
} from '../../src/dialogs/property_dialogs';
import type { CadApp } from '../../src/core/app';
import { ContextMenu } from '../../src/widgets/context_menu';
import { useLocaleForTests } from '../../src/i18n/i18n';
import { entityTypeName, PropertyPanel } from '../../src/widgets/property_panel';
import { parseElements } from '../../src/dialogs/mlstyle_dialog';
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

  it('names one entity by its kind in the page\'s language', () => {
    expect(panelWith(circle).panel.root.querySelector('.property-type')?.textContent).toBe('圆');
    // Every kind of the kernel's records has a name in both languages.
    const kinds = ['Line', 'Circle', 'Arc', 'Polyline', 'Point', 'Text', 'Block', 'Ellipse', 'Spline', 'XLine', 'Hatch',
      'Ray', 'Dimension', 'Mline', 'Region', 'Wipeout', 'Tolerance', 'Underlay', 'Viewport', 'AttDef', 'PolyFace',
      'PolyMesh', 'Solid', 'MLeader', 'TABLE'];
    expect(kinds.filter((k) => !/[\u4e00-\u9fff]/.test(entityTypeName(k)))).toEqual([]);
    useLocaleForTests('en');
    try {
      expect(entityTypeName('Mline')).toBe('Multiline');
      expect(kinds.filter((k) => /[\u4e00-\u9fff]/.test(entityTypeName(k)))).toEqual([]);
      expect(entityTypeName('Unknown')).toBe('Unknown');
    } finally {
      useLocaleForTests('zh-CN');
    }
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
    // Switched off, OSMODE is 0: switching on again takes the default set (4133).
    app.execute('TOGGLE_OSNAP');
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(4133);
    expect(box('snap-enable').checked).toBe(true);
    expect(box('snap-mode-midpoint').checked).toBe(false);
    box('snap-mode-endpoint').click();
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(4132);
    box('snap-enable').click();
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(0);
    expect(osnapButton()).toBe('false');
    box('snap-enable').click();
    expect(app.bridge.getSysvarNumber('OSMODE')).toBe(36);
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

describe('the linetype chooser', () => {
  it('lists the nine linetypes, then the drawing\'s own once each', () => {
    const names = linetypeChoices(['FENCE', 'DASHED', 'fence', 'Gas']).map((c) => c.variable);
    expect(names).toEqual(['ByLayer', 'ByBlock', 'Continuous', 'Dashed', 'Dotted', 'Center', 'Hidden', 'Dashdot', 'Phantom', 'FENCE', 'Gas']);
  });

  it('offers a linetype only the file defines and makes it current for new lines', async () => {
    const app = await realPageApp({ panels: true });
    // The drawing above with a linetype table holding FENCE.
    const fence = ['0', 'TABLE', '2', 'LTYPE', '70', '1', '0', 'LTYPE', '2', 'FENCE', '70', '0', '3', 'Own',
      '72', '65', '73', '2', '40', '20.0', '49', '10.0', '49', '-10.0', '0', 'ENDTAB'].join('\n');
    app.applyDxf(DXF.replace('0\nSECTION\n2\nTABLES\n', `0\nSECTION\n2\nTABLES\n${fence}\n`), 'fence.dxf');
    app.execute('LINETYPE');
    const row = document.querySelector('[data-testid=linetype-dialog] [data-value=FENCE]') as HTMLButtonElement | null;
    expect(row).not.toBeNull();
    row!.click();
    (document.querySelector('[data-testid=linetype-dialog-ok]') as HTMLButtonElement).click();
    expect(app.bridge.getSysvarValue('CELTYPE')).toBe('FENCE');
    const before = new Set(app.bridge.getEntitiesByType('Line'));
    app.handleCommandLine('LINE', []);
    app.handleCommandLine('0,100', []);
    app.handleCommandLine('50,100', []);
    app.handleCommandLine('', []);
    const made = app.bridge.getEntitiesByType('Line').filter((id) => !before.has(id));
    expect(made).toHaveLength(1);
    // Drawn by FENCE's own pattern: dash 10, gap 10.
    expect(app.bridge.entityJson(made[0]!)?.ltPattern).toEqual([10, -10]);
  });
});

describe('applyChoice', () => {
  it('leaves the current value as it was when the selection refuses the choice', () => {
    const vars: Record<string, string> = { CELTYPE: 'ByLayer' };
    const bridge = {
      selectionIds: () => ['a'],
      setEntitiesProperty: () => ({ status: 'error', message: 'entity is on a locked layer' }),
      setSysvar: (n: string, v: string) => {
        vars[n] = v;
        return { status: 'ok' };
      },
      getSysvarValue: (n: string) => vars[n] ?? null,
    };
    expect(applyChoice(bridge as never, 'CELTYPE', 'linetype', { label: 'Dashed', entity: 'Dashed', variable: 'Dashed' }))
      .toEqual({ changed: 0, error: 'entity is on a locked layer' });
    expect(vars.CELTYPE).toBe('ByLayer');
  });
});

describe('style and alias dialogs over the real kernel', () => {
  const q = (testid: string) => document.querySelector(`[data-testid=${testid}]`) as HTMLInputElement;

  it('adds an alias the command line runs at once, keeps it, and removes it', async () => {
    const { app } = await drawing();
    app.execute('ALIASEDIT');
    q('alias-dialog-alias').value = 'zq';
    q('alias-dialog-command').value = 'circle';
    q('alias-dialog-add').click();
    expect(q('alias-dialog-status').textContent).toBe('已添加别名 ZQ → CIRCLE');
    expect(JSON.parse(localStorage.getItem('vexlora.cui.aliases.v1')!)).toEqual([{ alias: 'ZQ', command: 'CIRCLE' }]);
    q('alias-dialog-done').click();
    app.handleCommandLine('ZQ', []);
    expect(app.bridge.commandState().command).toBe('CIRCLE');
    app.execute('CANCEL');

    app.execute('CUI');
    q('alias-dialog-alias').value = 'QQ';
    q('alias-dialog-command').value = 'NOPE';
    q('alias-dialog-add').click();
    expect(q('alias-dialog-status').textContent).toBe('Unknown command: NOPE');
    // Only the user's own aliases can be removed here.
    expect(document.querySelector('[data-testid=alias-remove-L]')).toBeNull();
    q('alias-remove-ZQ').click();
    expect(app.bridge.resolveCommandName('ZQ')).toBeNull();
    expect(JSON.parse(localStorage.getItem('vexlora.cui.aliases.v1')!)).toEqual([]);
    localStorage.clear();
  });

  it('sets the dimension variables from a preset, and refuses a wrong field whole', async () => {
    const { app } = await drawing();
    app.execute('D');
    const preset = q('dimstyle-dialog-preset') as unknown as HTMLSelectElement;
    preset.value = 'Architectural';
    preset.dispatchEvent(new Event('change'));
    expect(q('dimstyle-dialog-DIMTXT').value).toBe('3');
    q('dimstyle-dialog-ok').click();
    expect([app.bridge.getSysvarValue('DIMTXT'), app.bridge.getSysvarValue('DIMSTYLE')]).toEqual([3, 'Architectural']);

    app.execute('DIMSTYLE');
    q('dimstyle-dialog-DIMTXT').value = '5';
    q('dimstyle-dialog-DIMDEC').value = '2.5';
    q('dimstyle-dialog-ok').click();
    expect(q('dimstyle-dialog-status').textContent).toBe('小数位数: 须为 0 到 8 的整数');
    expect(app.bridge.getSysvarValue('DIMTXT')).toBe(3);
    expect(document.querySelector('[data-testid=dimstyle-dialog]')?.hasAttribute('hidden')).toBe(false);

    app.execute('TEXTSTYLE');
    q('textstyle-dialog-TEXTSIZE').value = '4';
    q('textstyle-dialog-ok').click();
    expect(app.bridge.getSysvarValue('TEXTSIZE')).toBe(4);
  });
});

describe('multiline-style dialog', () => {
  const q = (testid: string) => document.querySelector(`[data-testid=${testid}]`) as HTMLInputElement;
  it.each([
    ['0.5\n-0.5', [{ offset: 0.5, color: 'ByLayer', linetype: 'ByLayer' }, { offset: -0.5, color: 'ByLayer', linetype: 'ByLayer' }]],
    ['1, 3 Dashed\n\n0 #ff8000', [{ offset: 1, color: 3, linetype: 'Dashed' }, { offset: 0, color: '#FF8000', linetype: 'ByLayer' }]],
    ['0 byblock', [{ offset: 0, color: 'ByBlock', linetype: 'ByLayer' }]],
  ])('reads the element lines %j', (text, elements) => {
    expect(parseElements(text)).toEqual({ elements });
  });

  it.each([
    ['x', { error: '偏移不是数值', line: 1 }],
    ['0\n1 300', { error: '颜色无效', line: 2 }],
    [' \n', { error: '至少需要一个元素', line: 0 }],
  ])('refuses %j', (text, error) => {
    expect(parseElements(text)).toEqual(error);
  });

  it('saves a new style, makes it current and removes it again', async () => {
    const { app } = await drawing();
    app.execute('MLSTYLE');
    const list = q('mlstyle-dialog-list') as unknown as HTMLSelectElement;
    expect(list.value).toBe('Standard');
    q('mlstyle-dialog-name').value = 'Wall';
    (q('mlstyle-dialog-elements') as unknown as HTMLTextAreaElement).value = '1.5 1\n0 2 Dashed\n-1.5 1';
    q('mlstyle-dialog-save').click();
    expect(q('mlstyle-dialog-status').textContent).toBe('已保存多线样式 Wall');
    const wall = (app.bridge.mlstyleList().styles as { name: string; elements: unknown[] }[]).find((st) => st.name === 'Wall');
    expect(wall?.elements).toEqual([
      { offset: 1.5, color: 1, linetype: 'ByLayer' }, { offset: 0, color: 2, linetype: 'Dashed' }, { offset: -1.5, color: 1, linetype: 'ByLayer' },
    ]);
    q('mlstyle-dialog-current').click();
    expect(app.bridge.mlstyleList().current).toBe('Wall');
    expect(list.selectedOptions[0]?.textContent).toBe('Wall (当前)');
    // A wrong line saves nothing.
    (q('mlstyle-dialog-elements') as unknown as HTMLTextAreaElement).value = '1\nwide';
    q('mlstyle-dialog-save').click();
    expect(q('mlstyle-dialog-status').textContent).toBe('第 2 行: 偏移不是数值');
    expect((app.bridge.mlstyleList().styles as { name: string; elements: unknown[] }[])
      .find((st) => st.name === 'Wall')?.elements).toHaveLength(3);
    q('mlstyle-dialog-remove').click();
    expect(app.bridge.mlstyleList().current).toBe('Standard');
    expect([...list.options].map((o) => o.value)).not.toContain('Wall');
    expect(document.querySelector('[data-testid=mlstyle-dialog]')?.hasAttribute('hidden')).toBe(false);
  });
});

describe('information words', () => {
  it.each([
    ['LIMITATIONS', '能力与限制:'],
    ['PRODUCTLIMITS', '能力与限制:'],
    ['XREFMATRIX', '═══ 外部参照支持 ═══'],
    ['XREFDEPTH', '═══ 外部参照嵌套 ═══'],
    ['DWGIMPORT', '═══ DWG 导入支持矩阵（诚实标注）═══'],
    ['EXPLODEINFO', '═══ EXPLODE ↔ 显示语义对照 ═══'],
    ['GRIPMATRIX', '═══ 多对象夹点编辑策略 ═══'],
    ['SPEMATRIX', '═══ SPLINEDIT 选项矩阵 ═══'],
  ])('%s prints its table', async (word, header) => {
    const app = await realPageApp();
    app.execute(word);
    const lines = outputLines(app);
    expect(lines[0]).toBe(header);
    expect(lines.length).toBeGreaterThan(2);
  });

  it('marks each row by its status and keeps the over-limit depth in the nesting table', async () => {
    const app = await realPageApp();
    app.execute('DWGIMPORT');
    expect(outputLines(app)).toContain('❌ R2004 及更新 (AC1018+): 需先转换为 DXF 或 R2000 DWG [X]');
    app.execute('XREFNEST');
    expect(outputLines(app).at(-1)).toBe('XREF: 嵌套深度 17 超过上限 16，超出部分不加载');
  });
});

describe('context menu', () => {
  it('shows a running command\'s options or the general menu, and fires the chosen command', () => {
    const menu = new ContextMenu();
    const fired: unknown[] = [];
    document.addEventListener('contextmenu:command', (e) => fired.push((e as CustomEvent).detail));
    const commands = () => [...menu.root.querySelectorAll('[data-command]')].map((b) => (b as HTMLElement).dataset.command);
    menu.show({ x: 5, y: 6, activeCommand: 'CIRCLE', commandOptions: [{ keyword: '3P', label: '三点' }, { keyword: '2P', label: '两点' }] });
    expect(menu.root.querySelector('.context-menu-header')?.textContent).toBe('CIRCLE');
    expect(commands()).toEqual(['__OPTION__:3P', '__OPTION__:2P', 'CANCEL']);
    (menu.root.querySelector('[data-command="__OPTION__:2P"]') as HTMLElement).click();
    expect(menu.isVisible()).toBe(false);
    menu.show({ x: 1, y: 1, selectionCount: 2, entityId: 'e1' });
    expect(commands().slice(0, 7)).toEqual(['COPY', 'MOVE', 'ROTATE', 'SCALE', 'MIRROR', 'PROPERTIES', 'ERASE']);
    (menu.root.querySelector('[data-command=PROPERTIES]') as HTMLElement).click();
    menu.show({ x: 1, y: 1, selectionCount: 0 });
    expect(commands().slice(0, 3)).toEqual(['__ENTER__', 'CANCEL', 'PASTE']);
    expect(fired).toEqual([{ command: '__OPTION__:2P', id: undefined }, { command: 'PROPERTIES', id: 'e1' }]);
    menu.dispose();
  });
});

describe('automation switch', () => {
  it('is on for the URL switch or the host\'s mark only', async () => {
    const { automationRequested } = await import('../../src/core/test_hooks');
    expect([
      automationRequested({ location: { search: '?automation=1' } }),
      automationRequested({ location: { search: '?lang=en&automation=true' } }),
      automationRequested({ location: { search: '?automation=0' } }),
      automationRequested({ location: { search: '' } }),
      automationRequested({ location: { search: '' }, __VEXLORA_AUTOMATION__: true }),
      automationRequested({ location: { search: '' }, __VEXLORA_AUTOMATION__: 'yes' }),
    ]).toEqual([true, true, false, false, true, false]);
  });
});

describe('a loaded drawing brings its drawing aids', () => {
  it('shows the file\'s grid and snap modes in the status bar and the snap panel', async () => {
    const app = await realPageApp({ panels: true });
    const dxf = ['0', 'SECTION', '2', 'HEADER', '9', '$GRIDMODE', '70', '1', '9', '$OSMODE', '70', '6',
      '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES', '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
    app.applyDxf(dxf, 'aids.dxf');
    expect(document.querySelector('[data-toggle=grid]')?.getAttribute('aria-pressed')).toBe('true');
    const checked = [...document.querySelectorAll('[data-testid^=snap-mode-]')]
      .filter((b) => (b as HTMLInputElement).checked).map((b) => (b as HTMLElement).dataset.testid);
    expect(checked).toEqual(['snap-mode-midpoint', 'snap-mode-center']);
  });
});
