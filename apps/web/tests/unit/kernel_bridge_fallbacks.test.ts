import { describe, expect, it, vi } from 'vitest';
import { CadBridge, parseJson } from '../../src/bridge/kernel_bridge';
import { REQUIRED_KERNEL_METHODS } from '../../src/bridge/kernel_types';
import { bridgeOver, cdb1, fakeModule } from '../support/fake_kernel';
import { loadNodeKernel } from '../support/node_kernel';

describe('bridge start-up check', () => {
  it('refuses a kernel that lacks methods the bridge calls, naming them, by default under test', async () => {
    const bridge = new CadBridge(async () => fakeModule({ clear: () => undefined, view_json: () => '{}' }, { bare: true }));
    const failure = bridge.initialize();
    const lacking = REQUIRED_KERNEL_METHODS.filter((name) => name !== 'clear' && name !== 'view_json');
    await expect(failure).rejects.toThrow(`内核缺少方法: ${lacking.join(', ')}`);
    await expect(failure).rejects.not.toThrow(/view_json/);
    expect(bridge.engine).toBeNull();
  });

  it('starts a release build without them, reports them, and throws when one is called', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const all = Object.fromEntries(REQUIRED_KERNEL_METHODS.map((name) => [name, () => '{"status":"ok"}']));
    delete all.save_dxf_to_string;
    delete all.undo;
    const bridge = new CadBridge(async () => fakeModule(all, { bare: true }), false);
    await bridge.initialize();
    expect(bridge.missingKernelMethods()).toEqual(['save_dxf_to_string', 'undo']);
    expect(error).toHaveBeenCalledWith('内核缺少方法: save_dxf_to_string, undo');
    expect(() => bridge.undo()).toThrow('内核缺少方法: undo');
    expect(() => bridge.saveDxfToString()).toThrow('内核缺少方法: save_dxf_to_string');
    error.mockRestore();
  });
});

describe('bridge dimensions', () => {
  it('passes the kernel\'s dimension replies on, and an unreadable one as an error', async () => {
    const made = '{"status":"ok","entityId":"e1","message":""}';
    const bridge = await bridgeOver({ dim_radius: () => made, dim_diameter: () => 'oops' });
    expect(bridge.dimRadius(0, 0, 1)).toEqual({ status: 'ok', entityId: 'e1', message: '' });
    expect(bridge.dimDiameter(0, 0, 2)).toEqual({ status: 'error' });
  });
});

describe('bridge fallbacks', () => {
  it('throws "CAD engine not initialized" before the kernel is loaded', () => {
    const bridge = new CadBridge(async () => { throw new Error('no kernel'); });
    expect(() => bridge.view()).toThrow('CAD engine not initialized');
  });

  it('shares one load between callers and keeps a failed load failed', async () => {
    let loads = 0;
    const bridge = new CadBridge(async () => { loads++; throw new Error('fetch failed'); });
    await expect(Promise.all([bridge.initialize(), bridge.initialize()])).rejects.toThrow('fetch failed');
    await expect(bridge.initialize()).rejects.toThrow('fetch failed');
    expect(loads).toBe(1);
    expect(bridge.engine).toBeNull();
  });

  it.each([
    ['cut', '{"status":"ok"'],
    ['empty', ''],
    ['not text', 42],
    ['the wrong shape', '[1,2]'],
  ])('gives each method its fallback for a %s answer', async (_name, answer) => {
    const reply = () => answer as never;
    const bridge = await bridgeOver({
      view_json: reply, begin_command: reply, enter_text: reply, pointer_move: reply,
      repeat_last_command: reply, query_snap: reply, layers_json: reply,
      extents_json: reply, world_to_screen: reply, command_state: reply,
    });
    expect(bridge.view()).toEqual({ scale: 1, offsetX: 0, offsetY: 0 });
    expect(bridge.beginCommand('LINE')).toEqual({ status: 'error' });
    expect(bridge.enterText('5')).toEqual({ status: 'ignored' });
    expect(bridge.pointerMove(1, 2)).toEqual({ trackingLines: [], rubberBand: null });
    expect(bridge.repeatLastCommand()).toEqual({ status: 'idle' });
    expect(bridge.commandState()).toEqual({ status: 'error' });
    expect(bridge.querySnap(3, 4)).toEqual({ found: false, x: 3, y: 4 });
    expect(bridge.extents()).toBeNull();
    expect(bridge.worldToScreen(1, 1)).toEqual({ x: 0, y: 0 });
    if (answer !== '[1,2]') expect(bridge.layers()).toEqual([]);
  });

  it('answers fallbacks for methods that answer nothing', async () => {
    const bridge = await bridgeOver({});
    expect(bridge.dataVersion()).toBe(0);
    expect(bridge.entityCount()).toBe(0);
    expect(bridge.displayList()).toEqual([]);
    expect(bridge.click(0, 0)).toEqual({ status: 'error' });
    expect(bridge.selectWindow(0, 0, 1, 1, true)).toEqual([]);
    expect(bridge.canUndo()).toBe(false);
    expect(bridge.filename()).toBeUndefined();
    expect(bridge.lastCommandName()).toBe('');
    expect(bridge.getSysvarValue('OSMODE')).toBeNull();
    expect(() => bridge.setView(1, 0, 0)).not.toThrow();
    expect(bridge.executeCommandString('LINE 0 0 1 1')).toEqual({ status: 'error', message: 'undefined' });
    expect(bridge.addLine(0, 0, 1, 1)).toBe('');
    expect(() => bridge.saveDxfToString()).toThrow(/save_dxf_to_string/);
  });

  it('lets kernel errors through except where the page catches them', async () => {
    const boom = () => { throw new Error('kernel trap'); };
    const bridge = await bridgeOver({
      undo: boom, executeCommandString: boom, alias_list: boom, alias_import_pgp: boom, mlstyle_list: boom,
      display_list_binary_fast: boom, display_list: () => '[{"id":"j","type":"Line"}]',
    });
    expect(() => bridge.undo()).toThrow('kernel trap');
    expect(bridge.executeCommandString('X')).toEqual({ status: 'error', message: 'kernel trap' });
    expect(bridge.aliasList()).toEqual([]);
    expect(bridge.aliasImportPgp('x')).toMatchObject({ status: 'error', message: 'parse failed' });
    expect(bridge.mlstyleList()).toEqual({ styles: [], current: 'Standard' });
    expect(bridge.displayList().map((e) => e.id)).toEqual(['j']);
  });

  it('parses the exact JSON value and falls back only for garbage', () => {
    expect(parseJson('null', null)).toBeNull();
    expect(parseJson('{"a":1}', {})).toEqual({ a: 1 });
    expect(parseJson('nope', { b: 2 })).toEqual({ b: 2 });
    expect(parseJson(undefined, [])).toEqual([]);
  });
});

