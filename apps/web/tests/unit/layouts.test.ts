// @vitest-environment jsdom
// Layout tabs and paper-space viewports: the naming rule of new layouts, what the layout,
// viewport and space words answer and refuse (and that a refusal changes nothing), and over the
// real kernel the tabs, the default viewport, the viewport edits and the spaces as a user moves
// between them and between drawings.
import { describe, expect, it } from 'vitest';
import { nextLayoutName } from '../../src/widgets/layout_tabs';
import { viewportScaleLabel } from '../../src/core/viewports';
import { ok, outputLines, pageApp, realPageApp } from '../support/page_app';

describe('new layout names', () => {
  it.each([
    [['Model'], undefined, 'Layout1'],
    // The count gives Layout2, which is taken.
    [['Model', 'Layout2'], undefined, 'Layout3'],
    [['Model', 'Layout1', 'Layout2'], undefined, 'Layout3'],
    [['Model', 'A10'], 'A10', 'A11'],
    [['Model', 'Plan'], 'Plan', 'Plan1'],
    [['Model', 'Plan', 'Plan1'], 'Plan', 'Plan2'],
    [['Model', 'B09'], 'B09', 'B10'],
    [['Model'], '  Sheet  ', 'Sheet'],
    [['Model'], '   ', 'Layout1'],
  ])('with %j taken, %j becomes %s', (taken, wish, expected) => {
    expect(nextLayoutName(taken, taken.length - 1, wish)).toBe(expected);
  });
});

describe('viewport scale labels', () => {
  it.each([
    [1, '1:1'],
    [0.5, '1:2'],
    [4, '4:1'],
    [0.02, '1:50'],
    // A view fitted to the model reads as a rounded ratio, not as every figure of its factor.
    [1 / 3.035477139062796, '1:3.04'],
    [2.5, '2.5:1'],
    [1 / 12.345, '1:12.3'],
    [1 / 250.4, '1:250'],
    [0, '1:1'],
    [Number.NaN, '1:1'],
  ])('paper per model %f reads %s', (scale, label) => {
    expect(viewportScaleLabel(scale)).toBe(label);
  });
});

const TILEMODE_USAGE = 'TILEMODE 需要 0(图纸空间) 或 1(模型空间)';
const CHANGES = ['set_sysvar', 'enter_paper_space', 'enter_model_space', 'enter_viewport', 'layout_create', 'layout_remove',
  'layout_rename', 'layout_set_current', 'viewport_create', 'viewport_delete', 'viewport_set_lock', 'viewport_set_scale'];

describe('layout, viewport and space words', () => {
  it.each([
    ['TILEMODE 2', TILEMODE_USAGE],
    ['TILEMODE', TILEMODE_USAGE],
    ['TILEMODE 1.5', TILEMODE_USAGE],
    ['TILEMODE -1', TILEMODE_USAGE],
    ['SETVAR TILEMODE 2', TILEMODE_USAGE],
    ['LAYOUT', 'LAYOUT [新建(New)/删除(Delete)/设置(Set)/列表(List)]'],
    ['LAYOUT DELETE', '用法: LAYOUT DELETE <布局名>'],
    ['LAYOUT DEL Model', '无法删除布局: Model'],
    ['LAYOUT SET', '用法: LAYOUT SET <布局名>'],
    ['LAYOUT SET Nowhere', '无法切换布局: Nowhere'],
    ['LAYOUT LIST', '布局: Model *, Sheet'],
    ['LAYOUT RENAME', '未知子命令: RENAME'],
    ['MVIEW DELETE', '用法: VIEWPORT DELETE <视口ID>'],
    ['VIEWPORT SEL', '用法: VIEWPORT SELECT <视口ID>'],
    ['VPORTS SELECT vp-9', '无法选择视口: vp-9'],
    ['MVIEW LIST', '无活动视口'],
    ['VIEWPORT LOCK vp-1', '用法: VIEWPORT LOCK <视口ID> <ON|OFF>'],
    ['VPORTS SPIN', '未知子命令: SPIN'],
  ])('%s answers "%s" and changes nothing', async (line, answer) => {
    const { app, log } = await pageApp({
      layout_list: () => ok({
        current_id: 0,
        layouts: [{ id: 0, name: 'Model', is_model: true, tab_order: 0 }, { id: 1, name: 'Sheet', is_model: false, tab_order: 1 }],
      }),
      viewport_list: () => ok({ viewports: [] }),
    });
    app.execute(line);
    expect(outputLines(app).at(-1)).toBe(answer);
    expect(log.calls.filter((c) => CHANGES.some((m) => c.startsWith(`${m}(`)))).toEqual([]);
    expect(app.bridge.getTileMode()).toBe(1);
  });

  it('routes each word to its space, and TILEMODE 0 on the Model layout opens a paper layout', async () => {
    const app = await realPageApp();
    const space = () => document.querySelector('.status-space')!.textContent;
    app.execute('TILEMODE 0');
    expect(outputLines(app).at(-1)).toBe('PSPACE - TILEMODE=0 图纸空间模式');
    expect(app.ui.layoutTabs!.getActiveLayout()).toMatchObject({ name: 'Layout1', isModel: false });
    expect(space()).toBe('PSPACE');
    // The new layout opened with its default viewport, so MSPACE works through it.
    app.execute('MSPACE');
    expect(outputLines(app).at(-1)).toBe('MSPACE: 进入模型空间（TILEMODE=1）');
    expect(space()).toBe('MSPACE');
    expect(app.ui.layoutTabs!.getActiveLayout()!.name).toBe('Layout1');
    app.execute('PSPACE');
    expect(outputLines(app).at(-1)).toBe('PSPACE: 返回图纸空间（TILEMODE=0）');
    expect(space()).toBe('PSPACE');
    app.execute('TILEMODE 1');
    expect(app.ui.layoutTabs!.getActiveLayout()!.isModel).toBe(true);
    expect(app.bridge.getSysvarValue('TILEMODE')).toBe(1);
    app.execute('TILEMODE 2');
    expect(JSON.parse(app.bridge.getSysvar('TILEMODE'))).toMatchObject({ value: 1 });
    expect(app.bridge.saveDxfToString()).toMatch(/\$TILEMODE\n\s*70\n\s*1\n/);
  });
});

