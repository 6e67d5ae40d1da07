// @vitest-environment jsdom
// The automation commands over the real kernel: layouts and their page setups, plots, viewports,
// limits, attributes and unknown names, each answered as a record that never throws; and the
// hooks themselves, which a page not started for automation does not get.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blockStore, insertStore, setAttributesVisible } from '../../src/core/block_attributes';
import type { CadApp } from '../../src/core/app';
import { exposeTestHooks } from '../../src/core/test_hooks';
import { executeTestCommand } from '../../src/core/test_commands';
import { realPageApp } from '../support/page_app';

let app: CadApp;
const run = (command: string, args: Record<string, unknown> = {}) => executeTestCommand(app, command, args);

beforeEach(async () => {
  app = await realPageApp();
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
  blockStore.blocks.clear();
  blockStore.setCurrentBlock('*Model_Space');
  for (const r of insertStore.getAll()) insertStore.remove(r.id);
  setAttributesVisible(true);
});

describe('layouts and page setups', () => {
  it('adds, renames by id, activates and deletes layouts', () => {
    expect(run('layout-new', { name: 'Sheet' })).toEqual({ success: true, name: 'Sheet' });
    const listed = run('LAYOUT-LIST') as { names: string[]; layouts: { name: string; id: number }[] };
    expect(listed.names).toEqual(['Model', 'Sheet']);
    const id = listed.layouts.find((l) => l.name === 'Sheet')!.id;
    expect(run('LAYOUT-RENAME', { id, newName: 'Plan' })).toEqual({ success: true });
    expect(run('LAYOUT-RENAME', { newName: 'x' })).toEqual({ success: false, error: 'Layout not found' });
    expect(run('LAYOUT-ACTIVATE', { name: 'Plan' })).toEqual({ success: true });
    expect(run('LAYOUT-GET-CURRENT')).toEqual({ name: 'Plan', isModel: false, id });
    expect(run('GETVAR', { name: 'TILEMODE' })).toEqual({ value: 0, mode: 'pspace' });
    expect(run('LAYOUT-DEL', { name: 'Plan' })).toEqual({ success: true });
    expect(run('LAYOUT-DELETE', { name: 'Model' })).toEqual({ success: false });
    expect(run('GETVAR', { name: 'TILEMODE' })).toEqual({ value: 1, mode: 'mspace' });
  });

  it('records a page setup with its defaults in the kernel and reads it back', () => {
    run('LAYOUT-NEW', { name: 'Sheet' });
    expect(run('PAGESETUP', { layout: 'sheet', paper: 'A3' })).toEqual({ success: true });
    const stored = { success: true, paper: 'A3', orientation: 'landscape', scale: 1, offsetX: 0, offsetY: 0,
      margins: { top: 10, right: 10, bottom: 10, left: 10 } };
    expect(run('PAGESETUP-GET', { layout: 'Sheet' })).toEqual(stored);
    // The same record is what the kernel keeps: no second copy answers here.
    const id = (run('LAYOUT-LIST') as { layouts: { name: string; id: number }[] }).layouts.find((l) => l.name === 'Sheet')!.id;
    expect(app.bridge.getKernelPageSetup(id)).toMatchObject({ paper_size: 'A3', orientation: 'Landscape', paper_width: 420 });
    expect(run('PAGESETUP', { paper: 'Letter', orientation: 'portrait', scale: 2, offsetX: 5, margins: { left: 1 } })).toEqual({ success: true });
    expect(run('PAGESETUP-GET')).toMatchObject({ paper: 'Letter', orientation: 'portrait', scale: 2, offsetX: 5, margins: { left: 1, top: 10 } });
    expect(run('PAGESETUP')).toEqual({ success: true, dialogOpened: true });
    expect(document.querySelector('[data-testid="page-setup-dialog"]')).not.toBeNull();
  });

  it('plots the named layout at its paper and counts what was drawn', () => {
    run('LINE', { points: [[0, 0], { x: 10, y: 5 }, 'x'] });
    expect(app.bridge.entityCount()).toBe(2);
    expect(run('LINE', { points: [[0, 0]] })).toEqual({ success: false });
    run('PAGESETUP', { paper: 'A4', orientation: 'portrait' });
    const plotted = run('PLOT');
    expect(plotted).toMatchObject({ success: true, paperSize: 'A4', orientation: 'portrait', pageWidth: 210, pageHeight: 297 });
    expect(plotted.entityCount).toBeGreaterThanOrEqual(2);
    expect(document.querySelector('.plot-preview-dialog')).not.toBeNull();
  });

  it('reads the limits, with the default corners for a value that is not two numbers', () => {
    expect(run('LIMITS', { min: { x: -5, y: 2 }, max: { x: 420, y: 297 } })).toEqual({ success: true });
    expect(run('LIMITS-GET')).toEqual({ min: { x: -5, y: 2 }, max: { x: 420, y: 297 } });
    app.bridge.setSysvar('LIMMIN', 'nowhere');
    expect((run('LIMITS-GET') as { min: unknown }).min).toEqual({ x: 0, y: 0 });
  });
});