describe('bridge display cache', () => {
  it('tells the changes of the deltas applied since a list version, and none past a whole fetch', async () => {
    let version = 3n;
    let delta = '';
    const bridge = await bridgeOver({
      data_version: () => version,
      display_list_binary_fast: () =>
        cdb1([{ m: { id: 'a', type: 'Line' }, k: 1, o: 0, n: 4, u: false }], [0, 0, 1, 1]),
      display_list: () => '[]',
      display_list_delta: (() => delta) as never,
    });
    bridge.displayItems();
    expect(bridge.displayChangesSince(3)).toBeNull();
    const step = (v: bigint, d: object) => {
      version = v;
      delta = JSON.stringify({ fullResync: false, removed: [], upserted: [], version: Number(v), ...d });
      bridge.displayItems();
    };
    step(4n, { upserted: [{ id: 'b', type: 'Line', x1: 1 }] });
    step(5n, { removed: ['a'], upserted: [{ id: 'c', type: 'Arc' }, { id: 'b', type: 'Line', x1: 2 }], before: { c: 'b' } });
    // An item upserted twice keeps its first place with its last record.
    expect(bridge.displayChangesSince(3)).toEqual({
      removed: ['a'], upserted: [{ id: 'b', type: 'Line', x1: 2 }, { id: 'c', type: 'Arc' }], placed: new Set(['c']),
    });
    expect(bridge.displayChangesSince(4)!.upserted.map((u) => u.id)).toEqual(['c', 'b']);
    expect(bridge.displayChangesSince(5)).toEqual({ removed: [], upserted: [] });
    step(6n, { fullResync: true });
    expect(bridge.displayChangesSince(5)).toBeNull();
    expect(bridge.displayChangesSince(6)).toBeNull();
  });

  it('builds from the binary list, patches with deltas and rebuilds on a full resync', async () => {
    let version = 3n;
    let delta = '';
    const seen: bigint[] = [];
    const bridge = await bridgeOver({
      data_version: () => version,
      display_list_binary_fast: () =>
        cdb1([{ m: { id: 'a', type: 'Line' }, k: 1, o: 0, n: 4, u: false }], [0, 0, 1, 1]),
      display_list: () => '[]',
      display_list_delta: ((since: bigint) => { seen.push(since); return delta; }) as never,
    });
    expect(bridge.displayList().map((e) => e.id)).toEqual(['a']);
    expect(bridge.displayList()).toBe(bridge.displayCache!.list);
    expect(seen).toEqual([]);

    version = 5n;
    delta = JSON.stringify({ fullResync: false, removed: [], upserted: [{ id: 'b', type: 'Circle' }], version: 4 });
    expect(bridge.displayList().map((e) => e.id)).toEqual(['a', 'b']);
    expect(seen).toEqual([3n]);
    expect(bridge.displayCache!.version).toBe(4);

    // The next delta patches the same indexed list rather than one made afresh.
    const index = bridge.displayCache!.index;
    expect(index).not.toBeNull();
    version = 6n;
    delta = JSON.stringify({ fullResync: false, removed: ['a'], upserted: [{ id: 'c', type: 'Arc' }], version: 6 });
    expect(bridge.displayList().map((e) => e.id)).toEqual(['b', 'c']);
    expect(bridge.displayItems().length).toBe(2);
    expect(bridge.displayCache!.index).toBe(index);

    version = 7n;
    delta = JSON.stringify({ fullResync: true, removed: [], upserted: [], version: 7 });
    expect(bridge.displayList().map((e) => e.id)).toEqual(['a']);
    expect(bridge.displayCache!.version).toBe(7);
  });

  it('uses the JSON list when the binary list is unreadable', async () => {
    const bridge = await bridgeOver({
      data_version: () => 1n,
      display_list_binary_fast: () => new Uint8Array(15),
      display_list: () => '[{"id":"j","type":"Point","x":1,"y":2}]',
    });
    expect(bridge.displayList()).toEqual([{ id: 'j', type: 'Point', x: 1, y: 2 }]);
  });
});

