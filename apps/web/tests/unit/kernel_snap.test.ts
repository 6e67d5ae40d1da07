// Object snap inside the kernel's pointer moves and clicks, through the Node build of the real
// WASM module: a LINE click near a line end lands on the end, and none does with object snap off.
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

function line(e: Engine, id: string): Record<string, number> {
  const item = (JSON.parse(e.display_list()) as Record<string, unknown>[]).find((i) => i.id === id);
  return { ...(item as Record<string, number>), ...((item?.geometry as Record<string, number>) ?? {}) };
}

describe('kernel object snap', () => {
  it.each([
    [4133n, { x1: 10, y1: 0 }, { found: true, type: 'endpoint', x: 10, y: 0 }],
    [0n, { x1: 10.5, y1: 0.4 }, null],
  ])('with OSMODE %s a LINE click near a line end starts at %j', (osmode, start, snap) => {
    const e = engine();
    e.executeCommandString('LINE 0 0 10 0');
    e.set_osmode(osmode);
    e.begin_command('LINE');
    const move = JSON.parse(e.pointer_move(10.5, 0.4));
    expect(move.snap).toEqual(snap === null ? null : expect.objectContaining(snap));
    expect(move.effective).toEqual({ x: start.x1, y: start.y1 });
    const click = JSON.parse(e.click(10.5, 0.4, false));
    expect(click.snap).toEqual(move.snap);
    const done = JSON.parse(e.click(40, 30, false));
    expect(line(e, done.entityId)).toMatchObject({ ...start, x2: 40, y2: 30 });
    e.delete();
  });
});