describe('viewports', () => {
  it('creates, scales with the XP form, locks and lists viewports of the layout', () => {
    run('LAYOUT-NEW', { name: 'Sheet' });
    run('LAYOUT-ACTIVATE', { name: 'Sheet' });
    const made = run('MVIEW', { subcommand: 'create', x: 10, y: 20, w: 100, h: 50 });
    expect(made).toMatchObject({ success: true });
    const id = String(made.viewportId);
    expect(made.message).toBe(`已创建视口 ${id} (10,20 100x50)`);
    expect(run('MVIEW', { action: 'SCALE', id, scale: '1/50xp' })).toEqual({ success: true, message: `视口 ${id} 比例设为 1:0.02` });
    expect(run('MVIEW', { action: 'SCALE', id, scale: '1/0xp' })).toEqual({ success: false, message: '无效的比例值: 1/0xp' });
    expect(run('MVIEW', { subcommand: 'LOCK', args: [id] })).toEqual({ success: true, message: `视口 ${id} 已锁定` });
    expect(run('MVIEW', { subcommand: 'LOCK', id: 'nope' })).toEqual({ success: false, message: '视口 nope 未找到' });
    const hooks = hooksOf();
    expect(hooks.getViewport(id)).toMatchObject({ id, x: 10, y: 20, width: 100, height: 50, locked: true });
    expect(hooks.getViewport(id).scale).toBeCloseTo(0.02);
    expect(hooks.getViewportsForLayout('Sheet').map((v: { id: string }) => v.id)).toEqual([id]);
    expect(hooks.getViewportsForLayout('Model')).toEqual([]);
    expect(run('MVIEW', { subcommand: 'SELECT', id })).toEqual({ success: true, message: `已选择视口 ${id}` });
    expect(hooks.getActiveViewportId()).toBe(id);
    // Work through a locked viewport cannot pan it.
    expect(run('PAN')).toEqual({ success: false, message: 'Viewport is locked' });
    expect(run('MVIEW', { subcommand: 'TWIST' })).toEqual({ success: false, message: '未知 MVIEW 子命令: TWIST' });
  });

  it('moves the camera and crops the window of a viewport in the kernel', () => {
    run('LAYOUT-NEW', { name: 'Sheet' });
    run('LAYOUT-ACTIVATE', { name: 'Sheet' });
    const id = String(run('MVIEW', { subcommand: 'CREATE', x: 0, y: 0, w: 100, h: 50 }).viewportId);
    run('MVIEW', { subcommand: 'SCALE', id, scale: '0.5xp' });
    expect(run('MVIEW', { subcommand: 'CAMERA', args: [id, 30, '40'] }))
      .toEqual({ success: true, message: `视口 ${id} 相机目标设为 (30, 40)` });
    const kernel = () => app.bridge.viewportList().find((v) => v.id === id)!;
    expect(kernel().view_center).toEqual({ x: 30, y: 40 });
    expect(run('MVIEW', { subcommand: 'CAMERA', id, targetX: 'east' })).toEqual({ success: false, message: '无效的相机目标坐标' });
    expect(run('MVIEW', { subcommand: 'CAMERA', id: 'nope' })).toEqual({ success: false, message: '视口 nope 未找到' });
    // Cropping keeps the model where it was on the paper: the new centre shows what lay under it.
    expect(run('MVIEW', { subcommand: 'CLIP', id, minX: 10, minY: 5, maxX: 60, maxY: 45 }))
      .toEqual({ success: true, message: `视口 ${id} 裁剪设为 (10,5)-(60,45)` });
    expect(kernel()).toMatchObject({ center: { x: 35, y: 25 }, width: 50, height: 40 });
    expect(kernel().view_center.x).toBeCloseTo(30 + (35 - 50) / 0.5);
    expect(kernel().scale).toBeCloseTo(0.5);
    expect(run('MVIEW', { subcommand: 'CLIP', id, maxX: 'wide' })).toEqual({ success: false, message: '无效的裁剪边界' });
    expect(run('MVIEW', { subcommand: 'CLIP', args: ['nope', 0, 0, 1, 1] })).toEqual({ success: false, message: '视口 nope 未找到' });
  });
});