describe('bridge system variables', () => {
  async function withStore() {
    const store = new Map<string, string>([['TILEMODE', '0'], ['LTSCALE', '2']]);
    const calls: string[] = [];
    const bridge = await bridgeOver({
      get_sysvar: ((name: string) => {
        const v = store.get(name.toUpperCase());
        if (v === undefined) return '{"status":"error","message":"unknown sysvar"}';
        return JSON.stringify({ status: 'ok', value: Number.isFinite(Number(v)) ? Number(v) : v });
      }) as never,
      set_sysvar: ((name: string, value: string) => { store.set(name.toUpperCase(), value); return '{"status":"ok"}'; }) as never,
      enter_model_space: () => { calls.push('mspace'); return '{"status":"ok","mode":"mspace"}'; },
      enter_paper_space: ((id: bigint) => { calls.push(`pspace ${id}`); return '{"status":"ok","mode":"pspace"}'; }) as never,
    });
    return { bridge, store, calls };
  }

  it('reports TILEMODE as the kernel has it, and switches it through the kernel\'s space methods', async () => {
    const { bridge, store, calls } = await withStore();
    expect(bridge.getSysvarValue('TILEMODE')).toBe(0);
    expect(bridge.getTileMode()).toBe(0);
    bridge.setSysvar('TILEMODE', '1');
    store.set('TILEMODE', '1');
    expect(bridge.getSysvarValue('TILEMODE')).toBe(1);
    bridge.setSysvar('TILEMODE', '0');
    // Start-up enters model space; the value itself is never written past the space methods.
    expect(calls).toEqual(['mspace', 'mspace', 'pspace 0']);
    expect(store.get('TILEMODE')).toBe('1');
  });

  it('reads every variable, dimension ones included, from the drawing the kernel has open', async () => {
    const { bridge, store } = await withStore();
    expect(bridge.setSysvar('dimtxt', '3.5')).toEqual({ status: 'ok' });
    expect(bridge.getSysvarValue('DIMTXT')).toBe(3.5);
    // Another drawing's value is its own: nothing the page set earlier stands in front of it.
    store.set('DIMTXT', '9');
    expect(bridge.getSysvarNumber('dimtxt')).toBe(9);
    bridge.setSysvar('DIMSTYLE', 'ISO-25');
    expect(bridge.getSysvarString('DIMSTYLE')).toBe('ISO-25');
    expect(bridge.getSysvarValue('LTSCALE')).toBe(2);
    expect(bridge.getSysvarNumber('NOPE')).toBeNull();
  });
});