describe('viewports of a paper layout over the real kernel', () => {
  it('hit-tests the newest, activates, moves, crops and deletes through the kernel', async () => {
    const app = await realPageApp();
    app.execute('LAYOUT NEW Sheet');
    app.execute('LAYOUT SET Sheet');
    const vps = app.ui.viewports!;
    const [first] = vps.getViewportsForLayout('Sheet');
    expect(first).toMatchObject({ x: -200, y: -200, width: 400, height: 400 });
    const second = vps.createViewport('Sheet', 100, 100, 50, 50);
    if (typeof second === 'string') throw new Error(second);
    // The default viewport stays active; the newer one wins where they overlap, edges included.
    expect(vps.getActiveViewport()!.id).toBe(first!.id);
    expect(vps.hitTest(150, 150)).toBe(second.id);
    expect(vps.hitTest(0, 0)).toBe(first!.id);
    expect(vps.hitTest(200.5, 0)).toBeNull();

    const notices: string[] = [];
    vps.onViewportChange((v) => notices.push(`${v.id} ${v.viewCenter.x},${v.viewCenter.y}`));
    expect(vps.activateViewport(second.id.toUpperCase())).toBe(true);
    expect(vps.setViewportCamera(second.id, 7, 8)).toBe(true);
    expect(vps.setViewportClip(second.id, 110, 110, 130, 120)).toBe(true);
    const cropped = vps.getActiveViewport()!;
    expect(cropped).toMatchObject({ x: 110, y: 110, width: 20, height: 10 });
    expect(cropped.clipBounds).toEqual({ minX: 110, minY: 110, maxX: 130, maxY: 120 });
    expect(notices[0]).toBe(`${second.id} ${second.viewCenter.x},${second.viewCenter.y}`);
    expect(notices[1]).toBe(`${second.id} 7,8`);
    expect(notices).toHaveLength(3);

    expect(vps.deleteViewport(second.id)).toBe(true);
    expect(vps.getActiveViewport()!.id).toBe(first!.id);
    expect(vps.deleteViewport(second.id)).toBe(false);
    expect(vps.activateViewport('no-such-viewport')).toBe(false);
    expect(vps.getViewportsForLayout('Model')).toEqual([]);
  });

  it('removing the layout shown brings the page back to the Model layout', async () => {
    const app = await realPageApp();
    app.execute('LAYOUT NEW Sheet');
    app.execute('LAYOUT SET Sheet');
    app.execute('MSPACE');
    expect(document.querySelector('.status-space')!.textContent).toBe('MSPACE');
    app.execute('LAYOUT DELETE Sheet');
    expect(app.ui.layoutTabs!.getLayouts().map((l) => [l.name, l.isActive])).toEqual([['Model', true]]);
    expect(document.querySelector('.status-space')!.textContent).toBe('MODEL');
    expect(app.bridge.getTileMode()).toBe(1);
    expect(JSON.parse(app.bridge.getSysvar('TILEMODE'))).toMatchObject({ value: 1 });
  });
});