describe('attributes and the insert store', () => {
  it('defines attributes, places inserts with their defaults and synchronises them', () => {
    expect(run('ATTDEF', { tag: 'a', default: '1' })).toMatchObject({ success: true, tag: 'a' });
    blockStore.setCurrentBlock('door');
    run('ATTDEF', { tag: 'width', prompt: 'Width?', default: '900' });
    const placed = run('INSERT', { blockName: 'door', x: 3 });
    expect(placed).toMatchObject({ success: true, message: 'INSERT: block door at (3, 0)', insertId: 'INSERT_1',
      attributes: { WIDTH: '900' }, hasAttributes: true });
    run('INSERT', { blockName: 'door', attributes: { WIDTH: '800', X: 'old' } });
    run('ATTDEF', { tag: 'height', default: '2100' });
    // The drawing holds no block "door", which the kernel says; the page's own records follow
    // their page definitions all the same.
    expect(run('ATTSYNC', { blockName: 'door' })).toMatchObject({ success: false });
    expect(insertStore.get('INSERT_2')!.attributes).toEqual({ WIDTH: '800', HEIGHT: '2100' });
    expect(run('ATTVISIBLE', { visible: false })).toMatchObject({ message: 'ATTVISIBLE: attributes hidden', visible: false });
    expect(run('ATTVISIBLE')).toMatchObject({ message: 'ATTVISIBLE: toggled to shown', visible: true });
  });

  it('records the block references INSERT places in the drawing, and ATTSYNC reaches them', () => {
    const p = (code: number, value: string | number) => `${String(code).padStart(3)}\n${value}\n`;
    expect(app.bridge.loadDxf([
      p(0, 'SECTION'), p(2, 'BLOCKS'), p(0, 'BLOCK') + p(8, '0') + p(2, 'B') + p(70, 0) + p(10, 0) + p(20, 0),
      p(0, 'LINE') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 1) + p(21, 1), p(0, 'ENDBLK'), p(0, 'ENDSEC'),
      p(0, 'SECTION'), p(2, 'ENTITIES'), p(0, 'ENDSEC'), p(0, 'EOF'),
    ].join('')).status).toBe('ok');
    app.execute('INSERT');
    for (const line of ['B', '5,6', '1', '0']) if (app.commandRunning()) app.handleCommandLine(line, []);
    expect(app.commandRunning()).toBe(false);
    const [record] = insertStore.getAll();
    expect(record).toMatchObject({ blockName: 'B', x: 5, y: 6, attributes: {} });
    expect(app.bridge.entityJson(record!.entityId!)?.block_name).toBe('B');
    // The kernel counts its own references once.
    expect(hooksOf().entityCount()).toBe(app.bridge.entityCount());
    blockStore.setCurrentBlock('B');
    run('ATTDEF', { tag: 'NO', default: '7' });
    // The kernel counts the drawing's reference; the page's definition is none of the drawing's.
    expect(run('ATTSYNC', { blockName: 'B' })).toMatchObject({ synced: 1, added: 0, removed: 0 });
    expect(insertStore.get(record!.id)!.attributes).toEqual({ NO: '7' });
  });

  it('answers ATTSYNC from the drawing: any case of the name, erased references gone', () => {
    expect(run('ATTSYNC')).toMatchObject({ success: true, synced: 0, added: 0, removed: 0 });
    const typed = (word: string, ...lines: string[]) => {
      app.bridge.beginCommand(word);
      for (const line of lines) app.bridge.enterText(line);
      expect(app.commandRunning()).toBe(false);
    };
    app.bridge.executeCommandString('LINE 0,0 10,0');
    typed('ATTDEF', 'ROOM', 'Room number', '101', '', '2,2');
    app.bridge.beginCommand('BLOCK');
    app.bridge.enterText('door');
    app.bridge.enterText('0,0');
    app.bridge.selectWindow(-1, -1, 30, 30, false);
    app.bridge.enterText('');
    app.bridge.enterText('D');
    expect(app.commandRunning()).toBe(false);
    typed('INSERT', 'door', '5,5', '', '', '');
    typed('INSERT', 'door', '50,5', '', '', '');
    const refs = () => app.bridge.getEntitiesByType('Insert');
    expect(refs()).toHaveLength(2);
    expect(run('ATTSYNC', { blockName: 'DOOR' })).toEqual({
      success: true, message: 'ATTSYNC: synced 2 inserts, added 0 attrs, removed 0 attrs', synced: 2, added: 0, removed: 0,
    });
    app.bridge.modifyErase([refs()[0]!]);
    expect(run('ATTSYNC')).toMatchObject({ success: true, synced: 1 });
    expect(run('ATTSYNC', { blockName: 'window' })).toMatchObject({ success: false });
    expect(app.commandRunning()).toBe(false);
  });

  it('counts inserts of the store with the kernel\'s entities', () => {
    const hooks = hooksOf();
    const before = hooks.entityCount();
    run('INSERT', { blockName: 'pump' });
    expect(hooks.entityCount()).toBe(before + 1);
  });
});