describe('bridge selection, dimensions and references', () => {
  it.each([
    ['{"commandWindow":true}', null],
    ['', []],
    [undefined, []],
    ['a', ['a']],
    ['3b1c-e,44f0-a,9d', ['3b1c-e', '44f0-a', '9d']],
  ])('takes the window\'s packed answer %j as %j', async (answer, ids) => {
    const bridge = await bridgeOver({ select_window_packed: () => answer as never, selection_ids_packed: () => answer as never });
    expect(bridge.selectWindow(0, 0, 1, 1, false)).toEqual(ids);
    if (ids) expect(bridge.selectionIds()).toEqual(ids);
  });

  it('answers the kernel\'s reply to a dimension as it is: its entity id, or its refusal', async () => {
    const bridge = await bridgeOver({
      dim_linear: () => '{"status":"error","message":"no"}',
      dim_aligned: () => '{"status":"ok","entityId":"e-7","message":""}',
    });
    expect(bridge.dimLinear(0, 0, 3, 4, 0, 5)).toEqual({ status: 'error', message: 'no' });
    expect(bridge.dimAligned(0, 0, 3, 4, 0, 5)).toEqual({ status: 'ok', entityId: 'e-7', message: '' });
  });

  it('takes external-reference actions to the kernel, which says what the browser cannot read', async () => {
    const bridge = new CadBridge(loadNodeKernel);
    await bridge.initialize();
    const arg = (o: object) => JSON.stringify(o);
    expect(bridge.xrefCommand('attach', arg({ name: 'base', path: 'C:/a.dxf' }))).toMatchObject({
      status: 'ok', message: 'XREF ATTACH: base = C:/a.dxf', note: expect.stringMatching(/未读取文件内容/),
    });
    expect(bridge.xrefCommand('overlay', arg({ name: 'site', path: 'b.dxf' }))).toMatchObject({ status: 'ok' });
    expect(bridge.xrefCommand('unload', arg({ name: 'site' }))).toMatchObject({ status: 'ok' });
    expect(bridge.xrefCommand('reload', '{}')).toMatchObject({ status: 'ok', note: expect.stringMatching(/浏览器无法按路径读取文件/) });
    expect(bridge.xrefCommand('detach', arg({ name: 'nope' }))).toMatchObject({ status: 'error' });
    expect(bridge.xrefCommand('attach', '{bad')).toMatchObject({ status: 'error' });
    expect(bridge.listXrefs().map((x) => [x.name, x.path_type, x.isOverlay, x.state])).toEqual([
      ['base', 'absolute', false, 'unloaded'], ['site', 'relative', true, 'unloaded'],
    ]);
    expect(bridge.xrefCommand('detach', arg({ name: 'base' }))).toMatchObject({ status: 'ok' });
    expect(bridge.listXrefs().map((x) => x.name)).toEqual(['site']);
  });

  it('reports a kernel without external references as an error, never a made-up answer', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = new CadBridge(async () => fakeModule({ xref_command: undefined }), false);
    await bridge.initialize();
    error.mockRestore();
    expect(bridge.xrefCommand('attach', '{"name":"a","path":"a.dxf"}')).toEqual({ status: 'error', message: '内核缺少方法: xref_command' });
    expect(bridge.listXrefs()).toEqual([]);
  });

  it('answers layout actions and the space with the kernel\'s own replies, refusals included', async () => {
    const bridge = new CadBridge(loadNodeKernel);
    await bridge.initialize();
    expect(bridge.layoutCreate('Sheet')).toEqual({ status: 'ok', id: 1 });
    expect(bridge.layoutList()).toMatchObject({ status: 'ok', layouts: [{ name: 'Model' }, { name: 'Sheet', id: 1 }] });
    expect(bridge.layoutRemove(0)).toMatchObject({ status: 'error' });
    expect(bridge.layoutRemove(9)).toMatchObject({ status: 'error' });
    // TILEMODE 0 on the Model layout has no paper space to go to: nothing changes.
    expect(bridge.setSysvar('TILEMODE', '0')).toMatchObject({ status: 'error' });
    expect([bridge.getTileMode(), bridge.getSpaceMode().mode]).toEqual([1, 'mspace']);
    expect(bridge.setSysvar('TILEMODE', '2')).toEqual({ status: 'error', message: 'TILEMODE 需要 0(图纸空间) 或 1(模型空间)' });
    expect(bridge.layoutSetCurrent(1)).toMatchObject({ status: 'ok' });
    expect([bridge.getTileMode(), bridge.getSysvarValue('TILEMODE')]).toEqual([0, 0]);
    expect(bridge.getSpaceMode()).toEqual({ status: 'ok', mode: 'pspace', layout_id: 1 });
    expect(bridge.setSysvar('TILEMODE', '1')).toMatchObject({ status: 'ok' });
    expect(bridge.getSpaceMode()).toEqual({ status: 'ok', mode: 'mspace', layout_id: 0 });
  });

  it('shows the layouts and space of the drawing a load put in place of the last', async () => {
    const bridge = new CadBridge(loadNodeKernel);
    await bridge.initialize();
    const blank = bridge.saveDxfToString();
    bridge.layoutCreate('Sheet');
    bridge.layoutSetCurrent(1);
    expect(bridge.getTileMode()).toBe(0);
    expect(bridge.loadDxf(blank)).toMatchObject({ status: 'ok' });
    expect(bridge.getTileMode()).toBe(1);
    expect(bridge.layoutList()).toMatchObject({ status: 'ok', current_id: 0 });
    expect((bridge.layoutList().layouts as { name: string }[]).map((l) => l.name)).not.toContain('Sheet');
  });
});
