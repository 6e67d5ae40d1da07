// The kernel's interactive commands through the Node build of the real WASM module: drawing with
// clicks and typed text, whole command lines, the display list, undo and redo, and the exported
// command-line parser.
import { beforeAll, describe, expect, it } from 'vitest';
import type { KernelModule } from '../../src/bridge/kernel_types';
import { type Engine, loadNodeKernel, newEngine } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

function engine(): Engine {
  return newEngine(kernel);
}

function lines(e: Engine): { id: string; x1: number; y1: number; x2: number; y2: number }[] {
  const items = JSON.parse(e.display_list()) as Record<string, unknown>[];
  return items
    .filter((i) => i.type === 'Line')
    .map((i) => {
      const g = { ...i, ...((i.geometry as Record<string, number>) ?? {}) } as Record<string, unknown>;
      return { id: g.id as string, x1: g.x1 as number, y1: g.y1 as number, x2: g.x2 as number, y2: g.y2 as number };
    });
}

describe('kernel commands', () => {
  it('draws chained lines with clicks and typed points, and undoes and redoes them', () => {
    const e = engine();
    expect(JSON.parse(e.begin_command('LINE'))).toMatchObject({ status: 'ok', prompt: '指定起点' });
    expect(JSON.parse(e.click(0, 0, false))).toMatchObject({ action: 'redraw' });
    const band = JSON.parse(e.pointer_move(5, 1));
    expect(band.rubberBand).toMatchObject({ x1: 0, y1: 0, x2: 5, y2: 1 });
    const first = JSON.parse(e.click(10, 0, false));
    expect(first).toMatchObject({ status: 'ok', action: 'completed', continued: true, prompt: '指定下一点' });
    const second = JSON.parse(e.enter_text('@0,10'));
    expect(second.action).toBe('completed');
    expect(lines(e)).toEqual(
      expect.arrayContaining([
        { id: first.entityId, x1: 0, y1: 0, x2: 10, y2: 0 },
        { id: second.entityId, x1: 10, y1: 0, x2: 10, y2: 10 },
      ]),
    );
    const version = e.data_version();
    expect(typeof version).toBe('bigint');
    e.undo();
    expect(lines(e).map((l) => l.id)).toEqual([first.entityId]);
    e.undo();
    expect(lines(e)).toEqual([]);
    e.redo();
    e.redo();
    expect(lines(e)).toHaveLength(2);
    expect(e.data_version() > version).toBe(true);
    e.delete();
  });

  it('runs a whole LINE command line and throws for one that cannot run', () => {
    const e = engine();
    const reply = JSON.parse(e.executeCommandString('LINE 1 2 3 4'));
    expect(reply.entityId).toMatch(/^[0-9a-f-]{36}$/);
    expect(lines(e)).toEqual([{ id: reply.entityId, x1: 1, y1: 2, x2: 3, y2: 4 }]);
    expect(() => e.executeCommandString('FOO 1 2')).toThrow('Unknown command: FOO');
    expect(JSON.parse(e.command_state())).toEqual({ status: 'idle' });
    expect(e.last_command_name()).toBe('LINE');
    e.delete();
  });

  it('draws a circle and answers ui_only for words the page handles', () => {
    const e = engine();
    e.begin_command('C');
    e.click(0, 0, false);
    expect(JSON.parse(e.enter_text('D8'))).toMatchObject({ action: 'completed' });
    const circles = (JSON.parse(e.display_list()) as Record<string, unknown>[]).filter((i) => i.type === 'Circle');
    expect(circles).toHaveLength(1);
    expect(JSON.parse(e.begin_command('ZOOM'))).toEqual({
      status: 'ui_only',
      message: 'Command ZOOM requires UI interface (no command-line factory)',
    });
    expect(JSON.parse(e.cancel_command())).toMatchObject({ status: 'ok', selection: [] });
    e.delete();
  });

  it.each([
    ['CIRCLE', ['0,0', 'D10'], 'Circle', 1],
    ['ARC', ['0,0', '2,0', '1,1'], 'Arc', 1],
    ['ARC', ['E', '2,0', '0,0', '1,1'], 'Arc', 1],
    ['ARC', ['C', '0,0', '2,0', '0,2'], 'Arc', 1],
    ['DONUT', ['2', '4', '0,0', '10,0', ''], 'Polyline', 2],
    ['ELLIPSE', ['0,0', '4,0', '2'], 'Ellipse', 1],
    ['RECTANGLE', ['0,0', '4,3'], 'Polyline', 1],
    ['POLYGON', ['0,0', 'S5', '3'], 'Polyline', 1],
    ['SPLINE', ['0,0', '1,1', '2,0', '3,1', '3,1'], 'Spline', 1],
    ['POLYLINE', ['0,0', '5,0', '@0,5', '@0,0'], 'Polyline', 1],
    ['XLINE', ['0,0', '1,1'], 'XLine', 1],
    ['RAY', ['0,0', '1,1'], 'Ray', 1],
    ['POINT', ['3,4'], 'Point', 1],
    ['TOLERANCE', ['⊥;0.05;A', '1,1'], 'Tolerance', 1],
  ])('%s %j draws %s entities that undo takes away', (word, inputs, type, count) => {
    const e = engine();
    e.begin_command(word);
    for (const input of inputs) {
      expect(JSON.parse(e.enter_text(input)).status).not.toBe('error');
    }
    expect(JSON.parse(e.command_state())).toEqual({ status: 'idle' });
    const ofType = () => (JSON.parse(e.display_list()) as Record<string, unknown>[]).filter((i) => i.type === type);
    expect(ofType()).toHaveLength(count);
    while (e.can_undo()) e.undo();
    expect(ofType()).toHaveLength(0);
    e.delete();
  });

  it('finishes a polyline with a right click and repeats the last command on the next one', () => {
    const e = engine();
    e.begin_command('PL');
    e.click(0, 0, false);
    e.click(5, 0, false);
    e.click(5, 5, false);
    const done = JSON.parse(e.right_click(5, 5));
    expect(done).toMatchObject({ status: 'ok', action: 'completed' });
    const polylines = (JSON.parse(e.display_list()) as Record<string, unknown>[]).filter((i) => i.type === 'Polyline');
    expect(polylines.map((p) => p.id)).toEqual([done.entityId]);
    expect(JSON.parse(e.right_click(0, 0))).toMatchObject({ status: 'ok', command: 'POLYLINE' });
    expect(JSON.parse(e.cancel_command())).toEqual({ status: 'cancelled' });
    e.delete();
  });

  it('draws a multileader with LEADER, a right click and a typed text', () => {
    const e = engine();
    expect(JSON.parse(e.begin_command('LEADER'))).toMatchObject({ status: 'ok', command: 'MLEADER' });
    e.click(0, 0, false);
    expect(JSON.parse(e.right_click(0, 0))).toMatchObject({ action: 'redraw', prompt: '键入文字内容或点击文字落点' });
    const done = JSON.parse(e.enter_text('Note'));
    expect(done.action).toBe('completed');
    const items = (JSON.parse(e.display_list()) as Record<string, unknown>[]).filter((i) => i.type === 'MLeader');
    expect(items.map((i) => i.id)).toEqual([done.entityId]);
    e.undo();
    expect(e.entity_count()).toBe(0);
    e.delete();
  });

  it('ends LINE on a right click or an empty Enter, keeping the chained segments', () => {
    const e = engine();
    e.set_sysvar('OSMODE', '0');
    for (const end of [() => e.right_click(1, 1), () => e.enter_text('')]) {
      e.begin_command('LINE');
      e.click(0, 0, false);
      e.click(5, 0, false);
      e.click(5, 5, false);
      expect(JSON.parse(end())).toMatchObject({ status: 'completed' });
      expect(JSON.parse(e.command_state())).toMatchObject({ status: 'idle' });
    }
    expect(e.entity_count()).toBe(4);
    expect(JSON.parse(e.regen_dimensions())).toEqual({ status: 'ok', count: 0 });
    e.delete();
  });

  it.each([
    ['l', 'LINE'], ['  pe ', 'PEDIT'], ['MLINE', 'MULTILINE'], ['dtext', 'TEXT'], ['DRAWORDERFRONT', 'DRAWORDER'],
    ['3do', '3DORBIT'], ['zoom', 'ZOOM'], ['FOO', ''], ['CANCEL', ''], ['', ''],
  ])('resolves the typed word %j to %j through the command table', (word, name) => {
    const e = engine();
    expect(e.resolve_command_name(word)).toBe(name);
    e.delete();
  });

  it('keeps the user\'s aliases in the command table: add, resolve, start, list, remove, .pgp', () => {
    const e = engine();
    expect(JSON.parse(e.alias_add('ci', 'circle'))).toEqual({ status: 'ok' });
    expect(e.resolve_command_name('CI')).toBe('CIRCLE');
    expect(JSON.parse(e.begin_command('ci'))).toMatchObject({ status: 'ok', prompt: '指定圆心' });
    e.cancel_command();
    expect(JSON.parse(e.alias_list()).aliases).toContainEqual({ alias: 'CI', command: 'CIRCLE' });
    expect(e.alias_export_pgp()).toContain('CI,\t*CIRCLE\n');
    expect(JSON.parse(e.alias_add('qq', 'nothing'))).toEqual({ status: 'error', message: 'Unknown command: NOTHING' });
    expect(JSON.parse(e.alias_add('line', 'circle'))).toEqual({ status: 'error', message: 'LINE is a command name' });
    expect(JSON.parse(e.alias_add('ci', 'CI'))).toEqual({ status: 'ok' });
    expect(e.resolve_command_name('CI')).toBe('');
    expect(JSON.parse(e.alias_remove('L')).status).toBe('ok');
    expect(JSON.parse(e.alias_remove('L'))).toEqual({ status: 'error', message: 'alias not found: L' });
    expect(JSON.parse(e.alias_remove('LINE')).status).toBe('error');
    const imported = JSON.parse(e.alias_import_pgp('; my aliases\nLL,  *LINE\nbad line\nQ, *NOPE\n'));
    expect(imported).toMatchObject({ status: 'ok', imported: 1, skipped: 2 });
    expect(e.resolve_command_name('ll')).toBe('LINE');
    e.delete();
  });

  it('parses and completes command lines with the exported parser', () => {
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    const parser = new (kernel as any).WasmCommandParser();
    expect(parser.parse('l 1,2 on abc')).toEqual({
      kind: 'command',
      command: { name: 'LINE', args: [{ Point: { x: 1, y: 2 } }, { Bool: true }, { String: 'abc' }], category: 'Draw' },
      point: undefined,
      number: undefined,
    });
    expect(parser.parse('@5<45')).toMatchObject({ kind: 'polar', point: { x: 5, y: 45 } });
    expect(parser.get_completions('LINE')[0]).toMatchObject({ name: 'LINE', score: 1, aliases: ['L'] });
    expect(parser.get_common_completion_prefix('LA')).toBe('LAY');
    expect(parser.get_common_completion_prefix('L')).toBeUndefined();
    parser.add_history('LINE');
    parser.add_history('LINE');
    expect(parser.get_history()).toEqual(['LINE']);
    parser.delete();
  });
});