describe('answers', () => {
  it.each([
    ['FOO', {}, { success: false, error: 'Unknown test command: FOO' }],
    ['dimedit', { dimensionId: 'none' }, { success: false, error: 'Dimension not found' }],
    ['DIMSTYLE', { preset: 'ISO-25' }, { success: true, message: 'DIMSTYLE: applied preset ISO-25', preset: 'ISO-25' }],
    ['DIMSTYLE', { preset: 'Gothic' }, { success: true, message: 'DIMSTYLE: applied preset Gothic', preset: 'Gothic' }],
  ])('%s %j answers %j', (command, args, answer) => {
    expect(run(command, args)).toEqual(answer);
  });

  it('edits the kernel\'s dimension it made, and names the missing argument', () => {
    const hooks = hooksOf();
    const before = hooks.entityCount();
    const made = run('DIMLINEAR', { x1: 0, y1: 0, x2: 10, y2: 0, offsetY: 5 }) as { dimensionId: string };
    expect(made).toMatchObject({ success: true, message: 'DIMLINEAR: created dimension from (0,0) to (10,0)' });
    const id = made.dimensionId;
    expect(app.bridge.getEntitiesByType('Dimension')).toEqual([id]);
    expect(hooks.entityCount()).toBe(before + 1);
    expect(hooks.getEntities().filter((e: { type: string }) => e.type === 'Dimension').map((e: { id: string }) => e.id)).toEqual([id]);
    expect(run('DIMEDIT', { dimensionId: id, mode: 'New' })).toEqual({ success: false, error: 'newText required for mode=New' });
    expect(run('DIMEDIT', { dimensionId: id, mode: 'Spin' })).toEqual({ success: false, error: 'Unknown mode: Spin' });
    expect(run('DIMEDIT', { dimensionId: id, mode: 'Home' })).toEqual({ success: true, message: `DIMEDIT: Home applied to ${id}` });
    expect(run('DIMEDIT', { dimensionId: id, mode: 'New', newText: 'L1' })).toMatchObject({ success: true });
    expect(app.bridge.entityJson(id)).toMatchObject({ textPoint: { x: 5, y: 0 }, textOverride: 'L1' });
    expect(hooks.getEngine().updateEntity(id, { textPoint: { x: 2, y: 7 }, customText: 'L2' })).toBe(true);
    expect(app.bridge.entityJson(id)).toMatchObject({ textPoint: { x: 2, y: 7 }, textOverride: 'L2' });
    expect(hooks.getEngine().updateEntity(id, { nonsense: 1 })).toBe(false);
    expect(hooks.getEngine().updateEntity('nope', { customText: 'x' })).toBe(false);
  });

  it('finds no dimension under the id of another kind of entity', () => {
    const line = app.bridge.addLine(0, 0, 5, 5);
    expect(run('DIMEDIT', { dimensionId: line, mode: 'Home' })).toEqual({ success: false, error: 'Dimension not found' });
  });
});

describe('publication', () => {
  afterEach(() => {
    for (const k of ['__VEXLORA_AUTOMATION__', '__cad_test_hooks', '__cad_engine', '__cad_renderer', 'blockStore', 'handleINSERT']) {
      delete (window as unknown as Record<string, unknown>)[k];
    }
  });

  it('publishes the stores and the insert function only to a page started for automation', () => {
    const names = ['__cad_test_hooks', '__cad_engine', 'blockStore', 'handleINSERT', '__vexlora_attributes'];
    expect(names.filter((k) => k in window)).toEqual([]);
    (window as unknown as Record<string, unknown>).__VEXLORA_AUTOMATION__ = true;
    exposeTestHooks(app);
    expect(names.filter((k) => k in window)).toEqual(['__cad_test_hooks', '__cad_engine', 'blockStore', 'handleINSERT']);
  });
});

/** The hooks record, published for this test as for a page started for automation. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function hooksOf(): any {
  const w = window as unknown as Record<string, unknown>;
  w.__VEXLORA_AUTOMATION__ = true;
  exposeTestHooks(app);
  const hooks = w.__cad_test_hooks;
  for (const k of ['__VEXLORA_AUTOMATION__', '__cad_test_hooks', '__cad_engine', '__cad_renderer', 'blockStore', 'handleINSERT']) delete w[k];
  return hooks;
}
